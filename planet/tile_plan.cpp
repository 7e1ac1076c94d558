/*
 * Plans which tiles a make produces and cuts the picture into bands that suit them. PlanTiles
 * works from the bounds alone and leaves the picture spans empty; PlanPictureRows then fills them
 * in from a frame, and BandRowsFrom reads them, so it must run after both.
 */
#include "planet/tile_plan.h"

#include "grid/tile_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// A picture's shape and its bounds' agree within this part.
constexpr double SHAPE_TOLERANCE = 0.005;

} // namespace

TilePlan PlanTiles(const GeoBounds& bounds, const std::vector<bool>& asked) {
    TilePlan plan;
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        MapRowPlan rowPlan;
        rowPlan.row = row;
        rowPlan.first = static_cast<int32_t>(plan.tiles.size());
        for (int32_t k = 0; k < TilesPerRow[row]; ++k) {
            const int32_t tile = RowFirstTile[row] + k;
            const bool wanted = asked.empty() || asked[tile];
            if (TileInsideBounds(bounds, tile)) {
                plan.inside.push_back(tile);
                if (wanted) {
                    plan.tiles.push_back(tile);
                }
            } else if (wanted && TileOverlapsBounds(bounds, tile)) {
                ++plan.partlyCovered;
            }
        }
        rowPlan.end = static_cast<int32_t>(plan.tiles.size());
        // A map row without tiles to make gets no entry, so first < end holds for the rows in the
        // plan.
        if (rowPlan.end > rowPlan.first) {
            plan.rows.push_back(rowPlan);
        }
    }
    return plan;
}

void PlanPictureRows(TilePlan& plan, const PictureFrame& frame) {
    for (MapRowPlan& row : plan.rows) {
        row.span = PictureRowsOfMapRow(frame, row.row);
    }
}

int32_t BandRowsFrom(const TilePlan& plan, int32_t y, int32_t height, int32_t maxRows) {
    // Needs y < height: clamp is undefined when its upper limit falls below 1.
    int32_t end = y + std::clamp(maxRows, 1, height - y);
    for (const MapRowPlan& row : plan.rows) {
        // From y 0 with maxRows 100, a map row starting at 60 ends the band after 60 rows.
        if (row.span.first > y && row.span.first < end) {
            end = row.span.first;
        }
    }
    return end - y;
}

double PixelStretch(int32_t width, int32_t height, const GeoBounds& bounds) {
    const double across = bounds.east - bounds.west;
    const double down = bounds.north - bounds.south;
    // Multiplied out, so that the whole-world picture's limits are exact.
    if (std::fabs(width * down - height * across) <= SHAPE_TOLERANCE * height * across) {
        return 1;
    }
    // 100 x 100 pixels over 20 degrees across and 10 down give 2.
    return across * height / (down * width);
}
