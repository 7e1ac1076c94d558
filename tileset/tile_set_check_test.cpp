// What the command-line tests cannot see of CheckTileSet: the progress it
// reports, and that it never waits on a FIFO where the description should be.
#include "tileset/tile_set_check.h"

#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using namespace tileset_test;

// Absent tiles must count towards progress too: one tile is present, yet a call is expected for
// each of the TILE_COUNT entries.
TEST(CheckTileSet, ReportsEveryEntryOnceInOrder) {
    const TempDir dir;
    const std::string description = dir / "Set_tile.bin";
    // Tile 0 names chunk 0, and its flags match the one image in the texture.
    WriteBytes(description, MakeDescription({{0, {0, HAS_GE_BLOCK}}}));
    WriteBytes(dir / "Set_tile.tex", GeImage(1));

    std::vector<std::pair<int64_t, int64_t>> calls;
    const TileSetCheck check =
        CheckTileSet(description, dir / "Set_tile.tex",
                     [&](int64_t done, int64_t total) { calls.emplace_back(done, total); });
    EXPECT_TRUE(check.read);
    EXPECT_EQ(check.tilesPresent, 1);
    // Asserted rather than expected: with a wrong number of calls, the comparisons below would
    // only repeat the failure.
    ASSERT_EQ(calls.size(), static_cast<size_t>(TILE_COUNT));
    for (size_t i = 0; i < calls.size(); ++i) {
        // The count is of entries done, so it runs from 1 to TILE_COUNT, not from 0.
        EXPECT_EQ(calls[i], std::make_pair(static_cast<int64_t>(i + 1), int64_t{TILE_COUNT}));
    }
}

// The commands that read a set's tiles take a description of exactly 11648
// bytes; a texture file given instead is called one.
TEST(DescriptionLengthProblem, NamesWhatTheFileLooksLike) {
    // The lengths sit on the boundaries: exact, empty, one byte, one byte over, whole images, and
    // one byte past an image. 0 must be called too short although it is a multiple of the image
    // size.
    const std::pair<int64_t, std::string> cases[] = {
        {11648, ""},
        {0, "P is too short for a tile description file (0 bytes; one holds 11648)"},
        {1, "P is too short for a tile description file (1 byte; one holds 11648)"},
        {11649, "P is 11649 bytes long, not a tile description file (11648 bytes)"},
        {32896, "P is 32896 bytes long, the length of 1 tile image, like a texture file, not a "
                "description file (11648 bytes)"},
        {int64_t{32896} * 1456, "P is 47896576 bytes long, the length of 1456 tile images, like a "
                                "texture file, not a description file (11648 bytes)"},
        {32897, "P is 32897 bytes long, not a tile description file (11648 bytes)"},
    };
    for (const auto& [length, problem] : cases) {
        EXPECT_EQ(DescriptionLengthProblem("P", length), problem) << length;
    }
}

#ifndef _WIN32
// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a plain
// open would hang the test instead of failing it.
TEST(CheckTileSet, AFifoIsNoDescriptionFile) {
    const TempDir dir;
    const std::string fifo = dir / "Fifo_tile.bin";
    // Without the FIFO the path would be missing and the error texts below would differ.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No texture file is created, because the check ends at the description.
    const TileSetCheck check = CheckTileSet(fifo, dir / "Fifo_tile.tex");
    EXPECT_FALSE(check.read);
    EXPECT_EQ(check.error, fifo + " is not a regular file");
    // ReadTileSetInfo has to refuse the FIFO with the same words as CheckTileSet.
    TileSetInfo info;
    std::string error;
    EXPECT_FALSE(ReadTileSetInfo(fifo, dir / "Fifo_tile.tex", info, error));
    EXPECT_EQ(error, fifo + " is not a regular file");
}
#endif

} // namespace
