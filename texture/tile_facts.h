// What the tile viewer shows of one tile: its title, the lines of facts beside
// the picture (where the tile lies, its state, where its image is read from and
// what the image's header and blocks say), and the picture laid over a
// checkerboard so that transparent pixels show as such.
//
// Text is single-byte, code page 1252, as in the status line: the degree sign
// is the byte 0xB0 and the multiplication sign 0xD7. The header's fields are
// reported as they are, however wrong; nothing here reads beyond the 32896
// bytes of a tile image.
#pragma once

#include "registry/tile_registry.h"

#include <cstdint>
#include <string>
#include <vector>

// Shown in place of the picture when the slot's image cannot be read.
constexpr const char* TILE_IMAGE_UNREADABLE = "The tile image cannot be read.";

// "Tile 0123 - Velmora Tile Manager".
std::string TileViewerTitle(int32_t tile);

// The facts of a valid tile in the slot, one line each: number, longitude and
// latitude bounds, state, file, chunk; then, when image is not null (a whole
// tile image), the header's width, height, FourCC and mipmap count, a line when
// the header is not taken at its word, and the counts of both block modes.
std::vector<std::string> TileFactLines(int32_t tile, const TileSlot& slot, const uint8_t* image);

// Checkerboard squares under transparent pixels: CHECKER_SIDE pixels wide,
// CHECKER_LIGHT at the picture's top-left corner, CHECKER_DARK beside it.
constexpr int32_t CHECKER_SIDE = 8;
constexpr uint32_t CHECKER_LIGHT = 0xFFFFFFFF;
constexpr uint32_t CHECKER_DARK = 0xFFCCCCCC;

// The checkerboard colour under picture pixel (x, y).
uint32_t CheckerAt(int32_t x, int32_t y);

// Lays a decoded picture (0xAARRGGBB, width pixels a row) over the
// checkerboard: every pixel becomes opaque, alpha-blended with the square
// under it.
void ComposeOverCheckerboard(std::vector<uint32_t>& pixels, int32_t width);
