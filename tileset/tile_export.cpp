#include "tileset/tile_export.h"

#include "fileio/file_io.h"
#include "fileio/temporary_names.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view PART_EXTENSION = ".part";

// True when a loaded slot reads from the file whose id is destination. The
// slots of one tile set share one path, so the last path's answer is kept and
// the system is asked once per run of equal paths, not once per slot.
bool ReadByLoadedSlot(const TileRegistry& registry, const FileId& destination) {
    const std::string* lastPath = nullptr;
    bool lastAnswer = false;
    for (const TileSlot& slot : registry.slots) {
        if (!slot.loaded()) {
            continue;
        }
        if (lastPath == nullptr || slot.path != *lastPath) {
            FileId id;
            lastPath = &slot.path;
            lastAnswer = GetFileId(slot.path, id) && id == destination;
        }
        if (lastAnswer) {
            return true;
        }
    }
    return false;
}

} // namespace

ExportResult ExportTileImage(const TileRegistry& registry, int32_t tile,
                             const std::string& destination) {
    if (!IsValidTile(tile) || !registry.slots[tile].loaded()) {
        return ExportResult::CannotRead;
    }
    // A destination that does not exist yet is read by no slot.
    FileId destinationId;
    if (GetFileId(destination, destinationId) && ReadByLoadedSlot(registry, destinationId)) {
        return ExportResult::HoldsLoadedTiles;
    }
    if (!CanReplaceFile(destination)) {
        return ExportResult::CannotWrite;
    }
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    if (!ReadTileImage(registry.slots[tile], image.data())) {
        return ExportResult::CannotRead;
    }
    // The copy is made under a name of its own, never over a file of the user's,
    // that fits where the destination's fits: the title, cut where needed, then
    // ".part" and the count of up to two digits that CreateFirstFreeFile adds.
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
        if (!partial.empty()) {
            RemoveFile(partial);
        }
        return ExportResult::CannotWrite;
    }
    return ExportResult::Exported;
}
