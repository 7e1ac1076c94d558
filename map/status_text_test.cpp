/*
 * Pins the exact bytes of FormatStatusText. A table fixes the text for chosen tiles and for no
 * tile, and a sweep over tiles 0 to 1455 bounds the length and rules out a negative zero. Texts
 * are compared as single-byte strings, so a changed space or a degree sign in another encoding
 * fails the table test.
 */
#include "map/status_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The degree sign of code page 1252.
#define DEG "\xB0"

struct StatusCase {
    int32_t tile;
    int32_t loaded;
    int32_t active;
    const char* text;
};

const StatusCase StatusCases[] = {
    {-1, 0, 0, "Tile NONE  |  Loaded: 0  |  Active: 0"},
    {-1, 1456, 7, "Tile NONE  |  Loaded: 1456  |  Active: 7"},
    {0, 12, 3,
     "Tile 0000  |  Extents: 0.000" DEG " < longitude < 30.000" DEG ", 84.375" DEG
     " < latitude < 90.000" DEG "  |  Loaded: 12  |  Active: 3"},
    {7, 1, 0,
     "Tile 0007  |  Extents: 210.000" DEG " < longitude < 240.000" DEG ", 84.375" DEG
     " < latitude < 90.000" DEG "  |  Loaded: 1  |  Active: 0"},
    // The equator is latitude 0 on both sides: never "-0.000".
    {727, 0, 0,
     "Tile 0727  |  Extents: 354.375" DEG " < longitude < 360.000" DEG ", 0.000" DEG
     " < latitude < 5.625" DEG "  |  Loaded: 0  |  Active: 0"},
    {1392, 2, 1,
     "Tile 1392  |  Extents: 354.375" DEG " < longitude < 360.000" DEG ", -5.625" DEG
     " < latitude < 0.000" DEG "  |  Loaded: 2  |  Active: 1"},
    {1455, 2, 1,
     "Tile 1455  |  Extents: 0.000" DEG " < longitude < 5.625" DEG ", -5.625" DEG
     " < latitude < 0.000" DEG "  |  Loaded: 2  |  Active: 1"},
    // Southern tiles: minimum latitude first.
    {728, 5, 5,
     "Tile 0728  |  Extents: 330.000" DEG " < longitude < 360.000" DEG ", -90.000" DEG
     " < latitude < -84.375" DEG "  |  Loaded: 5  |  Active: 5"},
    // Three decimals, rounded: 147.857142... and 154.285714...
    {1000, 1456, 1456,
     "Tile 1000  |  Extents: 147.857" DEG " < longitude < 154.286" DEG ", -45.000" DEG
     " < latitude < -39.375" DEG "  |  Loaded: 1456  |  Active: 1456"},
};

TEST(StatusText, ExactBytesOfBothFormats) {
    for (const StatusCase& c : StatusCases) {
        // Puts the tile number into a failure's message, since the loop reports each case from the
        // same line.
        SCOPED_TRACE(c.tile);
        EXPECT_EQ(FormatStatusText(c.tile, c.loaded, c.active), std::string(c.text));
    }
}

TEST(StatusText, LongestTextHas120Characters) {
    // Each of the four degree signs counts as one byte here; as two-byte UTF-8 the same text would
    // have 124.
    EXPECT_EQ(FormatStatusText(1000, 1456, 1456).size(), 120u);
    // No tile's text is longer with full counts.
    size_t longest = 0;
    for (int32_t tile = 0; tile < 1456; ++tile) {
        const std::string text = FormatStatusText(tile, 1456, 1456);
        longest = std::max(longest, text.size());
        // The minus must stand directly before the zero, so the pole's "-90.000" does not match.
        // ASSERT ends the sweep at the first bad tile.
        ASSERT_EQ(text.find("-0.000"), std::string::npos) << text;
    }
    EXPECT_EQ(longest, 120u);
}

} // namespace
