#include "map/status_text.h"

#include "grid/tile_grid.h"

#include <cstdio>

namespace {

// Room for any text this can produce; the longest real one has 120 characters.
constexpr size_t STATUS_TEXT_BUFFER = 512;

} // namespace

std::string FormatStatusText(int32_t currentTile, int32_t loadedCount, int32_t activeCount) {
    char text[STATUS_TEXT_BUFFER];
    int length = 0;
    if (!IsValidTile(currentTile)) {
        length = std::snprintf(text, sizeof text, "Tile NONE  |  Loaded: %d  |  Active: %d",
                               static_cast<int>(loadedCount), static_cast<int>(activeCount));
    } else {
        const Extents extents = TileExtents(currentTile);
        // "\xB0" is the degree sign of code page 1252; kept in its own literal so
        // that no following character can be read as part of the hex escape.
        length = std::snprintf(text, sizeof text,
                               "Tile %04d  |  Extents: %0.3f"
                               "\xB0"
                               " < longitude < %0.3f"
                               "\xB0"
                               ", %0.3f"
                               "\xB0"
                               " < latitude < %0.3f"
                               "\xB0"
                               "  |  Loaded: %d  |  Active: %d",
                               static_cast<int>(currentTile), extents.lonMin, extents.lonMax,
                               extents.latMin, extents.latMax, static_cast<int>(loadedCount),
                               static_cast<int>(activeCount));
    }
    if (length < 0) {
        return std::string();
    }
    const size_t size =
        static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    return std::string(text, size);
}
