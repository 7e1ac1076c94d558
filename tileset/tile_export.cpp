#include "tileset/tile_export.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "fileio/system_error.h"
#include "fileio/temporary_names.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view PART_EXTENSION = ".part";

// The files that slots read, by identity. The slots of one tile set share one
// path, so the system is asked once per run of equal paths, not once per slot.
struct FilesRead {
    std::vector<FileId> ids;
    std::string lastPath;

    void Add(const TileSlot& slot) {
        if (!slot.loaded() || slot.path == lastPath) {
            return;
        }
        lastPath = slot.path;
        FileId id;
        if (GetFileId(slot.path, id) && !Holds(id)) {
            ids.push_back(id);
        }
    }
    bool Holds(const FileId& id) const {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

// Who reads the destination: the registry's slots, the steps' slots, or no one.
ExportResult WhoReads(const TileRegistry& registry, const FileId& destination,
                      const ExportGuard& guard) {
    FilesRead loaded;
    for (const TileSlot& slot : registry.slots) {
        loaded.Add(slot);
    }
    FilesRead undo;
    for (const TileSlot* slot : guard.undoSlots) {
        undo.Add(*slot);
    }
    FileId texture;
    for (const SetFilePair& set : guard.sets) {
        FileId description;
        if (GetFileId(set.description, description) && description == destination &&
            GetFileId(set.texture, texture)) {
            // The set's description is in use by whoever reads its texture.
            if (loaded.Holds(texture)) {
                loaded.ids.push_back(destination);
            } else if (undo.Holds(texture)) {
                undo.ids.push_back(destination);
            }
        }
    }
    if (loaded.Holds(destination)) {
        return ExportResult::HoldsLoadedTiles;
    }
    return undo.Holds(destination) ? ExportResult::HeldForUndo : ExportResult::Exported;
}

std::string TileNumber(int32_t tile) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(tile));
    return number;
}

std::string CannotReadMessage(const TileSlot& slot, int32_t tile) {
    const int64_t size = ReadableFileSize(slot.path);
    if (size < 0) {
        return UnreadableFileMessage(slot.path);
    }
    if (size < TileImageOffset(slot.chunkIndex) + static_cast<int64_t>(TILE_IMAGE_BYTES)) {
        return "cannot read the image of tile " + TileNumber(tile) + ": " + slot.path +
               " ends before it";
    }
    return "cannot read " + slot.path;
}

ExportOutcome Refused(ExportResult result, std::string message) {
    return ExportOutcome{result, std::move(message)};
}

// The copy is made under a name of its own, never over a file of the user's,
// that fits where the destination's fits: the title, cut where needed, then
// ".part" and the count of up to two digits that CreateFirstFreeFile adds.
bool WriteImage(const std::vector<uint8_t>& image, const std::string& destination) {
    const std::string_view title = FileTitleOf(destination);
    const std::string part = destination.substr(0, destination.size() - title.size()) +
                             TemporaryStem(title, PART_EXTENSION.size() + 2) +
                             std::string(PART_EXTENSION);
    std::string partial;
    bool written = false;
    {
        FileHandle file = CreateFirstFreeFile(part, SIZE_MAX, partial);
        written =
            file && WriteAll(file.get(), image.data(), image.size()) && FlushToDisk(file.get());
    }
    if (!written || !ReplaceExistingFile(partial, destination)) {
        const FileErrorKind cause = LastFileError();
        if (!partial.empty()) {
            RemoveFile(partial);
        }
        RecordFileError(cause); // the cause of the failure, not of the clean-up
        return false;
    }
    return true;
}

} // namespace

ExportOutcome ExportTileImageGuarded(const TileRegistry& registry, int32_t tile,
                                     const std::string& destination, const ExportGuard& guard) {
    if (!IsValidTile(tile) || !registry.slots[tile].loaded()) {
        return Refused(ExportResult::CannotRead, "tile " + TileNumber(tile) + " is empty");
    }
    // A destination that does not exist yet is read by no slot.
    FileId destinationId;
    if (GetFileId(destination, destinationId)) {
        switch (WhoReads(registry, destinationId, guard)) {
        case ExportResult::HoldsLoadedTiles:
            return Refused(ExportResult::HoldsLoadedTiles,
                           destination + " is in use by loaded tiles");
        case ExportResult::HeldForUndo:
            return Refused(ExportResult::HeldForUndo,
                           destination + " is in use by a step that Undo or Redo can bring back");
        default:
            break;
        }
    }
    if (!CanReplaceFile(destination)) {
        return Refused(ExportResult::CannotWrite, CannotReplaceMessage(destination));
    }
    const TileSlot& slot = registry.slots[tile];
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    if (!ReadTileImage(slot, image.data())) {
        return Refused(ExportResult::CannotRead, CannotReadMessage(slot, tile));
    }
    if (!WriteImage(image, destination)) {
        const std::string cause = LastFileErrorText();
        return Refused(ExportResult::CannotWrite,
                       "cannot write " + destination + (cause.empty() ? "" : ": " + cause));
    }
    return ExportOutcome{ExportResult::Exported, {}};
}

ExportResult ExportTileImage(const TileRegistry& registry, int32_t tile,
                             const std::string& destination) {
    return ExportTileImageGuarded(registry, tile, destination, ExportGuard{}).result;
}
