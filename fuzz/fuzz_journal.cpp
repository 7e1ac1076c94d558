// Recovering a set from any journal, beside any of the files that a commit cut
// short may leave (fuzz/journal_scene.h: the input's first byte lays them out,
// the rest is the journal). Whatever the journal holds, the recovery never
// loses the old texture (unless it finished the new set), and when it says
// that it made the set whole after changing any file but the journal, the set
// is the whole old one or the whole new one.
#include "fuzz/fuzz_support.h"
#include "fuzz/journal_scene.h"
#include "tileset/set_commit.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using journal_scene::Bytes;

std::map<std::string, Bytes> FilesOf(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The files but the journal and its next version.
std::map<std::string, Bytes> SetFiles(std::map<std::string, Bytes> files) {
    files.erase("X_tile.jnl");
    files.erase("X_tile.njl");
    return files;
}

bool Holds(const std::map<std::string, Bytes>& files, const Bytes& bytes) {
    for (const auto& [name, held] : files) {
        if (held == bytes) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string folder = fuzz::ScratchPath("set");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string base = folder + "/X_tile.";
    journal_scene::LayOut(base, data[0], Bytes(data + 1, data + size));

    const std::map<std::string, Bytes> before = FilesOf(folder);
    std::string message;
    const bool recovered = RecoverTileSet(base + "bin", message);
    const std::map<std::string, Bytes> after = FilesOf(folder);

    fuzz::Check(recovered || !message.empty(), "a recovery that fails says why");
    const auto at = [&](const char* name) {
        const auto found = after.find(std::string("X_tile.") + name);
        return found == after.end() ? Bytes{} : found->second;
    };
    const bool wholeOld = at("bin") == journal_scene::OldDescription() &&
                          at("tex") == journal_scene::OldTexture();
    const bool wholeNew = at("bin") == journal_scene::NewDescription() &&
                          at("tex") == journal_scene::NewTexture();
    if (Holds(before, journal_scene::OldTexture())) {
        fuzz::Check(Holds(after, journal_scene::OldTexture()) || wholeNew,
                    "the old texture is never lost but to the whole new set");
    }
    if (recovered && SetFiles(after) != SetFiles(before)) {
        fuzz::Check(wholeOld || wholeNew, "a recovery that changed files left one whole set");
    }
    return 0;
}
