/*
 * Checks how typed tile, longitude and latitude texts turn into a tile number, or into the box at
 * fault and its note. Two tables drive ReadGoToPlace, one with texts it accepts and one with texts
 * it refuses, and each row is compared on all three fields of the result. A last test skips the
 * text and calls TileAtLonLat directly, using TileExtents as the reference for every tile.
 */
#include "map/go_to_place.h"

#include "grid/tile_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const std::string LONG_BLANK(39999, ' ');
// 40000 characters. ReadDegrees refuses it by the length of its whole part, before any conversion
// to double.
const std::string LONG_NUMBER = "1" + std::string(39999, '0');
// The closing 1 lies beyond the 40 fraction digits that ReadDegrees keeps, so this reads as 0 and
// lands in column 0.
const std::string LONG_FRACTION = "0." + std::string(39997, '0') + "1";

struct GoodCase {
    std::string tile;
    std::string longitude;
    std::string latitude;
    int32_t expected;
};

// South of the equator the numbers fall towards the east: at 180, 0 the row is 90 / 5.625 = 16 and
// the column 180 * 64 / 360 = 32, which gives 1455 - 32 = 1423.
TEST(GoToPlace, GoodTextsGiveTheTileAsTheStatusLineNumbersAndPlacesIt) {
    const GoodCase cases[] = {
        {"7", "", "", 7},
        {" 7 ", "", "", 7},
        {"\t0007", "", "", 7}, // as the status line writes it
        {"0", "", "", 0},
        {"1455", "", "", 1455},
        {LONG_BLANK + "7", "", "", 7},
        {"500", "180", "0", 500}, // the tile number wins
        {"", "180", "0", 1423},   // a border belongs east and south
        {"", "0", "90", 0},
        {"", "30", "90", 1},
        {"", "29.999", "84.376", 0},
        {"", "360", "90", 11}, // the right edge: the last column
        {"", "360.0", "-90", 728},
        {"", "0", "-90", 739},
        {"", " 185.625 ", " -5.625 ", 1358},
        {"", "12,5", "+45", 241}, // a decimal comma reads as a point
        {"", ".5", "-.5", 1455},
        {"", "5.", "-0", 1392 + 63},
        {"", "000359.999", "-89.9", 728},
        {"   ", LONG_FRACTION, "90", 0},
    };
    for (const GoodCase& c : cases) {
        // Clipped to 20 characters, since some texts are 40000 long and would swamp a failure
        // message.
        SCOPED_TRACE("\"" + c.tile.substr(0, 20) + "\" \"" + c.longitude.substr(0, 20) + "\" \"" +
                     c.latitude + "\"");
        const GoToPlace place = ReadGoToPlace(c.tile, c.longitude, c.latitude);
        EXPECT_EQ(place.wrong, GoToBox::None);
        EXPECT_EQ(place.tile, c.expected);
        EXPECT_STREQ(place.note, "");
    }
}

struct BadCase {
    std::string tile;
    std::string longitude;
    std::string latitude;
    GoToBox wrong;
    const char* note;
};

// Spelled out again because the originals are local to go_to_place.cpp; a change of wording there
// has to be made here too.
constexpr const char* NOTHING = "Type a tile number, or a longitude and a latitude.";
constexpr const char* TILE = "Type a tile number from 0 to 1455.";
constexpr const char* LONGITUDE = "Longitude runs from 0 to 360.";
constexpr const char* LATITUDE = "Latitude runs from -90 to 90.";

// The boxes are judged in the order tile, longitude, latitude, and the first fault ends the
// reading. Texts such as "1e1" would be in range as numbers, so they show that the syntax itself
// is refused. The 40000 nines show that the running value is capped at each digit and cannot
// overflow.
TEST(GoToPlace, BadTextsNameTheBoxAtFaultAndWhatItWants) {
    const BadCase cases[] = {
        {"", "", "", GoToBox::Tile, NOTHING},
        {"  ", " ", "\t", GoToBox::Tile, NOTHING},
        {"abc", "", "", GoToBox::Tile, TILE},
        {"1456", "", "", GoToBox::Tile, TILE},
        {"-1", "", "", GoToBox::Tile, TILE},
        {"+7", "", "", GoToBox::Tile, TILE},
        {"12abc", "", "", GoToBox::Tile, TILE},
        {"7.0", "", "", GoToBox::Tile, TILE},
        {"1 2", "", "", GoToBox::Tile, TILE},
        {"1,455", "", "", GoToBox::Tile, TILE},
        {std::string(40000, '9'), "", "", GoToBox::Tile, TILE},
        {"x", "180", "0", GoToBox::Tile, TILE}, // a bad number is not passed over
        {"", "", "45", GoToBox::Longitude, "Type a longitude from 0 to 360."},
        {"", "400", "0", GoToBox::Longitude, LONGITUDE},
        {"", "360.5", "0", GoToBox::Longitude, LONGITUDE},
        {"", "360.0000001", "0", GoToBox::Longitude, LONGITUDE},
        {"", "-1", "0", GoToBox::Longitude, LONGITUDE},
        {"", "1e3", "0", GoToBox::Longitude, LONGITUDE},
        {"", "1e1", "0", GoToBox::Longitude, LONGITUDE},
        {"", "nan", "0", GoToBox::Longitude, LONGITUDE},
        {"", "inf", "0", GoToBox::Longitude, LONGITUDE},
        {"", "0x10", "0", GoToBox::Longitude, LONGITUDE},
        {"", "1.2.3", "0", GoToBox::Longitude, LONGITUDE},
        {"", "1,5.0", "0", GoToBox::Longitude, LONGITUDE},
        {"", "- 5", "0", GoToBox::Longitude, LONGITUDE},
        {"", "-", "0", GoToBox::Longitude, LONGITUDE},
        {"", ".", "0", GoToBox::Longitude, LONGITUDE},
        {"", "12\xC2\xB0", "0", GoToBox::Longitude, LONGITUDE},       // a degree sign
        {"", "\xD9\xA1\xD9\xA2", "0", GoToBox::Longitude, LONGITUDE}, // Arabic-Indic 12
        {"", LONG_NUMBER, "0", GoToBox::Longitude, LONGITUDE},
        {"", "400", "91", GoToBox::Longitude, LONGITUDE}, // the first box at fault
        {"", "10", "", GoToBox::Latitude, "Type a latitude from -90 to 90."},
        {"", "10", "91", GoToBox::Latitude, LATITUDE},
        {"", "10", "-90.5", GoToBox::Latitude, LATITUDE},
        {"", "10", "1e3", GoToBox::Latitude, LATITUDE},
        {"", "10", "nan", GoToBox::Latitude, LATITUDE},
        {"", "10", "-inf", GoToBox::Latitude, LATITUDE},
        {"", "10", "-" + LONG_NUMBER, GoToBox::Latitude, LATITUDE},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE("\"" + c.tile.substr(0, 20) + "\" \"" + c.longitude.substr(0, 20) + "\" \"" +
                     c.latitude.substr(0, 20) + "\"");
        const GoToPlace place = ReadGoToPlace(c.tile, c.longitude, c.latitude);
        EXPECT_EQ(place.wrong, c.wrong);
        // Compares the characters; EXPECT_EQ on two const char* would compare addresses.
        EXPECT_STREQ(place.note, c.note);
        EXPECT_EQ(place.tile, NO_TILE);
    }
}

// The place in the middle of each tile's extents, as the status line gives
// them, is that tile: rows and columns in both halves of the grid.
TEST(GoToPlace, EveryTilesMiddleIsThatTile) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const Extents e = TileExtents(tile);
        // Middles keep clear of the borders, so rounding cannot tip a place into a neighbour. Tile
        // 0 spans 0 to 30 and 84.375 to 90; its middle 15, 87.1875 gives row 0.5 and column 0.5,
        // both cut to 0.
        EXPECT_EQ(TileAtLonLat((e.lonMin + e.lonMax) / 2, (e.latMin + e.latMax) / 2), tile);
    }
    // Every comparison with NaN is false, so the negated range check catches it before the cast to
    // an integer.
    EXPECT_EQ(TileAtLonLat(std::nan(""), 0), NO_TILE);
    // Without the range check, -0.5 / 5.625 would be cut to row 0 and pass for a real tile.
    EXPECT_EQ(TileAtLonLat(0, 90.5), NO_TILE);
}

} // namespace
