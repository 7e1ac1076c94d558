#include "tileset/slot_image_copies.h"

#include "fileio/file_io.h"
#include "fileio/system_error.h"
#include "tileset/tile_image.h"
#include "tileset/scratch_files.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace {

// The slots that read one of ids; slots of one set share their path, so the
// system is asked once per run of equal paths.
std::vector<TileSlot*> SlotsReading(const std::vector<TileSlot*>& slots,
                                    const std::vector<FileId>& ids) {
    std::vector<TileSlot*> reading;
    std::string lastPath;
    bool lastReads = false;
    for (TileSlot* slot : slots) {
        if (!slot->loaded()) {
            continue;
        }
        if (slot->path != lastPath) {
            lastPath = slot->path;
            FileId id;
            lastReads =
                GetFileId(slot->path, id) && std::find(ids.begin(), ids.end(), id) != ids.end();
        }
        if (lastReads) {
            reading.push_back(slot);
        }
    }
    return reading;
}

constexpr int32_t NOT_READ = -1;

// Copies each image once into a new scratch file; copies receives each
// image's chunk in it, or NOT_READ. scratchPath stays empty when no image
// could be read.
bool WriteCopies(const std::vector<TileSlot*>& reading, std::map<SlotImageKey, int32_t>& copies,
                 std::string& scratchPath) {
    auto image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
    TileImageReader reader;
    FileHandle scratch;
    int32_t count = 0;
    for (const TileSlot* slot : reading) {
        const SlotImageKey key = ImageKeyOf(*slot);
        if (copies.count(key) != 0) {
            continue;
        }
        if (!ReadTileImage(reader, *slot, image.get())) {
            copies[key] = NOT_READ;
            continue;
        }
        if ((!scratch && !(scratch = CreateKeptScratchFile(scratchPath))) ||
            !WriteAll(scratch.get(), image.get(), TILE_IMAGE_BYTES)) {
            return false;
        }
        copies[key] = count++;
    }
    return !scratch || FlushToDisk(scratch.get());
}

} // namespace

bool CopySlotImagesAside(const std::vector<TileSlot*>& slots, const std::vector<std::string>& files,
                         std::string& message) {
    std::vector<FileId> ids;
    for (const std::string& file : files) {
        FileId id;
        if (GetFileId(file, id)) {
            ids.push_back(id);
        }
    }
    const std::vector<TileSlot*> reading =
        ids.empty() ? std::vector<TileSlot*>{} : SlotsReading(slots, ids);
    if (reading.empty()) {
        return true;
    }
    std::map<SlotImageKey, int32_t> copies;
    std::string scratchPath;
    if (!WriteCopies(reading, copies, scratchPath)) {
        const std::string cause = LastFileErrorText();
        if (!scratchPath.empty()) {
            RemoveFile(scratchPath);
        }
        message = "cannot write a copy of tile images in " + TempFolder() +
                  (cause.empty() ? "" : ": " + cause);
        return false;
    }
    // Only now that every copy is on the disk do the slots change; each is
    // looked up before any is changed.
    std::vector<int32_t> chunks;
    for (const TileSlot* slot : reading) {
        chunks.push_back(copies.at(ImageKeyOf(*slot)));
    }
    FileStamp stamp;
    GetFileStamp(scratchPath, stamp);
    for (size_t i = 0; i < reading.size(); ++i) {
        if (chunks[i] == NOT_READ) {
            reading[i]->chunkIndex = UNREADABLE_CHUNK;
        } else {
            reading[i]->path = scratchPath;
            reading[i]->chunkIndex = chunks[i];
            reading[i]->stamped = true;
            reading[i]->stamp = stamp;
        }
    }
    return true;
}
