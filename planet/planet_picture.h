// The whole planet as one picture in the map's frame: equirectangular, width x
// width / 2 pixels, longitude 0 (the map's left edge) at the left and the north
// pole at the top. Every loaded tile's image is area-averaged into its
// longitude and latitude rectangle by the thumbnail code that the map's texture
// preview uses; where no tile is, or a tile is transparent, the background
// shows. The tile rectangles and grid lines follow the map's rule scaled to the
// width: row r spans y = r * height / 32 up to the next row's start, tile k of
// a row of n spans x = k * width / n up to the next tile's start (rounded down),
// so at width 1024 they are the map's cells and lines exactly.
#pragma once

#include "grid/tile_grid.h"
#include "map/bmp_file.h"
#include "registry/tile_registry.h"
#include "tileset/progress.h"

#include <cstdint>
#include <vector>

constexpr int32_t PLANET_MIN_WIDTH = 256;
constexpr int32_t PLANET_MAX_WIDTH = 16384;
constexpr int32_t PLANET_DEFAULT_WIDTH = 2048;
// The map's grid colour, RGB(160, 0, 0), opaque.
constexpr uint32_t PLANET_GRID_COLOUR = 0xFFA00000;

enum class PlanetBackground {
    Transparent, // alpha 0
    White,
    // A map picture (the built-in Earth or a BMP, as ReadBmpMap gives it),
    // scaled to the picture: area-averaged when narrower than MAP_WIDTH,
    // bilinear with pixel centres aligned when wider, itself at MAP_WIDTH.
    Map,
};

struct PlanetOptions {
    int32_t width = PLANET_DEFAULT_WIDTH; // PLANET_MIN_WIDTH .. PLANET_MAX_WIDTH
    bool grid = false;
    PlanetBackground background = PlanetBackground::Transparent;
    const MapPixels* map = nullptr; // MAP_WIDTH x MAP_HEIGHT, 0x00RRGGBB, for Map
};

struct PlanetPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, not premultiplied, top row first
};

// The tile's rectangle in a picture width pixels wide; all zeros for a bad index
// or a width below 1.
MapRect PlanetTileRect(int32_t tile, int32_t width);

// Draws the planet from the registry's loaded slots, on up to four threads
// (each with its own reader), over the background; then the grid, if asked
// for. Over an opaque background a tile is blended by its alpha; over the
// transparent one its pixels are copied with their alpha. A width outside
// PLANET_MIN_WIDTH .. PLANET_MAX_WIDTH is taken as the nearest of the two; a
// Map background without a map of MAP_WIDTH x MAP_HEIGHT is transparent.
// Tiles whose image cannot be read show the background and are listed,
// ascending, in unreadable. progress hears of every tile drawn (done out of
// the loaded tiles), always on the calling thread. Once StopRequested(), it
// returns soon with the picture unfinished: the caller asks StopRequested().
PlanetPicture RenderPlanet(const TileRegistry& registry, const PlanetOptions& options,
                           std::vector<int32_t>* unreadable = nullptr,
                           const ProgressFunction& progress = {});
