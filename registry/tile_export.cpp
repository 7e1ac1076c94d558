/*
 * Copies one tile image through memory into a sibling .part file, which takes the destination's
 * place only once it is complete.
 */
#include "registry/tile_export.h"

#include "fileio/file_io.h"
#include "tileset/tile_image.h"

#include <vector>

bool ExportTileImage(const TileSlot& slot, const std::string& destination) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    if (!CanReplaceFile(destination) || !ReadTileImage(slot, image.data())) {
        return false;
    }
    const std::string partial = destination + ".part";
    bool written = false;
    {
        // The handle's scope ends before the rename or removal below, so neither meets a file
        // still open here.
        FileHandle file = OpenBinaryFile(partial, "wb");
        written =
            file && WriteAll(file.get(), image.data(), image.size()) && FlushToDisk(file.get());
    }
    if (!written || !ReplaceExistingFile(partial, destination)) {
        RemoveFile(partial);
        return false;
    }
    return true;
}
