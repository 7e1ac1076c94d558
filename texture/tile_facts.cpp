/*
 * Builds the tile viewer's text as a list of strings and blends a decoded picture over a
 * checkerboard, keeping no state between calls. The facts come in a fixed order: tile number and
 * bounds, then the slot's state and file, then what the image holds. An empty slot drops the file
 * and chunk lines, and a null image ends the list before any header byte is read.
 */
#include "texture/tile_facts.h"

#include "grid/tile_grid.h"
#include "texture/blend.h"
#include "texture/dxt1.h"
#include "tileset/dds_header.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Room for any line built here but the file's, which is appended as it is.
constexpr size_t LINE_BUFFER = 128;

std::string Format(const char* format, ...) {
    char text[LINE_BUFFER];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return std::string();
    }
    // vsnprintf returns the length the whole text would need, so a longer line is cut to the 127
    // characters that fit before the terminator.
    const size_t size =
        static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    return std::string(text, size);
}

// Degrees as the status line writes them: three decimals and the byte 0xB0.
std::string Bounds(const char* what, double from, double to) {
    return Format("%s %0.3f"
                  "\xB0"
                  " to %0.3f"
                  "\xB0",
                  what, from, to);
}

// An empty slot is reported as such whatever its flags say; "loaded" is left for a filled slot
// with neither flag.
std::string StateText(const TileSlot& slot) {
    if (!slot.loaded()) {
        return "empty";
    }
    if (slot.active && slot.test) {
        return "active, test";
    }
    if (slot.active) {
        return "active";
    }
    return slot.test ? "test" : "loaded";
}

} // namespace

std::string TileViewerTitle(int32_t tile) {
    return Format("Tile %04d - Velmora Tile Manager", static_cast<int>(tile));
}

std::vector<std::string> TileFactLines(int32_t tile, const TileSlot& slot, const uint8_t* image) {
    const Extents extents = TileExtents(tile);
    std::vector<std::string> lines = {
        Format("Tile %04d", static_cast<int>(tile)),
        Bounds("Longitude", extents.lonMin, extents.lonMax),
        Bounds("Latitude", extents.latMin, extents.latMax),
        "State: " + StateText(slot),
    };
    if (slot.loaded()) {
        lines.push_back("File: " + slot.path);
        lines.push_back(Format("Chunk: %d", static_cast<int>(slot.chunkIndex)));
    }
    if (image == nullptr) {
        return lines;
    }
    const DdsHeader header = ReadDdsHeader(image);
    lines.push_back(Format("Width: %u", static_cast<unsigned>(header.width)));
    lines.push_back(Format("Height: %u", static_cast<unsigned>(header.height)));
    lines.push_back("FourCC: " + FourCCText(header.fourCC));
    lines.push_back(Format("Mipmaps: %u", static_cast<unsigned>(header.mipMapCount)));
    if (!header.isTileDxt1) {
        const PictureSize shown = TilePictureSize(header);
        lines.push_back(Format("Header: not a DXT1 tile; shown as %d "
                               "\xD7"
                               " %d",
                               static_cast<int>(shown.width), static_cast<int>(shown.height)));
    }
    const BlockModeCounts counts = CountBlockModes(image);
    lines.push_back(Format("Four-colour blocks: %d", static_cast<int>(counts.fourColour)));
    lines.push_back(Format("Three-colour blocks: %d", static_cast<int>(counts.threeColour)));
    return lines;
}

// Integer division numbers the squares, and an even sum is light: (8, 0) gives 1 + 0, dark, and
// (8, 8) gives 1 + 1, light.
uint32_t CheckerAt(int32_t x, int32_t y) {
    return ((x / CHECKER_SIDE + y / CHECKER_SIDE) % 2 == 0) ? CHECKER_LIGHT : CHECKER_DARK;
}

void ComposeOverCheckerboard(std::vector<uint32_t>& pixels, int32_t width) {
    if (width <= 0) {
        return;
    }
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t under = CheckerAt(static_cast<int32_t>(i % static_cast<size_t>(width)),
                                         static_cast<int32_t>(i / static_cast<size_t>(width)));
        // The blend is made against an opaque square, so the alpha byte is set by hand.
        // Half-transparent black, 0x80000000, over white becomes 0xFF7F7F7F.
        pixels[i] = 0xFF000000 | BlendOver(pixels[i], under);
    }
}
