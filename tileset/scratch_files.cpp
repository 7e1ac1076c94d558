#include "tileset/scratch_files.h"

#include <vector>

namespace {

// Files that slots may point into until the program ends: this run's scratch
// copies.
std::vector<std::string> LeftoverFiles;

// The next scratch file name of this run; a name taken already is skipped
// when the file is created.
std::string NextScratchFileName() {
    static int counter = 0;
    return TempFolder() + SCRATCH_FILE_PREFIX + std::to_string(CurrentProcessId()) + "-" +
           std::to_string(counter++) + ".tex";
}

} // namespace

ScratchFile::~ScratchFile() {
    file.reset(); // Windows removes no open file
    if (!kept && !path.empty()) {
        ops.remove(path);
    }
}

bool ScratchFile::Create() {
    std::string created;
    file = CreateFirstFreeFile(NextScratchFileName(), SAVE_PATH_MAX, created, ops.create);
    path = file ? created : "";
    return static_cast<bool>(file);
}

bool ScratchFile::Finish() {
    const bool ok = ops.flush(file.get());
    file.reset();
    return ok;
}

void ScratchFile::Keep() {
    kept = true;
    LeftoverFiles.push_back(path);
}

FileHandle CreateKeptScratchFile(std::string& path) {
    FileHandle file = CreateFirstFreeFile(NextScratchFileName(), SAVE_PATH_MAX, path);
    if (file) {
        LeftoverFiles.push_back(path);
    }
    return file;
}

void RemoveScratchFiles() {
    for (const std::string& path : LeftoverFiles) {
        RemoveFile(path);
    }
    LeftoverFiles.clear();
}

void RemoveStaleScratchFiles() {
    RemoveFilesOfEndedProcesses(TempFolder(), SCRATCH_FILE_PREFIX);
}
