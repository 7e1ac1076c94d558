// The map view in the real window: painted pixels, the status line after mouse
// moves, and the tile menu with its commands.
#include "app/window_test_support.h"

#include "tileset/tileset_test_support.h"

#include <string>
#include <vector>

namespace {

using namespace window_test;

// Tiles of row 12 (16 x 16 cells, not on the map's edge), so each cell's left
// column and top row carry a grid line.
constexpr int32_t TILE_A = 500;
// One tile lies between the two, so they share no grid line and the hover frame of one can't touch
// the cell of the other.
constexpr int32_t TILE_B = 502;

// Fills a slot with a file name that is never read: painting and the menu look
// only at the slot's state.
void Load(int32_t tile, bool active, bool test = false) {
    // This writes straight into the registry and neither repaints nor rebuilds the status line, so
    // a test sees the change at its next Paint or at a mouse move onto another tile.
    tileset_test::Fill(Registry, tile, "C:\\tiles\\tile.dds", active, test);
}

// The rectangle is in map pixels, which equal client pixels at 1x and 96 DPI, so the result can go
// straight to MouseMove or Click. In a 16-pixel cell the midpoint is left + 8, well inside both
// the state outline and the hover frame.
POINT Centre(int32_t tile) {
    const MapRect r = TileMapRect(tile);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The match is exact and covers the map's own 1024 x 512 pixels; whatever is painted beside or
// below the map in an enlarged window is not counted.
int CountPixels(const Picture& picture, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        for (int x = 0; x < MAP_WIDTH; ++x) {
            count += picture.At(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// "text id grayed|..." for readable failures.
std::string Describe(const std::vector<MenuItemSeen>& items) {
    std::string text;
    for (const MenuItemSeen& item : items) {
        // An item with no text and id 0 comes out as " 0 grayed|", which is the piece before View
        // in the expected lists.
        text += item.text + " " + std::to_string(item.id) + (item.grayed ? " grayed" : "") + "|";
    }
    return text;
}

class MapViewTest : public MainWindowFixture {
  protected:
    // Room right of and below the map inside the client area.
    void Enlarge() {
        // The size is that of the whole window, borders and menu bar included, and has to leave
        // client pixels beyond column 1024 and row 512. SWP_NOMOVE makes the two zeros before it
        // ignored.
        SetWindowPos(window, nullptr, 0, 0, 1200, 800, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
    }
};

TEST_F(MapViewTest, FirstPaintShowsTheBlankMapWithFrameAndGrid) {
    struct Case {
        int x, y;
        COLORREF colour;
    };
    // Grid lines win over the black border where they meet. The top row has 12 tiles of 1024 / 12
    // = 85.33 pixels, so in row 0 column 84 is still border and column 85 is grid, and the seventh
    // tile starts at 6 * 85.33 = 512. Rows are 16 pixels high, so row 16 is grid from column 0 to
    // 1023.
    const Case cases[] = {
        {500, 8, WHITE}, {0, 8, BLACK},    {1023, 8, BLACK}, {0, 0, BLACK},  {84, 0, BLACK},
        {0, 16, GRID},   {1023, 16, GRID}, {85, 0, GRID},    {512, 8, GRID}, {500, 511, BLACK},
    };
    const Picture picture = Paint();
    for (const Case& c : cases) {
        EXPECT_EQ(picture.At(c.x, c.y), c.colour) << "(" << c.x << ", " << c.y << ")";
    }
    EXPECT_EQ(CountPixels(picture, HOVER), 0);
}

// The ring lies inside the cell: columns left+1..right-1, rows top+1..bottom-1.
TEST_F(MapViewTest, LoadedTilesAreOutlinedInTheColourOfTheirState) {
    struct Case {
        const char* what;
        int32_t tile;
        bool loaded, active, test;
        COLORREF ring;
    };
    // Active takes precedence over the test flag, and a test flag on an empty slot draws nothing.
    // The tiles are two apart, so that each ring stands beside a cell without one.
    const Case cases[] = {
        {"active", 500, true, true, false, GREEN},
        {"test only", 502, true, false, true, CYAN},
        {"neither", 504, true, false, false, RED},
        {"active and test", 506, true, true, true, GREEN},
        {"empty slot with its test flag", 508, false, false, true, WHITE},
        {"empty slot", 510, false, false, false, WHITE},
    };
    for (const Case& c : cases) {
        if (c.loaded) {
            Load(c.tile, c.active, c.test);
        } else {
            // The flag is set directly because Load would also give the slot a file name and so
            // make it count as loaded.
            Registry.slots[c.tile].test = c.test;
        }
    }
    const Picture picture = Paint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MapRect r = TileMapRect(c.tile);
        const int midX = (r.left + r.right) / 2;
        const int midY = (r.top + r.bottom) / 2;
        EXPECT_EQ(picture.At(r.left + 1, midY), c.ring);
        EXPECT_EQ(picture.At(r.right - 1, midY), c.ring);
        EXPECT_EQ(picture.At(midX, r.top + 1), c.ring);
        EXPECT_EQ(picture.At(midX, r.bottom - 1), c.ring);
        // The left and top lines belong to the cell itself, while r.right and r.bottom are already
        // the lines of the next cells. Together with the white pixels at left + 2 and top + 2 this
        // pins the ring to a thickness of one pixel.
        EXPECT_EQ(picture.At(r.left, midY), GRID);
        EXPECT_EQ(picture.At(midX, r.top), GRID);
        EXPECT_EQ(picture.At(r.right, midY), GRID);
        EXPECT_EQ(picture.At(midX, r.bottom), GRID);
        EXPECT_EQ(picture.At(r.left + 2, midY), WHITE);
        EXPECT_EQ(picture.At(midX, r.top + 2), WHITE);
    }
}

// The 3-pixel frame is centred on the ring's outline: one pixel either side
// of it is framed, two pixels away is not.
TEST_F(MapViewTest, TileUnderTheMouseIsFramedWhetherLoadedOrNot) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "empty");
        ResetRegistry(Registry);
        if (loaded) {
            Load(TILE_A, true);
        }
        // On the second pass the mouse still rests on TILE_A from the first, and a move within the
        // current tile changes nothing. Going by way of TILE_B makes each pass enter TILE_A anew
        // and also shows that the tile left behind loses its frame.
        MouseMove(Centre(TILE_B).x, Centre(TILE_B).y);
        MouseMove(Centre(TILE_A).x, Centre(TILE_A).y);
        ASSERT_EQ(CurrentTile, TILE_A);
        const Picture picture = Paint();
        const MapRect r = TileMapRect(TILE_A);
        const int midX = (r.left + r.right) / 2;
        const int midY = (r.top + r.bottom) / 2;
        // The frame covers columns left to left + 2 and right - 2 to right, so it hides the cell's
        // grid lines, the state ring and the first line of the next cell.
        for (const int d : {-1, 0, 1}) {
            EXPECT_EQ(picture.At(r.left + 1 + d, midY), HOVER) << d;
            EXPECT_EQ(picture.At(r.right - 1 + d, midY), HOVER) << d;
            EXPECT_EQ(picture.At(midX, r.top + 1 + d), HOVER) << d;
            EXPECT_EQ(picture.At(midX, r.bottom - 1 + d), HOVER) << d;
        }
        for (const int d : {-2, 2}) {
            EXPECT_NE(picture.At(r.left + 1 + d, midY), HOVER) << d;
            EXPECT_NE(picture.At(r.right - 1 + d, midY), HOVER) << d;
            EXPECT_NE(picture.At(midX, r.top + 1 + d), HOVER) << d;
            EXPECT_NE(picture.At(midX, r.bottom - 1 + d), HOVER) << d;
        }
        EXPECT_EQ(picture.At(midX, midY), WHITE);
        // Only this one tile is framed.
        const MapRect b = TileMapRect(TILE_B);
        EXPECT_NE(picture.At(b.left + 1, (b.top + b.bottom) / 2), HOVER);
    }
}

TEST_F(MapViewTest, MovingOffTheMapRemovesTheFrameAndNamesNoTile) {
    struct Case {
        const char* what;
        int x, y;
    };
    // Map columns run from 0 to 1023, so 1024 is the nearest column that must name no tile.
    const Case cases[] = {
        {"right of the map", 1030, 100},
        {"first column past the map", 1024, 100},
        {"below the map", 100, 600},
    };
    Enlarge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MouseMove(Centre(TILE_A).x, Centre(TILE_A).y);
        // Without a frame to begin with, the count of zero after the move would prove nothing.
        ASSERT_GT(CountPixels(Paint(), HOVER), 0);
        MouseMove(c.x, c.y);
        EXPECT_EQ(CurrentTile, NO_TILE);
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 0  |  Active: 0");
        EXPECT_EQ(CountPixels(Paint(), HOVER), 0);
    }
}

TEST_F(MapViewTest, StatusLineNamesTheTileUnderTheMouseWithTheCounts) {
    struct Case {
        const char* what;
        int loaded, active; // tiles 1400.. loaded, the first `active` of them active
        int x, y;
        const char* text;
        bool saveGrayed;
    };
    // The Save item is grayed just where no tile is active, however many are loaded. The point for
    // tile 1000 tests the cell's corner: its row has 56 tiles, so the western edge is at 23 * 1024
    // / 56 = 420.57, in column 420, and the northern edge at (90 + 39.375) * 512 / 180 = 368. Both
    // lines must count as part of the tile.
    const Case cases[] = {
        {"northern tile", 1, 0, 640, 8,
         "Tile 0007  |  Extents: 210.000\xB0 < longitude < 240.000\xB0, 84.375\xB0 < latitude "
         "< 90.000\xB0  |  Loaded: 1  |  Active: 0",
         true},
        {"southern tile", 2, 1, 1000, 505,
         "Tile 0728  |  Extents: 330.000\xB0 < longitude < 360.000\xB0, -90.000\xB0 < latitude "
         "< -84.375\xB0  |  Loaded: 2  |  Active: 1",
         false},
        {"tile 1000", 3, 3, 420, 368,
         "Tile 1000  |  Extents: 147.857\xB0 < longitude < 154.286\xB0, -45.000\xB0 < latitude "
         "< -39.375\xB0  |  Loaded: 3  |  Active: 3",
         false},
        {"no tile", 1, 1, 1024, 8, "Tile NONE  |  Loaded: 1  |  Active: 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        for (int i = 0; i < c.loaded; ++i) {
            Load(1400 + i, i < c.active);
        }
        // The status line is rebuilt when the current tile changes, not when the registry does.
        // Without this step the last case could go from no tile to no tile and leave an old text
        // standing.
        MouseMove(Centre(TILE_A).x, Centre(TILE_A).y); // another tile first
        MouseMove(c.x, c.y);
        EXPECT_EQ(StatusText(), c.text);
        EXPECT_EQ(SaveItemGrayed(), c.saveGrayed);
    }
}

TEST_F(MapViewTest, MovingWithinOneTileNeitherRebuildsTheStatusNorRepaints) {
    MouseMove(640, 8); // tile 7
    // The planted text stays for as long as nobody rebuilds the status line. Clearing the update
    // region next does the same for painting: a later update rectangle can only come from the
    // moves that follow.
    SetWindowTextA(StatusBar, "x");
    ValidateRect(window, nullptr);
    // Tile 7 spans 7 * 85.33 = 597.33 to 8 * 85.33 = 682.67, so column 680 is still inside it and
    // 690 is in tile 8.
    MouseMove(680, 14); // still tile 7
    EXPECT_EQ(StatusText(), "x");
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));

    MouseMove(690, 8); // tile 8
    EXPECT_EQ(StatusText().substr(0, 11), "Tile 0008  ");
    EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE));
}

TEST_F(MapViewTest, TileMenuItemsFollowTheSlotAndOpenAtTheClickPoint) {
    struct Case {
        const char* what;
        bool loaded, active;
        const char* items;
    };
    const Case cases[] = {
        {"empty", false, false,
         "Load ... 40008|Test ... 40020|Delete 40009 grayed|Activate 40011 grayed|"
         "Export ... 40010 grayed|Blend into neighbours 40029 grayed| 0 grayed|"
         "View ... 40023 grayed|"},
        {"loaded, inactive", true, false,
         "Load ... 40008|Test ... 40020|Delete 40009|Activate 40011|Export ... 40010|"
         "Blend into neighbours 40029| 0 grayed|View ... 40023|"},
        {"loaded, active", true, true,
         "Load ... 40008|Test ... 40020|Delete 40009|Deactivate 40011|Export ... 40010|"
         "Blend into neighbours 40029| 0 grayed|View ... 40023|"},
    };
    const MapRect r = TileMapRect(TILE_A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        if (c.loaded) {
            Load(TILE_A, c.active);
        }
        // A command is chosen because a menu dismissed without one would clear PopupArmed, and the
        // click of the next case would then only arm it again. The choice and the dialog's answer
        // must be queued before the click, which runs the menu.
        TheScript.menuChoices.push_back(IDM_TILE_LOAD);
        TheScript.dialogAnswers.push_back(DialogAnswer{true, ""});
        // The offsets differ from each other and from the cell's centre, so a menu placed at the
        // centre, or with x and y swapped, would fail the comparison below.
        Click(r.left + 3, r.top + 5);
        ASSERT_FALSE(TheScript.menus.empty());
        EXPECT_EQ(Describe(TheScript.menus.back()), c.items);
        POINT screen{r.left + 3, r.top + 5};
        ClientToScreen(window, &screen);
        EXPECT_EQ(TheScript.menuPoints.back().x, screen.x);
        EXPECT_EQ(TheScript.menuPoints.back().y, screen.y);
    }
    // The menu bar lies above the client area, so the two points differ.
    EXPECT_NE(TheScript.menuPoints.back().y, r.top + 5);
}

TEST_F(MapViewTest, ClickAfterADismissedMenuOnlyRearms) {
    const POINT a = Centre(TILE_A);
    const POINT b = Centre(TILE_B);
    // A choice of 0 stands for a menu dismissed without a command. Two are queued for three
    // clicks, as the middle click opens no menu.
    TheScript.menuChoices = {0, 0};
    Click(a.x, a.y);
    EXPECT_EQ(TheScript.menus.size(), 1u);
    EXPECT_FALSE(PopupArmed);

    // Still sets the tile under the mouse and refreshes the status line.
    SetWindowTextA(StatusBar, "x");
    // The handler sets the current tile before it looks at PopupArmed and rebuilds the status line
    // after it, so both happen on a click that merely arms the menu.
    Click(b.x, b.y);
    EXPECT_EQ(TheScript.menus.size(), 1u);
    EXPECT_TRUE(PopupArmed);
    EXPECT_EQ(CurrentTile, TILE_B);
    EXPECT_EQ(StatusText().substr(0, 11), "Tile 0502  ");

    Click(b.x, b.y);
    EXPECT_EQ(TheScript.menus.size(), 2u);
    EXPECT_TRUE(TheScript.helps.empty());
}

TEST_F(MapViewTest, ClickOffTheMapOpensNothingButRefreshesTheStatus) {
    Enlarge();
    MouseMove(Centre(TILE_A).x, Centre(TILE_A).y);
    SetWindowTextA(StatusBar, "x");
    // With no valid tile the handler stops before opening a menu, so nothing is dismissed and
    // PopupArmed stays set. That is why the click on TILE_A at the end opens its menu at once,
    // without a click to arm it first.
    Click(1030, 100);
    EXPECT_TRUE(TheScript.menus.empty());
    EXPECT_TRUE(PopupArmed);
    EXPECT_EQ(CurrentTile, NO_TILE);
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 0  |  Active: 0");

    Click(Centre(TILE_A).x, Centre(TILE_A).y);
    EXPECT_EQ(TheScript.menus.size(), 1u);
}

} // namespace
