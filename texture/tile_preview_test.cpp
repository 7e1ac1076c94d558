/*
 * Runs previews from real files in a temporary directory through a registry, a refresh and a paint
 * onto a grey map, then looks at the returned tile numbers and the pixels. Solid red and blue
 * images show which file or chunk a cell was made from, and grey shows where nothing was painted.
 * The tests cover when a cell is rebuilt, what an unreadable image looks like, the result with
 * fewer threads, and the geometry at 144 DPI.
 */
#include "texture/tile_preview.h"

#include "fileio/thread_start.h"
#include "texture/texture_test_support.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

namespace {

using texture_test::HeaderFields;
using texture_test::MakeBlock;
using texture_test::MakeTileImage;
using tileset_test::Fill;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

constexpr int SOLID[16] = {};                                               // index 0 everywhere
constexpr int CLEAR[16] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}; // transparent

constexpr uint16_t RED_565 = 0xF800;
constexpr uint16_t BLUE_565 = 0x001F;
constexpr uint32_t MAP_GREY = 0x808080;

// A tile image of one colour; a three-colour block of index 3 is transparent.
texture_test::Bytes SolidImage(uint16_t colour) {
    // Both colours used here are greater than the second colour 0, so the blocks are four-colour
    // and index 0 gives the opaque first colour.
    return MakeTileImage(HeaderFields{}, MakeBlock(colour, 0, SOLID));
}

// Each test starts with an empty registry, unbuilt previews and a grey map at 96 DPI. Registry and
// previews hold an entry per tile, so they live on the heap rather than in the fixture itself.
class TilePreviewTest : public testing::Test {
  protected:
    void SetUp() override {
        registry = std::make_unique<TileRegistry>();
        previews = std::make_unique<TilePreviews>();
        map.assign(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT, MAP_GREY);
    }

    uint32_t At(int32_t x, int32_t y) const { return map[static_cast<size_t>(y) * MAP_WIDTH + x]; }

    // Paints onto whatever the map already holds and does not reset it to grey first.
    void PaintAll() {
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            PaintCellPreview(previews->cells[tile], tile, map.data());
        }
    }

    TempDir dir;
    std::unique_ptr<TileRegistry> registry;
    std::unique_ptr<TilePreviews> previews;
    std::vector<uint32_t> map;
};

TEST_F(TilePreviewTest, CellInteriorLiesInsideTheGridLines) {
    // Tile 0: cell (0, 0, 85, 16); tile 1: (85, 0, 170, 16); tile 700: a 16-px cell.
    for (int32_t tile : {0, 1, 700, 728, 1455}) {
        const MapRect cell = TileMapRect(tile);
        const MapRect inside = CellInterior(tile);
        EXPECT_EQ(inside.left, cell.left + 1) << tile;
        EXPECT_EQ(inside.top, cell.top + 1) << tile;
        EXPECT_EQ(inside.right, cell.right) << tile;
        EXPECT_EQ(inside.bottom, cell.bottom) << tile;
    }
    // TILE_COUNT is one past the last tile, so its cell is empty and must stay at width 0, not
    // become -1.
    const MapRect none = CellInterior(TILE_COUNT);
    EXPECT_EQ(none.right - none.left, 0);
}

// Takes two tiles through the ways a preview goes stale, one after the other. Each step relies on
// the state the last one left, so their order matters.
TEST_F(TilePreviewTest, RebuildsOnlyTheSlotsThatChanged) {
    const std::string red = dir / "red.dds";
    const std::string texture = dir / "Earth_tile.tex";
    WriteBytes(red, SolidImage(RED_565));
    WriteBytes(texture, tileset_test::Concat({SolidImage(BLUE_565), SolidImage(RED_565)}));
    Fill(*registry, 5, red, true, false);
    Fill(*registry, 700, texture, true, false, 0);

    EXPECT_EQ(RefreshPreviews(*previews, *registry), (std::vector<int32_t>{5, 700}));
    EXPECT_TRUE(previews->cells[700].readable);
    EXPECT_EQ(previews->cells[700].pixels.front(), 0xFF0000FFu);
    // Nothing changed since the last refresh, so every cell still matches its slot.
    EXPECT_TRUE(RefreshPreviews(*previews, *registry).empty());

    // Only the chunk changes: only that tile is read again.
    registry->slots[700].chunkIndex = 1;
    EXPECT_EQ(RefreshPreviews(*previews, *registry), std::vector<int32_t>{700});
    EXPECT_EQ(previews->cells[700].pixels.front(), 0xFFFF0000u);

    // A save onto the set writes the texture file again under its name and
    // points the slot at its new version, at the same chunk: read again.
    WriteBytes(texture + ".new", tileset_test::Concat({SolidImage(RED_565), SolidImage(BLUE_565)}));
    // The new content is moved over the old file, leaving path and chunk as they were. Just the
    // stamp set below tells the refresh that chunk 1 is now blue instead of red.
    std::filesystem::rename(texture + ".new", texture);
    registry->slots[700].stamped = true;
    GetFileStamp(texture, registry->slots[700].stamp);
    EXPECT_EQ(RefreshPreviews(*previews, *registry), std::vector<int32_t>{700});
    EXPECT_EQ(previews->cells[700].pixels.front(), 0xFF0000FFu);

    // The file changes on disk: the preview stays until the tile is forgotten.
    WriteBytes(red, SolidImage(BLUE_565));
    // A refresh compares slots, not files on disk, so the rewritten file goes unnoticed and the
    // cell keeps its red pixels.
    EXPECT_TRUE(RefreshPreviews(*previews, *registry).empty());
    EXPECT_EQ(previews->cells[5].pixels.front(), 0xFFFF0000u);
    ForgetPreview(*previews, 5);
    EXPECT_EQ(RefreshPreviews(*previews, *registry), std::vector<int32_t>{5});
    EXPECT_EQ(previews->cells[5].pixels.front(), 0xFF0000FFu);

    // An emptied slot counts as changed once and then paints nothing.
    RemoveTile(*registry, 5);
    // The cell was built from a file and its slot is now empty, so the caller must be told to
    // redraw that spot.
    EXPECT_EQ(RefreshPreviews(*previews, *registry), std::vector<int32_t>{5});
    ForgetPreviews(*previews);
    // Every cell is rebuilt here, but tile 5 was empty before and still is, so tile 700 alone is
    // reported.
    EXPECT_EQ(RefreshPreviews(*previews, *registry), std::vector<int32_t>{700});
    PaintAll();
    const MapRect five = CellInterior(5);
    EXPECT_EQ(At(five.left, five.top), MAP_GREY);
}

// Without threads to be had the previews are made on fewer, down to the
// calling thread, and come out the same.
TEST_F(TilePreviewTest, WithoutThreadsMakesTheSamePreviews) {
    const std::string texture = dir / "All_tile.tex";
    WriteBytes(texture,
               tileset_test::Concat({SolidImage(RED_565), SolidImage(BLUE_565),
                                     MakeTileImage(HeaderFields{}, MakeBlock(0, RED_565, CLEAR))}));
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        // The file holds three images, so the tiles cycle through red, blue, transparent and
        // unreadable, and each share contains all four kinds.
        Fill(*registry, tile, texture, true, false, tile % 4); // chunk 3 lies past the end
    }
    // This run, with no limit on threads, is the reference for the limited runs below.
    const std::vector<int32_t> changed = RefreshPreviews(*previews, *registry);
    ASSERT_EQ(changed.size(), size_t{TILE_COUNT});
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        // The limit holds while this object lives, which is one pass of the loop.
        const ThreadStartLimit limit(starts);
        // Fresh previews make every tile stale again; reusing the first set would leave nothing to
        // build.
        const auto again = std::make_unique<TilePreviews>();
        EXPECT_EQ(RefreshPreviews(*again, *registry), changed);
        int differ = 0;
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            const CellPreview& made = again->cells[tile];
            const CellPreview& expected = previews->cells[tile];
            // Differences are counted so that a fault in many tiles gives one failure instead of
            // up to one per tile.
            differ += made.readable != expected.readable || made.pixels != expected.pixels;
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(TilePreviewTest, ThumbnailFillsTheInteriorAndTransparencyShowsTheMap) {
    const std::string red = dir / "red.dds";
    const std::string clear = dir / "clear.dds";
    WriteBytes(red, SolidImage(RED_565));
    WriteBytes(clear, MakeTileImage(HeaderFields{}, MakeBlock(0, RED_565, CLEAR)));
    Fill(*registry, 1, red, true, false);
    Fill(*registry, 2, clear, false, false);
    RefreshPreviews(*previews, *registry);
    PaintAll();

    const MapRect one = TileMapRect(1);
    for (int32_t y = one.top; y < one.bottom; ++y) {
        // The columns run one pixel past the cell on both sides. For tile 1, cell 85 to 170, red
        // is expected from x = 86 to 169, while 85 and 170 are the grid lines of tiles 1 and 2 and
        // stay grey.
        for (int32_t x = one.left - 1; x <= one.right; ++x) {
            const bool inside = x > one.left && x < one.right && y > one.top;
            ASSERT_EQ(At(x, y), inside ? 0xFF0000u : MAP_GREY) << x << "," << y;
        }
    }
    const MapRect two = CellInterior(2);
    // The image was read, so there is no hatch, and at alpha 0 the blend leaves the map's grey at
    // both corners.
    EXPECT_EQ(At(two.left, two.top), MAP_GREY);
    EXPECT_EQ(At(two.right - 1, two.bottom - 1), MAP_GREY);
}

// Every way an image can fail to read shows the hatch: red lines on the map,
// the map between them, nothing outside the interior.
TEST_F(TilePreviewTest, UnreadableImagesShowTheHatch) {
    const std::string cutShort = dir / "short.dds";
    const std::string folder = dir / "folder.dds";
    const std::string texture = dir / "Earth_tile.tex";
    // One byte less than a whole tile image.
    WriteBytes(cutShort, texture_test::Bytes(TILE_IMAGE_BYTES - 1, 0));
    std::filesystem::create_directory(folder);
    // The file holds one image, so chunk 1, used by tile 13, starts at its end.
    WriteBytes(texture, SolidImage(RED_565));
    const struct {
        int32_t tile;
        std::string path;
        int32_t chunk;
    } cases[] = {
        {10, dir / "missing.dds", 0},    {11, cutShort, 0}, {12, folder, 0}, {13, texture, 1},
        {14, texture, UNREADABLE_CHUNK},
    };
    for (const auto& c : cases) {
        Fill(*registry, c.tile, c.path, true, false, c.chunk);
    }
    RefreshPreviews(*previews, *registry);
    PaintAll();
    for (const auto& c : cases) {
        EXPECT_FALSE(previews->cells[c.tile].readable) << c.tile;
        const MapRect cell = TileMapRect(c.tile);
        int red = 0;
        int grey = 0;
        for (int32_t y = cell.top; y < cell.bottom; ++y) {
            for (int32_t x = cell.left; x < cell.right; ++x) {
                const bool inside = x > cell.left && y > cell.top;
                const uint32_t pixel = At(x, y);
                // Red on the cell's left column or top row would mean the hatch runs over the grid
                // lines.
                ASSERT_TRUE(pixel == MAP_GREY || (inside && pixel == UNREADABLE_HATCH_COLOUR))
                    << c.tile << " at " << x << "," << y;
                (pixel == MAP_GREY ? grey : red) += inside ? 1 : 0;
            }
        }
        EXPECT_GT(red, 0) << c.tile;
        // Along a row each of the two line directions takes one pixel in six, so at most a third
        // of the interior is red.
        EXPECT_GT(grey, red) << c.tile;
    }
}

// At 144 DPI the map is 1.5 times as large: a client pixel maps back to the
// tile whose scaled cell holds it, with no pixel of one cell read as another's.
TEST(ScaledCells, EveryClientPixelNamesTheTileDrawnThere) {
    constexpr int32_t DPI = 144;
    EXPECT_EQ(ScaleToDpi(MAP_WIDTH, DPI), 1536);
    EXPECT_EQ(ScaleToDpi(MAP_HEIGHT, DPI), 768);
    EXPECT_EQ(LineWidthAtDpi(96), 1);
    EXPECT_EQ(LineWidthAtDpi(120), 1);
    EXPECT_EQ(LineWidthAtDpi(DPI), 2);
    EXPECT_EQ(LineWidthAtDpi(192), 2);
    const struct {
        int32_t tile;
        MapRect interior;
    } cases[] = {
        {0, {2, 2, 128, 24}},        // cell 0..85 x 0..16
        {1, {130, 2, 255, 24}},      // 85..170: 127.5 rounds up
        {700, {866, 362, 888, 384}}, // a 16-pixel cell, row 15
    };
    for (const auto& c : cases) {
        const MapRect r = CellInterior(c.tile, DPI);
        EXPECT_EQ(
            (std::array{r.left, r.top, r.right, r.bottom}),
            (std::array{c.interior.left, c.interior.top, c.interior.right, c.interior.bottom}))
            << c.tile;
    }
    for (int32_t row : {0, 8, 16, 31}) {
        // A row is 16 x 1.5 = 24 pixels high here, so 5 pixels down is well inside it and the test
        // is about the x edges.
        const int32_t y = ScaleToDpi(row * ROW_PIXELS, DPI) + 5;
        for (int32_t x = 0; x < ScaleToDpi(MAP_WIDTH, DPI); ++x) {
            // Mapping back must agree with the rounding of the edges: x = 127 has to name tile 0
            // and x = 128 tile 1, since their shared edge 85 scales to 128.
            const int32_t tile = TileFromMapPoint(MapFromDpi(x, DPI), MapFromDpi(y, DPI));
            const MapRect cell = ScaledTileRect(tile, DPI);
            ASSERT_TRUE(x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom)
                << x << "," << y << " tile " << tile;
        }
    }
}

TEST_F(TilePreviewTest, AtAnotherDpiThumbnailsFillTheScaledInterior) {
    constexpr int32_t DPI = 144;
    const std::string red = dir / "red.dds";
    WriteBytes(red, SolidImage(RED_565));
    Fill(*registry, 1, red, true, false);
    RefreshPreviews(*previews, *registry);
    // Made for 96 DPI: the scaled picture takes none of it until remade.
    EXPECT_EQ(RefreshPreviews(*previews, *registry, DPI), (std::vector<int32_t>{1}));

    const int32_t width = ScaleToDpi(MAP_WIDTH, DPI);
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * ScaleToDpi(MAP_HEIGHT, DPI),
                                 MAP_GREY);
    PaintCellPreview(previews->cells[1], 1, scaled.data(), DPI);
    const MapRect cell = ScaledTileRect(1, DPI);
    for (int32_t y = cell.top; y < cell.bottom; ++y) {
        for (int32_t x = cell.left - 1; x <= cell.right; ++x) {
            // The grid line is 2 pixels wide at 144 DPI, so red starts two pixels in from the left
            // and top.
            const bool inside = x >= cell.left + 2 && x < cell.right && y >= cell.top + 2;
            ASSERT_EQ(scaled[static_cast<size_t>(y) * width + x], inside ? 0xFF0000u : MAP_GREY)
                << x << "," << y;
        }
    }
    // The 96-DPI map is left alone by a preview made for 144.
    PaintAll();
    EXPECT_EQ(At(CellInterior(1).left, 1), MAP_GREY);
}

} // namespace
