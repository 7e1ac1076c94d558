#include "tileset/tile_set_save.h"

#include "fileio/file_problems.h"
#include "fileio/stop_request.h"
#include "grid/tile_groups.h"
#include "tileset/dds_header.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace {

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

// Everything a save decides before the registry changes: where each slot
// points once the save has committed, and what the new files hold.
struct SavePlan {
    std::array<PathKind, TILE_COUNT> kinds;
    std::array<SlotPlan, TILE_COUNT> slots;
    std::vector<PathKind> keepKinds; // for SaveOptions::keep, in its order
    std::vector<SlotPlan> keepSlots;
    DescriptionBytes description;
    int32_t written = 0;
    int32_t scratchCount = 0;
};

// What a save writes besides the commit's files: copies of images that slots
// keep reading once the files they read are replaced.
struct SaveFiles {
    SetCommit& commit;
    ScratchFile scratch;
    explicit SaveFiles(SetCommit& setCommit) : commit(setCommit), scratch(setCommit.ops) {}
};

// Every path is looked at before the save makes a file: one that is absent
// now could name a file of the save's own later.
void ClassifySlots(const TileRegistry& registry, const std::vector<TileSlot*>& keep,
                   const SetFileNames& names, SavePlan& plan) {
    PathClassifier classifier;
    classifier.haveTexture = GetFileId(names.texture, classifier.texture);
    classifier.haveDescription = GetFileId(names.description, classifier.description);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        plan.kinds[tile] = slot.loaded() ? classifier.Classify(slot.path) : PathKind::Untouched;
    }
    plan.keepKinds.clear();
    for (const TileSlot* slot : keep) {
        plan.keepKinds.push_back(slot->loaded() ? classifier.Classify(slot->path)
                                                : PathKind::Untouched);
    }
    plan.keepSlots.assign(keep.size(), SlotPlan{});
}

// The slots kept outside the registry that read a file being replaced: one
// that reads what a registry slot reads goes where that slot goes; any other
// gets its image copied to the scratch file, once for each file and chunk.
bool KeepImagesOfOtherSlots(const std::vector<TileSlot*>& keep, const TileRegistry& registry,
                            SavePlan& plan, SaveFiles& files, TileImageReader& reader,
                            std::unique_ptr<uint8_t[]>& image, SaveResult& result) {
    std::map<SlotImageKey, SlotPlan> placed;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        if (plan.kinds[tile] == PathKind::Replaced) {
            placed.emplace(ImageKeyOf(slot), plan.slots[tile]);
        }
    }
    for (size_t i = 0; i < keep.size(); ++i) {
        if (plan.keepKinds[i] != PathKind::Replaced) {
            continue;
        }
        const TileSlot& slot = *keep[i];
        const SlotImageKey key = ImageKeyOf(slot);
        const auto found = placed.find(key);
        if (found != placed.end()) {
            plan.keepSlots[i] = found->second;
            continue;
        }
        if (!image) {
            image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
        }
        SlotPlan& slotPlan = plan.keepSlots[i];
        if (!ReadTileImage(reader, slot, image.get())) {
            slotPlan.place = NewPlace::Unreadable;
        } else if ((!files.scratch.file && !files.scratch.Create()) ||
                   !files.scratch.Write(image.get(), TILE_IMAGE_BYTES)) {
            result.message = FailureMessage("cannot write a copy of tile images in", TempFolder());
            return false;
        } else {
            slotPlan = {NewPlace::Scratch, plan.scratchCount++};
        }
        placed.emplace(key, slotPlan);
    }
    return true;
}

// Reads every slot that the save needs, in description-file order: active
// tiles of the GE kind go to the new texture file, images of slots whose file
// is being replaced to the scratch file. The registry itself changes only
// once the save has committed.
bool WriteSetFiles(const TileRegistry& registry, const SaveOptions& options, SavePlan& plan,
                   SaveFiles& files, SaveResult& result) {
    SetCommit& commit = files.commit;
    std::unique_ptr<uint8_t[]> image; // one buffer for the whole save
    TileImageReader reader;
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        if (StopRequested()) {
            result.status = SaveStatus::Stopped;
            result.message = "interrupted";
            return false;
        }
        GroupRecord record;
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            const int32_t tile = TileGroupTable[r][p];
            const TileSlot& slot = registry.slots[tile];
            TileEntry& entry = record.entries[p];
            if (!slot.loaded()) {
                continue;
            }
            const PathKind kind = plan.kinds[tile];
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
            // Only a tile image enters a set: a file that became something
            // else since it was loaded (a picture saved over it) is left out.
            const bool tileImage = haveImage && ReadDdsHeader(image.get()).isTileDxt1;
            if (examined && tileImage) {
                entry.blockFlags = ClassifyBlocks(image.get());
                if (slot.active && (entry.blockFlags & HAS_GE_BLOCK) != 0) {
                    if (!WriteCommitFile(commit, commit.texture, image.get(), TILE_IMAGE_BYTES,
                                         result.message)) {
                        return false;
                    }
                    entry.chunkIndex = plan.written;
                    plan.slots[tile] = {NewPlace::Texture, plan.written++};
                    continue;
                }
                if (slot.active) {
                    result.transparentOnly.push_back(tile);
                }
            }
            if (slot.active && !tileImage) {
                result.leftOut.push_back(tile);
            }
            if (kind != PathKind::Replaced) {
                continue;
            }
            // The file this slot reads is about to be replaced: keep its image.
            if (!haveImage) {
                plan.slots[tile].place = NewPlace::Unreadable;
                continue;
            }
            if ((!files.scratch.file && !files.scratch.Create()) ||
                !files.scratch.Write(image.get(), TILE_IMAGE_BYTES)) {
                result.message =
                    FailureMessage("cannot write a copy of tile images in", TempFolder());
                return false;
            }
            plan.slots[tile].place = NewPlace::Scratch;
            plan.slots[tile].chunk = plan.scratchCount++;
        }
        EncodeGroupRecord(record, plan.description.data() + r * GROUP_RECORD_BYTES);
        ReportProgress(options.progress, r + 1, GROUP_COUNT);
    }
    if (!KeepImagesOfOtherSlots(options.keep, registry, plan, files, reader, image, result)) {
        return false;
    }
    reader.Close(); // it may hold the old texture file open
    if (!WriteCommitFile(commit, commit.description, plan.description.data(),
                         plan.description.size(), result.message)) {
        return false;
    }
    std::sort(result.leftOut.begin(), result.leftOut.end());
    std::sort(result.transparentOnly.begin(), result.transparentOnly.end());
    return true;
}

// A set that would hold no tile is never written: it would replace a set
// with nothing. All or nothing: neither is one that lost tiles while the save
// ran.
bool CheckComplete(const SavePlan& plan, bool allOrNothing, SaveResult& result) {
    if (plan.written == 0 && !result.leftOut.empty()) {
        result.status = SaveStatus::Empty;
        result.message = "no active tile could be read (" + std::to_string(result.leftOut.size()) +
                         (result.leftOut.size() == 1 ? " tile" : " tiles") +
                         "), so the set would hold no tile; nothing was written";
        return false;
    }
    if (allOrNothing && !result.leftOut.empty()) {
        result.status = SaveStatus::Incomplete;
        result.message = "cannot read the images of " + std::to_string(result.leftOut.size()) +
                         (result.leftOut.size() == 1 ? " tile" : " tiles") + " any more";
        return false;
    }
    if (plan.written == 0) {
        result.status = SaveStatus::Empty;
        result.message = "no tile holds a block that a tile set keeps";
        return false;
    }
    return true;
}

// The copies are on the disk before the set they were taken from is replaced.
bool FinishScratchFile(SaveFiles& files, std::string& message) {
    if (files.scratch.file && !files.scratch.Finish()) {
        message = FailureMessage("cannot write a copy of tile images in", TempFolder());
        return false;
    }
    return true;
}

// Points a slot where the committed set (or the scratch file) holds its image.
// lastPath and lastExists remember the last absent path looked at again.
// The files the slots are re-pointed into, as they are once the save is done.
struct NewFiles {
    std::string texture;
    FileStamp textureStamp;
    std::string scratch;
    FileStamp scratchStamp;
};

void RepointSlot(TileSlot& slot, const SlotPlan& slotPlan, PathKind kind, const NewFiles& files,
                 std::string& lastPath, bool& lastExists) {
    switch (slotPlan.place) {
    case NewPlace::Texture:
        slot.path = files.texture;
        slot.chunkIndex = slotPlan.chunk;
        slot.stamped = true;
        slot.stamp = files.textureStamp;
        break;
    case NewPlace::Scratch:
        slot.path = files.scratch;
        slot.chunkIndex = slotPlan.chunk;
        slot.stamped = true;
        slot.stamp = files.scratchStamp;
        break;
    case NewPlace::Unreadable:
        slot.chunkIndex = UNREADABLE_CHUNK;
        break;
    case NewPlace::Same:
        // Nothing was there before; if the save made a file there, the
        // slot must not start reading it.
        if (kind == PathKind::Absent) {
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

// Points every slot, the registry's and the kept ones, where its image now is.
void RepointSlots(TileRegistry& registry, const std::vector<TileSlot*>& keep,
                  const SetFileNames& names, const SavePlan& plan, const std::string& scratchPath) {
    NewFiles files{names.texture, {}, scratchPath, {}};
    GetFileStamp(files.texture, files.textureStamp);
    if (!scratchPath.empty()) {
        GetFileStamp(scratchPath, files.scratchStamp);
    }
    std::string lastPath;
    bool lastExists = false;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        RepointSlot(registry.slots[tile], plan.slots[tile], plan.kinds[tile], files, lastPath,
                    lastExists);
    }
    for (size_t i = 0; i < keep.size(); ++i) {
        RepointSlot(*keep[i], plan.keepSlots[i], plan.keepKinds[i], files, lastPath, lastExists);
    }
}

} // namespace

SaveResult SaveTileSetWith(TileRegistry& registry, const std::string& basePath,
                           const SaveOptions& options) {
    SaveResult result;
    SetCommit commit;
    switch (BeginSetCommit(commit, basePath, options.ops, options.replaceExisting, false,
                           result.message)) {
    case CommitResult::Begun:
        break;
    case CommitResult::Busy:
        result.status = SaveStatus::Busy;
        return result;
    case CommitResult::Exists:
        result.status = SaveStatus::Exists;
        return result;
    case CommitResult::Committed:
    case CommitResult::Failed:
        result.status = SaveStatus::Failed;
        return result;
    }
    return SaveTileSetInCommit(registry, commit, options);
}

SaveResult SaveTileSetInCommit(TileRegistry& registry, SetCommit& commit,
                               const SaveOptions& options) {
    SaveResult result;
    result.status = SaveStatus::Failed;
    SavePlan plan; // on the stack: a save allocates only its image buffer
    ClassifySlots(registry, options.keep, commit.names, plan);
    if (!CreateCommitFiles(commit, result.message)) {
        return result;
    }
    SaveFiles files(commit);
    if (!WriteSetFiles(registry, options, plan, files, result) ||
        !CheckComplete(plan, options.allOrNothing, result) ||
        !FinishScratchFile(files, result.message)) {
        return result;
    }
    switch (EndSetCommit(commit, result.message)) {
    case CommitResult::Committed:
        break;
    case CommitResult::Exists:
        result.status = SaveStatus::Exists;
        return result;
    default:
        return result;
    }
    RepointSlots(registry, options.keep, commit.names, plan, files.scratch.path);
    if (!files.scratch.path.empty()) {
        files.scratch.Keep();
    }
    result.status = SaveStatus::Saved;
    result.written = plan.written;
    result.message.clear();
    return result;
}

bool SaveTileSet(TileRegistry& registry, const std::string& basePath, const SaveFileOps& ops,
                 std::vector<int32_t>* leftOut, const ProgressFunction& progress) {
    SaveOptions options;
    options.ops = ops;
    options.progress = progress;
    SaveResult result = SaveTileSetWith(registry, basePath, options);
    if (result.status != SaveStatus::Saved) {
        return false;
    }
    if (leftOut != nullptr) {
        *leftOut = std::move(result.leftOut);
    }
    return true;
}

bool SaveTileSet(TileRegistry& registry, const std::string& basePath, SaveWriteFunction write) {
    SaveFileOps ops;
    ops.write = write;
    return SaveTileSet(registry, basePath, ops);
}
