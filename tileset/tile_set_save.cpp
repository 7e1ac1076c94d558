#include "tileset/tile_set_save.h"

#include "grid/tile_groups.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

#ifdef _WIN32
constexpr bool WINDOWS_PATHS = true;
#else
constexpr bool WINDOWS_PATHS = false;
#endif

// Scratch files made by the saves of this run, removed at exit.
std::vector<std::string> ScratchFiles;

struct SaveNames {
    std::string description;     // base + "bin"
    std::string texture;         // base + "tex"
    std::string textureTemp;     // base + "tmp"
    std::string descriptionTemp; // base + "bin.tmp"
};

// An output file that is removed again unless the save keeps it. The path is
// set only once the file was created, so a failed create never removes
// something that was there before.
struct TempFile {
    std::string path;
    FileHandle file;
    bool keep = false;

    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        file.reset(); // Windows removes no open file
        if (!keep && !path.empty()) {
            RemoveFile(path);
        }
    }

    bool Create(const std::string& name) {
        file = OpenBinaryFile(name, "wb");
        if (file) {
            path = name;
        }
        return static_cast<bool>(file);
    }

    // Flushes to the disk and closes; false when any of it failed.
    bool Finish() {
        const bool ok = FlushToDisk(file.get());
        file.reset();
        return ok;
    }
};

size_t NameStart(const std::string& path) {
    const size_t separator = path.find_last_of(WINDOWS_PATHS ? "/\\:" : "/");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The folder part of a path as a name of that folder: "dir/." or "." for none.
std::string FolderOf(const std::string& path) {
    return path.substr(0, NameStart(path)) + ".";
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// File names compare as the file system does: without regard to (ASCII) case on
// Windows, byte for byte elsewhere.
bool SameFileName(const std::string& a, const std::string& b) {
    const std::string nameA = a.substr(NameStart(a));
    const std::string nameB = b.substr(NameStart(b));
    if (!WINDOWS_PATHS) {
        return nameA == nameB;
    }
    return nameA.size() == nameB.size() &&
           std::equal(nameA.begin(), nameA.end(), nameB.begin(),
                      [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// Tells whether a slot's path names the texture file being replaced. Paths are
// compared by file identity; when that file does not exist yet, by the identity
// of its folder and its name, since a slot naming it would read the new file.
// Slots of one set share their path, so the last answer is kept.
struct TextureMatcher {
    const std::string& texture;
    bool textureExists;
    std::string lastPath;
    bool lastResult = false;

    bool Names(const std::string& path) {
        if (path != lastPath) {
            lastPath = path;
            lastResult = textureExists ? SameFile(path, texture)
                                       : SameFileName(path, texture) &&
                                             SameFile(FolderOf(path), FolderOf(texture));
        }
        return lastResult;
    }
};

bool CreateScratchFile(TempFile& scratch) {
    // Tells this run's names from those of other runs that share the folder.
    static const uint64_t token =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<uintptr_t>(&ScratchFiles);
    static uint32_t counter = 0;
    const std::string folder = TempFolder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "velmora-scratch-" + std::to_string(token) + "-" +
                                 std::to_string(counter++) + ".tex";
        if (!PathExists(name)) {
            return scratch.Create(name);
        }
    }
    return false;
}

} // namespace

bool SaveTileSet(TileRegistry& registry, const std::string& basePath, SaveWriteFunction write) {
    const SaveNames names{basePath + "bin", basePath + "tex", basePath + "tmp",
                          basePath + "bin.tmp"};
    if (names.descriptionTemp.size() > SAVE_PATH_MAX) { // the longest of the four
        return false;
    }
    if (!CanReplaceFile(names.texture) || !CanReplaceFile(names.description)) {
        return false;
    }
    TempFile textureTemp;
    TempFile descriptionTemp;
    if (!textureTemp.Create(names.textureTemp) || !descriptionTemp.Create(names.descriptionTemp)) {
        return false;
    }

    // Where slots point once the save has committed: written tiles into the new
    // texture file, stranded ones into the scratch file. The registry itself is
    // not changed before the renames succeed.
    std::array<int32_t, TILE_COUNT> textureChunk;
    std::array<int32_t, TILE_COUNT> scratchChunk;
    textureChunk.fill(NO_CHUNK);
    scratchChunk.fill(NO_CHUNK);
    constexpr int32_t UNREADABLE = -2; // stranded, but its image could not be read

    DescriptionBytes description;
    std::unique_ptr<uint8_t[]> image; // one buffer for the whole save
    TempFile scratch;
    int32_t written = 0;
    int32_t scratchCount = 0;
    TextureMatcher stranded{names.texture, IsRegularFile(names.texture), {}, false};

    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        GroupRecord record;
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            const int32_t tile = TileGroupTable[r][p];
            const TileSlot& slot = registry.slots[tile];
            TileEntry& entry = record.entries[p];
            if (!slot.loaded()) {
                continue;
            }
            bool haveImage = false;
            if (slot.active || slot.test) {
                if (!image) {
                    image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
                }
                haveImage = ReadTileImage(slot, image.get());
                if (haveImage) {
                    entry.blockFlags = ClassifyBlocks(image.get());
                    if (slot.active && (entry.blockFlags & HAS_GE_BLOCK) != 0) {
                        if (!write(textureTemp.file.get(), image.get(), TILE_IMAGE_BYTES)) {
                            return false;
                        }
                        entry.chunkIndex = written;
                        textureChunk[tile] = written++;
                        continue;
                    }
                }
            }
            if (!stranded.Names(slot.path)) {
                continue;
            }
            if (!image) {
                image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
            }
            if (!haveImage && !(slot.active || slot.test)) {
                haveImage = ReadTileImage(slot, image.get());
            }
            if (!scratch.file && !CreateScratchFile(scratch)) {
                return false;
            }
            if (!haveImage) {
                scratchChunk[tile] = UNREADABLE;
                continue;
            }
            if (!write(scratch.file.get(), image.get(), TILE_IMAGE_BYTES)) {
                return false;
            }
            scratchChunk[tile] = scratchCount++;
        }
        EncodeGroupRecord(record, description.data() + r * GROUP_RECORD_BYTES);
    }
    if (!write(descriptionTemp.file.get(), description.data(), description.size())) {
        return false;
    }
    if (!textureTemp.Finish() || !descriptionTemp.Finish() || (scratch.file && !scratch.Finish())) {
        return false;
    }

    // Data file before index file.
    if (!ReplaceExistingFile(textureTemp.path, names.texture)) {
        return false;
    }
    textureTemp.keep = true;
    const bool committed = ReplaceExistingFile(descriptionTemp.path, names.description);
    descriptionTemp.keep = committed;

    // The old texture file is gone from here on, so slots are re-pointed even if
    // the description file could not be replaced.
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        TileSlot& slot = registry.slots[tile];
        if (textureChunk[tile] != NO_CHUNK) {
            slot.path = names.texture;
            slot.chunkIndex = textureChunk[tile];
        } else if (scratchChunk[tile] != NO_CHUNK) {
            // An unreadable image stays unreadable: its chunk lies past the end
            // of a scratch file that never grows.
            slot.path = scratch.path;
            slot.chunkIndex = scratchChunk[tile] == UNREADABLE ? scratchCount : scratchChunk[tile];
        }
    }
    if (!scratch.path.empty()) {
        scratch.keep = true;
        ScratchFiles.push_back(scratch.path);
    }
    return committed;
}

void RemoveScratchFiles() {
    for (const std::string& path : ScratchFiles) {
        RemoveFile(path);
    }
    ScratchFiles.clear();
}
