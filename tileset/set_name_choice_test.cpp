#include "tileset/set_name_choice.h"

#include <gtest/gtest.h>

namespace {

// What the user typed (the dialog may have added ".bin" to a name without an
// extension) and the set's files that follow.
TEST(SetNameChoice, ANameTypedWithoutTheSetsSuffixGetsIt) {
    struct Case {
        const char* chosen;
        const char* base;
    };
    const Case cases[] = {
        {"/d/Q_tile.bin", "/d/Q_tile."},
        {"/d/Q_TILE.BIN", "/d/Q_TILE."},
        {"/d/Q", "/d/Q_tile."},
        {"/d/Q_tile", "/d/Q_tile."},
        {"/d/Q.bin", "/d/Q_tile."}, // "Q" with the dialog's default extension
        {"/d/Q_tile.Bin", "/d/Q_tile."},
        {"/d/Moon.set", "/d/Moon."}, // another extension, typed on purpose
        {"/d/Blue Marble.v2_tile.bin", "/d/Blue Marble.v2_tile."},
        {"/d.x/Q", "/d.x/Q_tile."}, // a dot in a folder's name is no extension
        {"/d/tile", "/d/tile_tile."},
        {"/d/Земля", "/d/Земля_tile."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(SetBasePathForChosenName(c.chosen), c.base);
    }
}

} // namespace
