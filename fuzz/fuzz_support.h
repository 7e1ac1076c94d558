// Shared by the fuzz targets: a scratch folder of their own, made once per
// process and removed at exit, where inputs are written as files under names
// that are reused, so a long run does not fill the temporary folder; and a
// check that stops the run when a property of the code under test fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sanitizer/common_interface_defs.h>

namespace fuzz {

// The folder, created on first use and removed with everything in it when
// the process exits normally (a crash leaves it, beside the reproducer).
struct ScratchFolderHolder {
    std::string path;

    ScratchFolderHolder() {
        path = std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) {
            std::perror("velmora fuzz: cannot make a scratch folder");
            std::abort();
        }
    }
    ~ScratchFolderHolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::string& ScratchFolder() {
    static const ScratchFolderHolder folder;
    return folder.path;
}

inline std::string ScratchPath(const std::string& name) {
    return ScratchFolder() + "/" + name;
}

// Writes size bytes to the scratch file name, replacing what was there; its path.
inline std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = ScratchPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror("velmora fuzz: cannot write a scratch file");
        std::abort();
    }
    return path;
}

// A broken property is a fault like a sanitizer's finding: say which and stop,
// so that libFuzzer keeps the input. The message goes where the sanitizers
// report, which stays visible under -close_fd_mask=2.
inline void Check(bool holds, const char* property) {
    if (!holds) {
        const std::string message = std::string("velmora fuzz: property failed: ") + property;
        __sanitizer_report_error_summary(message.c_str());
        std::abort();
    }
}

} // namespace fuzz
