#include "map/map_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t WIDTH = 1024;
constexpr int32_t HEIGHT = 512;

TEST(MapZoom, StepsDoubleAndHalveWithinOneToSixteen) {
    const struct {
        int32_t zoom;
        int32_t steps;
        int32_t expected;
    } cases[] = {{1, 1, 2},  {2, 2, 8},  {8, 1, 16},   {16, 1, 16}, {16, -1, 8},
                 {4, -5, 1}, {1, -1, 1}, {1, 100, 16}, {3, 0, 3},   {0, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(StepZoom(c.zoom, c.steps), c.expected) << c.zoom << " by " << c.steps;
    }
}

TEST(MapZoom, OneTimesIsTheWholeMapPixelForPixel) {
    const MapView whole;
    const MapPoint corner = AreaToMap(whole, 0, 0, WIDTH, HEIGHT);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    const MapPoint middle = AreaToMap(whole, 512, 128, WIDTH, HEIGHT);
    EXPECT_DOUBLE_EQ(middle.x, 0.5);
    EXPECT_DOUBLE_EQ(middle.y, 0.25);
    double px = 0;
    double py = 0;
    MapToArea(whole, {0.75, 0.5}, WIDTH, HEIGHT, px, py);
    EXPECT_DOUBLE_EQ(px, 768);
    EXPECT_DOUBLE_EQ(py, 256);
}

// A wheel zoom keeps the place under the mouse where it is, at every pixel
// of the area and every zoom, as long as the poles allow it.
TEST(MapZoom, ZoomingKeepsThePlaceUnderTheMouse) {
    MapView view;
    const double mice[][2] = {{0, 0}, {1023, 511}, {300.5, 200.25}, {1000, 20}, {10, 500}};
    for (int32_t step = 0; step < 4; ++step) {
        for (const auto& mouse : mice) {
            const MapView zoomed =
                ZoomAbout(view, StepZoom(view.zoom, 1), mouse[0], mouse[1], WIDTH, HEIGHT);
            const MapPoint before = AreaToMap(view, mouse[0], mouse[1], WIDTH, HEIGHT);
            const MapPoint after = AreaToMap(zoomed, mouse[0], mouse[1], WIDTH, HEIGHT);
            EXPECT_NEAR(std::remainder(after.x - before.x, 1.0), 0, 1e-12);
            EXPECT_NEAR(after.y, before.y, 1e-12) << "zoom " << zoomed.zoom;
        }
        view = ZoomAbout(view, StepZoom(view.zoom, 1), 700, 300, WIDTH, HEIGHT);
    }
    EXPECT_EQ(view.zoom, 16);
    // Back out to 1x about any point: the whole map again.
    for (int32_t step = 0; step < 4; ++step) {
        view = ZoomAbout(view, StepZoom(view.zoom, -1), 123, 45, WIDTH, HEIGHT);
    }
    EXPECT_EQ(view.zoom, 1);
    EXPECT_EQ(view.topLeft.y, 0);
}

TEST(MapZoom, LongitudeWrapsAndLatitudeStopsAtThePoles) {
    // Centred on the map's left edge (180 degrees west): the view straddles it.
    MapView view = CentreOn(4, {0.0, 0.5});
    EXPECT_DOUBLE_EQ(view.topLeft.x, 1 - 0.125);
    EXPECT_DOUBLE_EQ(AreaToMap(view, WIDTH / 2.0, HEIGHT / 2.0, WIDTH, HEIGHT).y, 0.5);
    EXPECT_NEAR(AreaToMap(view, WIDTH - 1, 0, WIDTH, HEIGHT).x, 0.125 - 1.0 / (4 * WIDTH), 1e-12);
    // Dragging a whole turn of the zoomed map to the left comes back round.
    MapView moved = view;
    for (int32_t n = 0; n < 4 * 8; ++n) {
        moved = MoveBy(moved, -WIDTH / 8.0, 0, WIDTH, HEIGHT);
    }
    EXPECT_NEAR(std::remainder(moved.topLeft.x - view.topLeft.x, 1.0), 0, 1e-12);
    // The poles: the view never shows beyond them.
    EXPECT_EQ(CentreOn(4, {0.3, 0.0}).topLeft.y, 0);
    EXPECT_DOUBLE_EQ(CentreOn(4, {0.3, 1.0}).topLeft.y, 0.75);
    EXPECT_DOUBLE_EQ(MoveBy(view, 0, -1e6, WIDTH, HEIGHT).topLeft.y, 0.75);
    EXPECT_EQ(MoveBy(view, 0, 1e6, WIDTH, HEIGHT).topLeft.y, 0);
    EXPECT_EQ(ZoomAbout(view, 1, 500, 500, WIDTH, HEIGHT).topLeft.y, 0);
}

TEST(MapZoom, PixelsOfPlacesRoundTripAtSixteenTimesAndOneHalfTheDpi) {
    const int32_t width = 1536; // 144 DPI
    const int32_t height = 768;
    const MapView view = CentreOn(16, {0.99, 0.4});
    for (const double px : {0.0, 1.5, 767.0, 1535.0}) {
        for (const double py : {0.0, 383.0, 767.0}) {
            double x = 0;
            double y = 0;
            MapToArea(view, AreaToMap(view, px, py, width, height), width, height, x, y);
            EXPECT_NEAR(x, px, 1e-6);
            EXPECT_NEAR(y, py, 1e-6);
        }
    }
}

// The tile named under an area pixel is the tile whose cell is drawn there,
// at every zoom, at 96 and 144 DPI, and across the 180-degree wrap; at 1x and
// 96 DPI it is the map's own tile under that pixel.
TEST(MapZoom, TileUnderAPixelIsTheTileWhoseCellIsDrawnThere) {
    for (const int32_t dpi : {96, 144}) {
        for (int32_t zoom = ZOOM_MIN; zoom <= ZOOM_MAX; zoom *= 2) {
            const int32_t width = ZoomedMapWidth(zoom, dpi);
            // Origins at the left edge, straddling the wrap, and at the poles.
            const PixelView views[] = {{zoom, dpi, 0, 0},
                                       {zoom, dpi, zoom == 1 ? 0 : width - 300, 0},
                                       {zoom, dpi, zoom == 1 ? 0 : width / 3,
                                        ZoomedMapHeight(zoom, dpi) - AreaHeight(dpi)}};
            for (const PixelView& view : views) {
                SCOPED_TRACE(::testing::Message() << zoom << "x " << dpi << " dpi origin "
                                                  << view.originX << "," << view.originY);
                for (int32_t py = 0; py < AreaHeight(dpi); py += 37) {
                    for (int32_t px = 0; px < AreaWidth(dpi); px += 13) {
                        const int32_t tile = TileAtAreaPixel(view, px, py);
                        ASSERT_TRUE(IsValidTile(tile)) << px << "," << py;
                        const MapRect cell = CellInArea(view, tile);
                        ASSERT_TRUE(px >= cell.left && px < cell.right && py >= cell.top &&
                                    py < cell.bottom)
                            << px << "," << py << " tile " << tile;
                        if (zoom == 1 && dpi == 96) {
                            ASSERT_EQ(tile, TileFromMapPoint(px, py));
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(TileAtAreaPixel(PixelView{}, -1, 0), NO_TILE);
    EXPECT_EQ(TileAtAreaPixel(PixelView{}, 0, 512), NO_TILE);
}

TEST(MapZoom, CellsGrowWithTheZoomToTheTilesOwnPixelsAtSixteen) {
    const int32_t tile = RowFirstTile[12]; // a row of 64
    const MapRect at16 = ZoomedCell(tile, 16, 96);
    EXPECT_EQ(at16.right - at16.left, 256);
    EXPECT_EQ(at16.bottom - at16.top, 256);
    const MapRect at144 = ZoomedCell(tile, 16, 144);
    EXPECT_EQ(at144.right - at144.left, 384);
    const MapRect inside = ZoomedCellInterior(tile, 16, 144);
    EXPECT_EQ(inside.left - at144.left, 2);
    EXPECT_EQ(inside.top - at144.top, 2);
    EXPECT_EQ(ZoomedMapWidth(16, 96), 16384);
    EXPECT_EQ(ZoomedMapHeight(4, 144), 3072);
}

// A view rounds to whole pixels, wraps at 180 degrees and stops at the poles.
TEST(MapZoom, PixelViewWrapsAndStopsAtThePoles) {
    MapView view;
    view.zoom = 4;
    view.topLeft = {0.999999, 0.9};
    const PixelView pixels = ToPixelView(view, 96);
    EXPECT_EQ(pixels.originX, 0);
    EXPECT_EQ(pixels.originY, 2048 - 512);
    view.topLeft = {0.5, 0.25};
    EXPECT_EQ(ToPixelView(view, 144).originX, 3072);
    EXPECT_EQ(ToPixelView(view, 144).originY, 768);
}

} // namespace
