// What a make reads and makes, decided before any picture row is read: the
// tiles wholly inside the bounds (and asked for), decided from the bounds
// alone, and only for those the picture rows their footprints read. Nothing
// here grows with how small the bounds are: bounds too small to hold a tile
// give an empty plan at once, whatever the picture.
#pragma once

#include "planet/make_tile_set.h"
#include "planet/tile_footprint.h"

#include <cstdint>
#include <vector>

// A map row with tiles to make: tiles [first, end) of the plan's list, and the
// picture rows [span.first, span.end) their footprints read.
struct MapRowPlan {
    int32_t row = 0;
    int32_t first = 0;
    int32_t end = 0;
    RowSpan span{0, 0};
};

struct TilePlan {
    std::vector<int32_t> tiles;   // to make, north to south, west to east in each map row
    std::vector<MapRowPlan> rows; // the map rows that hold them, north to south
    std::vector<int32_t> inside;  // tiles wholly inside the bounds, asked for or not
    int32_t partlyCovered = 0;    // tiles asked for that the bounds cover only in part
};

// The tiles among asked (empty: every tile; else TILE_COUNT flags) that lie
// wholly inside bounds; their picture rows are left empty.
TilePlan PlanTiles(const GeoBounds& bounds, const std::vector<bool>& asked);

// Fills in the picture rows that each planned map row reads from the picture
// that frame places.
void PlanPictureRows(TilePlan& plan, const PictureFrame& frame);

// How many picture rows from row y the next band holds: at most maxRows (at
// least one), never beyond the picture, and ending before the first row of a
// planned map row, so that a band opens new tiles only at its first row.
int32_t BandRowsFrom(const TilePlan& plan, int32_t y, int32_t height, int32_t maxRows);

// How much wider than high a picture pixel is in degrees when the picture of
// width x height pixels covers bounds: 1 when the picture's shape and the
// bounds' agree within 0.5 %, as a whole-world picture's must.
double PixelStretch(int32_t width, int32_t height, const GeoBounds& bounds);
