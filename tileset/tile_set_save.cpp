#include "tileset/tile_set_save.h"

#include "grid/tile_groups.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

// Files that slots may point into until the program ends: this run's scratch
// copies, and backups that could not be removed after a save.
std::vector<std::string> LeftoverFiles;

// A file that the save creates: removed again unless the save keeps it.
struct OutputFile {
    const SaveFileOps& ops;
    std::string path; // set once created, so a failed create removes nothing
    FileHandle file;
    bool keep = false;

    explicit OutputFile(const SaveFileOps& fileOps) : ops(fileOps) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        file.reset(); // Windows removes no open file
        if (!keep && !path.empty()) {
            ops.remove(path);
        }
    }

    // Creates the first free name after name; never opens an existing file.
    bool CreateUnique(const std::string& name) {
        std::string created;
        file = CreateFirstFreeFile(name, SAVE_PATH_MAX, created, ops.create);
        path = file ? created : "";
        return static_cast<bool>(file);
    }

    bool Write(const void* bytes, size_t size) { return ops.write(file.get(), bytes, size); }

    // Flushes to the disk and closes; false when either failed.
    bool Finish() {
        const bool ok = ops.flush(file.get());
        file.reset();
        return ok;
    }
};

bool CreateScratchFile(OutputFile& scratch) {
    static int counter = 0;
    return scratch.CreateUnique(TempFolder() + SCRATCH_FILE_PREFIX +
                                std::to_string(CurrentProcessId()) + "-" +
                                std::to_string(counter++) + ".tex");
}

// What a slot's path reads before the save, as far as the save is concerned.
enum class PathKind : uint8_t {
    Untouched, // a file that the save leaves alone
    Replaced,  // the texture or description file being replaced, by any name
    Absent,    // nothing there now: the save may make a file there
};

// Classifies slot paths; slots of one set share their path, so the last answer
// is kept.
struct PathClassifier {
    FileId texture;
    FileId description;
    bool haveTexture = false;
    bool haveDescription = false;
    std::string lastPath;
    PathKind lastKind = PathKind::Untouched;

    PathKind Classify(const std::string& path) {
        if (path != lastPath) {
            lastPath = path;
            FileId id;
            if (!GetFileId(path, id)) {
                lastKind = PathKind::Absent;
            } else if ((haveTexture && id == texture) || (haveDescription && id == description)) {
                lastKind = PathKind::Replaced;
            } else {
                lastKind = PathKind::Untouched;
            }
        }
        return lastKind;
    }
};

// Where a slot points once the save has committed.
enum class NewPlace : uint8_t { Same, Texture, Scratch, Unreadable };

struct SlotPlan {
    NewPlace place = NewPlace::Same;
    int32_t chunk = 0;
};

// Puts the old texture file back after a failed commit: over the new one when
// that has taken its name already, or simply back when it has not.
void RestoreTexture(const SaveFileOps& ops, const std::string& backup, const std::string& texture,
                    bool newTextureInPlace) {
    if (!backup.empty()) {
        ops.rename(backup, texture);
    } else if (newTextureInPlace) {
        ops.remove(texture);
    }
}

} // namespace

bool SaveTileSet(TileRegistry& registry, const std::string& basePath, const SaveFileOps& ops,
                 std::vector<int32_t>* leftOut, const ProgressFunction& progress) {
    const std::string description = basePath + "bin";
    const std::string texture = basePath + "tex";
    if (basePath.size() + 7 > SAVE_PATH_MAX) { // "bin.tmp" and "tex.bak", the longest names
        return false;
    }
    if (!CanReplaceFile(texture) || !CanReplaceFile(description)) {
        return false;
    }

    // Every path is looked at before the save makes a file: one that is
    // absent now could name a file of the save's own later.
    PathClassifier classifier;
    classifier.haveTexture = GetFileId(texture, classifier.texture);
    classifier.haveDescription = GetFileId(description, classifier.description);
    std::array<PathKind, TILE_COUNT> kinds;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        kinds[tile] = slot.loaded() ? classifier.Classify(slot.path) : PathKind::Untouched;
    }

    OutputFile textureTemp(ops);
    OutputFile descriptionTemp(ops);
    OutputFile scratch(ops);
    if (!textureTemp.CreateUnique(basePath + "tmp") ||
        !descriptionTemp.CreateUnique(basePath + "bin.tmp")) {
        return false;
    }

    // The registry itself changes only once the save has committed.
    std::array<SlotPlan, TILE_COUNT> plan;
    std::vector<int32_t> unreadableActive;
    DescriptionBytes descriptionBytes;
    std::unique_ptr<uint8_t[]> image; // one buffer for the whole save
    TileImageReader reader;
    int32_t written = 0;
    int32_t scratchCount = 0;

    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        GroupRecord record;
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            const int32_t tile = TileGroupTable[r][p];
            const TileSlot& slot = registry.slots[tile];
            TileEntry& entry = record.entries[p];
            if (!slot.loaded()) {
                continue;
            }
            const PathKind kind = kinds[tile];
            const bool examined = slot.active || slot.test;
            // Only examined slots and those whose file is being replaced are
            // read; a slot whose file was absent had no image to read.
            bool haveImage = false;
            if ((examined || kind == PathKind::Replaced) && kind != PathKind::Absent) {
                if (!image) {
                    image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
                }
                haveImage = ReadTileImage(reader, slot, image.get());
            }
            if (examined && haveImage) {
                entry.blockFlags = ClassifyBlocks(image.get());
                if (slot.active && (entry.blockFlags & HAS_GE_BLOCK) != 0) {
                    if (!textureTemp.Write(image.get(), TILE_IMAGE_BYTES)) {
                        return false;
                    }
                    entry.chunkIndex = written;
                    plan[tile] = {NewPlace::Texture, written++};
                    continue;
                }
            }
            if (slot.active && !haveImage) {
                unreadableActive.push_back(tile);
            }
            if (kind != PathKind::Replaced) {
                continue;
            }
            // The file this slot reads is about to be replaced: keep its image.
            if (!haveImage) {
                plan[tile].place = NewPlace::Unreadable;
                continue;
            }
            if (!scratch.file && !CreateScratchFile(scratch)) {
                return false;
            }
            if (!scratch.Write(image.get(), TILE_IMAGE_BYTES)) {
                return false;
            }
            plan[tile].place = NewPlace::Scratch;
            plan[tile].chunk = scratchCount++;
        }
        EncodeGroupRecord(record, descriptionBytes.data() + r * GROUP_RECORD_BYTES);
        ReportProgress(progress, r + 1, GROUP_COUNT);
    }
    reader.Close(); // it may hold the old texture file open
    if (!descriptionTemp.Write(descriptionBytes.data(), descriptionBytes.size())) {
        return false;
    }
    if (!textureTemp.Finish() || !descriptionTemp.Finish() || (scratch.file && !scratch.Finish())) {
        return false;
    }

    // The old texture file steps aside under a name reserved by an exclusive create.
    std::string backup;
    if (PathExists(texture)) {
        OutputFile reserved(ops);
        if (!reserved.CreateUnique(basePath + "tex.bak")) {
            return false;
        }
        reserved.file.reset();
        if (!ops.rename(texture, reserved.path)) {
            return false;
        }
        reserved.keep = true;
        backup = reserved.path;
    }
    if (!ops.rename(textureTemp.path, texture)) {
        RestoreTexture(ops, backup, texture, false);
        return false;
    }
    textureTemp.keep = true;
    if (!ops.rename(descriptionTemp.path, description)) {
        RestoreTexture(ops, backup, texture, true);
        return false;
    }
    descriptionTemp.keep = true;
    // Committed: the new set is in place.
    if (!backup.empty() && !ops.remove(backup)) {
        LeftoverFiles.push_back(backup);
    }

    std::string lastPath;
    bool lastExists = false;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        TileSlot& slot = registry.slots[tile];
        const SlotPlan& slotPlan = plan[tile];
        switch (slotPlan.place) {
        case NewPlace::Texture:
            slot.path = texture;
            slot.chunkIndex = slotPlan.chunk;
            break;
        case NewPlace::Scratch:
            slot.path = scratch.path;
            slot.chunkIndex = slotPlan.chunk;
            break;
        case NewPlace::Unreadable:
            slot.chunkIndex = UNREADABLE_CHUNK;
            break;
        case NewPlace::Same:
            // Nothing was there before; if the save made a file there, the
            // slot must not start reading it.
            if (kinds[tile] == PathKind::Absent) {
                if (slot.path != lastPath) {
                    lastPath = slot.path;
                    lastExists = PathExists(slot.path);
                }
                if (lastExists) {
                    slot.chunkIndex = UNREADABLE_CHUNK;
                }
            }
            break;
        }
    }
    if (!scratch.path.empty()) {
        scratch.keep = true;
        LeftoverFiles.push_back(scratch.path);
    }
    if (leftOut != nullptr) {
        std::sort(unreadableActive.begin(), unreadableActive.end());
        *leftOut = std::move(unreadableActive);
    }
    return true;
}

bool SaveTileSet(TileRegistry& registry, const std::string& basePath, SaveWriteFunction write) {
    SaveFileOps ops;
    ops.write = write;
    return SaveTileSet(registry, basePath, ops);
}

void RemoveScratchFiles() {
    for (const std::string& path : LeftoverFiles) {
        RemoveFile(path);
    }
    LeftoverFiles.clear();
}

void RemoveStaleScratchFiles() {
    const std::string folder = TempFolder();
    const std::string prefix = SCRATCH_FILE_PREFIX;
    for (const std::string& name : FileNamesIn(folder)) {
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // "<prefix><process id>-...": the owner's id runs up to the next '-'.
        const size_t end = name.find('-', prefix.size());
        if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 19) {
            continue;
        }
        uint64_t owner = 0;
        bool digits = true;
        for (size_t i = prefix.size(); i < end; ++i) {
            digits = digits && name[i] >= '0' && name[i] <= '9';
            owner = owner * 10 + static_cast<uint64_t>(name[i] - '0');
        }
        if (digits && !ProcessIsRunning(owner)) {
            RemoveFile(folder + name);
        }
    }
}
