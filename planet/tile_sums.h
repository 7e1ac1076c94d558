// One tile resampled from the picture row by row, as the rows arrive: the
// tile's footprint sums (tile_footprint.h) carried from one band of picture
// rows to the next, so that no band need hold all the rows a tile reads.
// Each picture row given is resampled across into the tile's 256 columns and
// added, weighted, into the tile rows whose footprint holds it; a tile row
// whose last picture row has been added becomes final pixels. Only the tile
// rows still open are kept as sums: a few when the picture is shrunk, and
// when it is enlarged only the last picture row resampled across. The result
// does not depend on how the rows were cut into bands.
#pragma once

#include "planet/tile_footprint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct Premultiplied {
    float r, g, b, a; // colour times alpha / 255, alpha 0 .. 255
};

using TileLine = std::array<Premultiplied, 256>;

// A tile row whose footprint covers three picture rows or more, still open.
struct OpenTileRow {
    int32_t row;
    TileLine sum;
};

struct TileSums {
    int32_t tile = 0;
    int32_t height = 0;                 // the picture's
    RowSpan rows{0, 0};                 // the picture rows the tile reads
    AxisTaps across;                    // over picture columns
    AxisTaps down;                      // over picture rows
    std::vector<int32_t> column;        // the picture column of each column of the span
    std::vector<int32_t> firstOfRow;    // per tile row: its first picture row, clamped
    std::vector<int32_t> lastOfRow;     // and its last
    int32_t nextRow = 0;                // tile rows before it are final pixels
    int32_t lastAdded = -1;             // the last picture row added
    TileLine lines[2]{};                // that row resampled across, and the one before
    int32_t currentLine = 0;            // which of lines is that row
    std::vector<OpenTileRow> open;      // the sums of wide tile rows begun
    std::unique_ptr<uint32_t[]> pixels; // 256 x 256, from the first final row on
};

// The sums of the tile of a picture placed by frame, nothing added yet.
std::unique_ptr<TileSums> OpenTileSums(const PictureFrame& frame, int32_t tile);

// Adds picture row y (width pixels, 0xAARRGGBB): the row after the last one
// added, within sums.rows.
void AddPictureRow(TileSums& sums, int32_t y, const uint32_t* row);

// True when every tile row is final: sums.pixels holds the tile, top row first.
inline bool TileSumsDone(const TileSums& sums) {
    return sums.nextRow == 256;
}

// Picture rows [firstRow, firstRow + rows) of width pixels, 0xAARRGGBB.
struct PictureBand {
    int32_t firstRow = 0;
    int32_t rows = 0;
    int32_t width = 0;
    std::vector<uint32_t> pixels;
};

// Adds the rows of band that the tile reads and has not been given yet.
void AddPictureBand(TileSums& sums, const PictureBand& band);

// Resamples the tile from band, which holds every row PictureRowsOfTile gives,
// into 256 x 256 pixels, top row first.
void ResampleTile(const PictureFrame& frame, const PictureBand& band, int32_t tile,
                  uint32_t* pixels);
