// velmora-tiles blend through the real program: what it says about the tiles
// it blended and those it left, and the refusals and failures that leave no
// file.
#include "cli/cli_test_support.h"
#include "planet/repair_test_support.h"
#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"
#include "tileset/tile_image.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using repair_test::Base;
using repair_test::BlockTile;
using repair_test::Bytes;
using repair_test::WritePlanted;
using tileset_test::FolderNames;
using tileset_test::ReadBytes;
using tileset_test::TempDir;

// Both lists are in sorted order because the tests compare them whole with a folder listing, so a
// leftover file of any other name fails the comparison too.
const std::vector<std::string> INPUTS = {"In_tile.bin", "In_tile.tex"};
const std::vector<std::string> BLENDED = {"In_tile.bin", "In_tile.tex", "Out_tile.bin",
                                          "Out_tile.tex"};

// The base set with the tiles given made 25 levels darker.
std::string WriteDarkened(const TempDir& dir, const std::vector<int32_t>& tiles) {
    // An empty list plants no faults, so the set starts out as the base set and only the tiles
    // darkened below differ from it.
    const std::string in = WritePlanted(dir, {});
    for (int32_t tile : tiles) {
        std::vector<uint32_t> pixels(65536);
        // The pixels come from the base set in memory, not from the files just written. A tile's
        // number is not its place in the texture, so chunks translates one into the other.
        DecodeTileImage(repair_test::ImageAt(Base().texture, Base().chunks[tile]).data(),
                        pixels.data());
        for (uint32_t& p : pixels) {
            // Pixels with zero alpha are put back as they were, so the transparent parts of a tile
            // stay transparent. The others come out fully opaque.
            if (p >> 24 != 0) {
                uint32_t darker = 0xFF000000;
                for (int shift : {16, 8, 0}) {
                    // The subtraction is done on signed values so that a dark channel stops at 0
                    // instead of wrapping round. For example 0xFF80600A becomes 0xFF674700: 128
                    // gives 103, 96 gives 71, and 10 would give -15 and is held at 0.
                    const int32_t v = std::max(0, static_cast<int32_t>((p >> shift) & 0xFF) - 25);
                    darker |= static_cast<uint32_t>(v) << shift;
                }
                p = darker;
            }
        }
        Bytes image(TILE_IMAGE_BYTES);
        EncodeTileImage(pixels.data(), image.data());
        repair_test::PutTile(dir, tile, image);
    }
    return in;
}

} // namespace

// What blend says: the tiles and regions it blended (singular and plural),
// the tiles --tiles names that the set does not hold; the new set verifies.
TEST(Blend, SaysWhatItBlended) {
    struct Case {
        std::vector<int32_t> darkened;
        std::string tiles;
        std::string said; // before " into OUT"
        std::string err;
    };
    // BlockTile takes a column and then a row. In the second case columns 1 and 2 of row 1 lie
    // side by side and count as one region, while column 5 of row 2 touches neither and makes the
    // second, hence 3 tiles in 2 regions.
    const Case cases[] = {
        {{BlockTile(3, 1)},
         "20,760-762",
         "blended 1 tile in 1 region",
         "velmora-tiles: note: --tiles names tiles 0020, 0760, 0761 and 0762, which the set does "
         "not hold\n"},
        {{BlockTile(1, 1), BlockTile(2, 1), BlockTile(5, 2)},
         "",
         "blended 3 tiles in 2 regions",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir dir;
        const std::string in = WriteDarkened(dir, c.darkened);
        std::string list = c.tiles;
        for (int32_t tile : c.darkened) {
            // The darkened tiles are added to whatever the case lists already. The first case
            // grows from "20,760-762" by a comma and a number; the second starts empty, so its
            // first number gets no comma.
            list += (list.empty() ? "" : ",") + std::to_string(tile);
        }
        const std::string out = dir / "Out_tile.bin";
        // The note on tiles the set does not hold is expected on the error stream even with
        // --quiet.
        const ToolRun run = RunTool({"blend", in, out, "--tiles", list, "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.said + " into " + out + "\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(FolderNames(dir.path()), BLENDED);
        EXPECT_EQ(RunTool({"verify", out}).exitCode, 0);
    }
}

// Nothing to blend: nothing is written, and the program still succeeds; a
// choice that leaves nothing to take colours from fails.
TEST(Blend, WritesNothingWhenThereIsNothingToBlend) {
    std::string everyTile;
    for (int32_t r = 0; r < repair_test::BLOCK_ROWS; ++r) {
        // One range for each row of the block, joined by commas. This relies on a row's tiles
        // having consecutive numbers: a number the set lacks would add a note to the error stream
        // and break the exact comparison below.
        everyTile += (r > 0 ? "," : "") + std::to_string(BlockTile(0, r)) + "-" +
                     std::to_string(BlockTile(repair_test::BLOCK_COLUMNS - 1, r));
    }
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        // The expected texts are functions because they contain the path of the input set, which
        // is known only once the case has its temporary folder.
        std::function<std::string(const std::string&)> out;
        std::function<std::string(const std::string&)> err;
    };
    // Without --tiles the program looks for the tiles that differ in colour itself, and the
    // undamaged set gives it none. The first two cases succeed and report on standard output; the
    // last exits with 1 and reports on the error stream only.
    const std::vector<Case> cases = {
        {"no colour finding",
         {},
         0,
         [](const std::string& in) {
             return "nothing to blend in " + in +
                    ": no tile differs in colour from its neighbours; nothing was written\n";
         },
         [](const std::string&) { return std::string(); }},
        {"only empty slots",
         {"--tiles", "0-3"},
         0,
         [](const std::string& in) {
             return "nothing to blend in " + in +
                    ": the set holds none of the tiles listed; nothing was written\n";
         },
         [](const std::string&) {
             return std::string("velmora-tiles: note: --tiles names tiles 0000, 0001, 0002 and "
                                "0003, which the set does not hold\n");
         }},
        {"every tile of the set",
         {"--tiles", everyTile},
         1,
         [](const std::string&) { return std::string(); },
         [](const std::string& in) {
             return "velmora-tiles: nothing to blend against in " + in +
                    ": every tile of the set is to be blended, so none is left to take colours "
                    "from; nothing was written\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = WritePlanted(dir, {});
        std::vector<std::string> args = {"blend", in, dir / "Out_tile.bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out(in));
        EXPECT_EQ(run.err, c.err(in));
        EXPECT_EQ(FolderNames(dir.path()), INPUTS);
    }
}

// Refusals and failures say why, with the exit codes of the other writing
// commands, and leave the folder as it was.
TEST(Blend, RefusesAndFailsWithoutLeavingFiles) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const TempDir&)> args; // may prepare the folder
        int exitCode;
        std::function<std::string(const TempDir&)> err;
        std::vector<std::string> made; // files the case itself made
    };
    const auto tiles = std::to_string(BlockTile(3, 1));
    // A refusal over the files themselves exits with 1 and prints one line. A mistake in the
    // command line exits with 2 and prints the usage text after the message.
    const std::vector<Case> cases = {
        {"onto itself, spelt otherwise and forced",
         [&](const TempDir& d) {
             // The folder has to exist for a path through "sub/.." to resolve on POSIX systems.
             // The output then names the input file under a different spelling, which comparing
             // the two strings would miss.
             std::filesystem::create_directory(d.path() / "sub");
             return std::vector<std::string>{"blend",   d / "In_tile.bin", d / "sub/../In_tile.bin",
                                             "--force", "--tiles",         tiles};
         },
         1,
         [](const TempDir& d) {
             return "velmora-tiles: will not write the blended set over the set it blends: " +
                    (d / "sub/../In_tile.bin") + "\n";
         },
         {"sub"}},
        {"onto an existing set",
         [&](const TempDir& d) {
             // Only the texture half of the old set exists, so the refusal must come from checking
             // both output files, not just the description named on the command line.
             tileset_test::WriteBytes(d / "Old_tile.tex", {1, 2, 3});
             return std::vector<std::string>{"blend", d / "In_tile.bin", d / "Old_tile.bin",
                                             "--tiles", tiles};
         },
         1,
         [](const TempDir& d) {
             return "velmora-tiles: " + (d / "Old_tile.tex") +
                    " exists already; --force replaces it\n";
         },
         {"Old_tile.tex"}},
        {"a malformed list",
         [](const TempDir& d) {
             return std::vector<std::string>{"blend", d / "In_tile.bin", d / "Out_tile.bin",
                                             "--tiles", "12-5"};
         },
         2,
         [](const TempDir&) {
             return "velmora-tiles: blend: --tiles 12-5: the range 12-5 runs backwards\n" +
                    UsageText();
         },
         {}},
        {"a list given twice",
         [&](const TempDir& d) {
             // The two spellings, "--tiles LIST" and "--tiles=LIST", count as the same option.
             return std::vector<std::string>{
                 "blend", d / "In_tile.bin", d / "Out_tile.bin", "--tiles", tiles, "--tiles=1"};
         },
         2,
         [](const TempDir&) {
             return "velmora-tiles: blend: option --tiles given twice\n" + UsageText();
         },
         {}},
        {"not a description file",
         [&](const TempDir& d) {
             return std::vector<std::string>{"blend", d / "In_tile.bin", d / "Out_tile.tex",
                                             "--tiles", tiles};
         },
         2,
         [](const TempDir& d) {
             return "velmora-tiles: blend: " + (d / "Out_tile.tex") + " does not end in .bin\n" +
                    UsageText();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The set has a darkened tile, so there is real work to do and a refusal cannot be
        // mistaken for having nothing to blend.
        WriteDarkened(dir, {BlockTile(3, 1)});
        const Bytes texture = ReadBytes(dir / "In_tile.tex");
        // The case's args function runs here, after the set is written and before the program
        // starts, so the files it prepares are in place for the run.
        const ToolRun run = RunTool(c.args(dir));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err(dir));
        EXPECT_EQ(run.out, "");
        std::vector<std::string> files = INPUTS;
        files.insert(files.end(), c.made.begin(), c.made.end());
        // The case's own files are appended at the end, so the list is sorted again to match the
        // order of the folder listing.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FolderNames(dir.path()), files);
        EXPECT_TRUE(ReadBytes(dir / "In_tile.tex") == texture);
    }

    // A texture file cut short fails the blend, as it fails repair.
    TempDir dir;
    const std::string in = WriteDarkened(dir, {BlockTile(3, 1)});
    Bytes texture = ReadBytes(dir / "In_tile.tex");
    // Half an image is cut off, so the last image in the file is present but incomplete.
    texture.resize(texture.size() - TILE_IMAGE_BYTES / 2);
    tileset_test::WriteBytes(dir / "In_tile.tex", texture);
    const ToolRun run = RunTool({"blend", in, dir / "Out_tile.bin", "--tiles", tiles});
    EXPECT_EQ(run.exitCode, 1);
    // Only the start of the message is compared, which leaves open the number of the tile whose
    // image was cut.
    EXPECT_TRUE(run.err.starts_with("velmora-tiles: " + (dir / "In_tile.tex") +
                                    " ends before the end of tile "))
        << run.err;
    EXPECT_EQ(FolderNames(dir.path()), INPUTS);
}
