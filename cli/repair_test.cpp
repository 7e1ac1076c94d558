// velmora-tiles repair through the real program: what it says about the tiles
// it put right and the seams it left, and the refusals and failures that
// leave no file.
#include "cli/cli_test_support.h"
#include "planet/repair_test_support.h"
#include "tileset/tile_image.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using repair_test::BadSeams;
using repair_test::Base;
using repair_test::BlockTile;
using repair_test::Bytes;
using repair_test::WritePlanted;
using tileset_test::FolderNames;
using tileset_test::ReadBytes;
using tileset_test::TempDir;

// These are the files a planted folder holds before the tool runs, kept in name order because the
// tests compare the whole vector with what FolderNames returns.
const std::vector<std::string> INPUTS = {"In_tile.bin", "In_tile.tex"};

// Starts at the colon because each case puts the set's path before it, and ends its own line so
// that a seam line can follow directly.
const std::string NOTHING_TO_REPAIR =
    ": no tile is turned, mirrored or in another's place; nothing was written\n";

} // namespace

// Turned and exchanged tiles come back as they were: the new set is the
// unplanted one, byte for byte, and verifies clean.
TEST(Repair, PutsTurnedAndExchangedTilesRight) {
    struct Case {
        // A fault with two values turns or mirrors one tile; a third value names the tile it
        // changes places with.
        std::vector<repair_test::Fault> faults;
        std::string said; // before " into OUT"
    };
    // In the first case the 270 degree turn and the mirroring both count as turned, giving 2, and
    // the exchange counts once as a pair, not as two tiles. The second case pins the singular "1
    // tile" beside the plural "0 pairs".
    const Case cases[] = {
        {{{BlockTile(1, 1), TileTurn::Turn270},
          {BlockTile(6, 2), TileTurn::MirrorTB},
          {BlockTile(3, 2), TileTurn::None, BlockTile(5, 1)}},
         "turned 2 tiles, exchanged 1 pair,"},
        {{{BlockTile(3, 1), TileTurn::Transpose}}, "turned 1 tile, exchanged 0 pairs,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir dir;
        const std::string in = WritePlanted(dir, c.faults);
        const std::string out = dir / "Out_tile.bin";
        const ToolRun run = RunTool({"repair", in, out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.said + " into " + out + "\n");
        EXPECT_EQ(run.err, "");
        // Base() is the set before any fault was planted. Comparing inside EXPECT_TRUE means a
        // mismatch prints a false condition, not two whole files of bytes.
        EXPECT_TRUE(ReadBytes(dir / "Out_tile.tex") == Base().texture);
        EXPECT_TRUE(ReadBytes(out) == Base().description);
        // The exact listing also fails if the tool leaves a working file beside the finished pair.
        EXPECT_EQ(FolderNames(dir.path()),
                  (std::vector<std::string>{"In_tile.bin", "In_tile.tex", "Out_tile.bin",
                                            "Out_tile.tex"}));
        EXPECT_EQ(RunTool({"verify", out}).exitCode, 0);
    }
}

// Seams that no turn or exchange explains are counted and left; with nothing
// to put right nothing is written, and the program still succeeds.
TEST(Repair, SaysWhatItLeavesAndWhenThereIsNothingToDo) {
    // A grey tile fits nowhere: every seam of it stays bad.
    const Bytes grey = tileset_test::MakeImage(0x8410, 0x8410, 0);
    TempDir dir;
    const std::string in = WritePlanted(dir, {{BlockTile(2, 2), TileTurn::Turn180}});
    // This has to follow WritePlanted, since it replaces one tile in the set already lying in the
    // folder.
    repair_test::PutTile(dir, BlockTile(5, 1), grey);
    const std::string out = dir / "Out_tile.bin";
    const ToolRun run = RunTool({"repair", in, out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The seams are counted in the written set, so the number the program reports has to agree
    // with its own output.
    const int32_t seams = BadSeams(out);
    // The floor shows that the grey tile really spoils its surroundings, and it keeps the plural
    // "seams" expected below correct, as a count of 1 is worded differently.
    EXPECT_GE(seams, 3);
    EXPECT_EQ(run.out,
              "turned 1 tile, exchanged 0 pairs, into " + out + "\n" + std::to_string(seams) +
                  " seams left as they are: velmora-tiles verify --seams " + out + " lists them\n");

    // The corner tile's last eight columns taken from a tile far away: its
    // east seam alone goes bad, which no turn or exchange mends.
    TempDir oneSeam;
    // With no faults given, this writes the base set unchanged.
    const std::string corner = WritePlanted(oneSeam, {});
    Bytes image = repair_test::ImageAt(Base().texture, Base().chunks[BlockTile(0, 0)]);
    const Bytes far = repair_test::ImageAt(Base().texture, Base().chunks[BlockTile(7, 3)]);
    for (size_t row = 0; row < 64; ++row) {
        // The last two of a row's 64 blocks are replaced, each 8 bytes and four columns wide. Row
        // 0 copies 16 bytes from offset 496 after the header, row 1 from 1008, and row 63 from
        // 32752, ending exactly at 64 * 64 * 8 = 32768.
        const size_t at = TILE_HEADER_BYTES + (row * 64 + 62) * 8;
        std::copy_n(far.begin() + at, 16, image.begin() + at);
    }
    repair_test::PutTile(oneSeam, BlockTile(0, 0), image);

    // A set of one tile has no seam at all.
    TempDir single;
    const std::string one = single / "In_tile.bin";
    const Bytes tile = repair_test::ImageAt(Base().texture, 0);
    // The single entry refers to image 0, which is the only image in the texture file written
    // next, and its block class is worked out from those same bytes.
    tileset_test::WriteBytes(one,
                             tileset_test::MakeDescription(
                                 {{BlockTile(3, 1), TileEntry{0, ClassifyBlocks(tile.data())}}}));
    tileset_test::WriteBytes(single / "In_tile.tex", tile);

    TempDir clean;
    const std::string unplanted = WritePlanted(clean, {});
    struct Case {
        std::string set;
        // Held by reference, so the three folders must outlive the cases; they do, being declared
        // earlier in the same test body.
        const TempDir& dir;
        std::string said;
    };
    // Since nothing is written, the seam line points verify at the input set, where the earlier
    // run pointed it at the output. Sets without bad seams get no such line at all.
    const Case cases[] = {
        {corner, oneSeam,
         "nothing to repair in " + corner + NOTHING_TO_REPAIR +
             "1 seam left as it is: velmora-tiles verify --seams " + corner + " lists it\n"},
        {one, single, "nothing to repair in " + one + NOTHING_TO_REPAIR},
        {unplanted, clean, "nothing to repair in " + unplanted + NOTHING_TO_REPAIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const ToolRun nothing = RunTool({"repair", c.set, c.dir / "Out_tile.bin"});
        EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
        EXPECT_EQ(nothing.out, c.said);
        EXPECT_EQ(nothing.err, "");
        // Only the two input files may remain, so an output written despite the message would show
        // here.
        EXPECT_EQ(FolderNames(c.dir.path()), INPUTS);
    }
}

// Refusals and failures say why, with the exit codes of the other writing
// commands, and leave the folder as it was.
TEST(Repair, RefusesAndFailsWithoutLeavingFiles) {
    struct Case {
        const char* name;
        // Run once per case, after the planted set is written and before the tool starts.
        std::function<std::vector<std::string>(const TempDir&)> args; // may prepare the folder
        int exitCode;
        // A function and not a string, because the messages contain paths that are known only once
        // the case's folder exists.
        std::function<std::string(const TempDir&)> err;
        std::vector<std::string> made; // files the case itself made
    };
    // The path is expected exactly as it was given on the command line, not in a resolved form.
    const auto sameSet = [](const std::string& out) {
        return "velmora-tiles: will not write the repaired set over the set it repairs: " + out +
               "\n";
    };
    const std::vector<Case> cases = {
        {"onto itself",
         [](const TempDir& d) {
             return std::vector<std::string>{"repair", d / "In_tile.bin", d / "In_tile.bin"};
         },
         1,
         [&](const TempDir& d) { return sameSet(d / "In_tile.bin"); },
         {}},
        {"onto itself, spelt otherwise and forced",
         [](const TempDir& d) {
             // The directory must exist for "sub/.." to resolve on systems that walk each path
             // component. The path then reaches the input file under a different spelling, so
             // comparing the strings would not notice, and --force does not lift the refusal.
             std::filesystem::create_directory(d.path() / "sub");
             return std::vector<std::string>{"repair", d / "In_tile.bin", d / "sub/../In_tile.bin",
                                             "--force"};
         },
         1,
         [&](const TempDir& d) { return sameSet(d / "sub/../In_tile.bin"); },
         {"sub"}},
#ifndef _WIN32
        {"onto a link to itself",
         [](const TempDir& d) {
             // Left out on Windows, where creating a symbolic link can need a special privilege.
             // Only the description is linked, and that alone is enough for the refusal.
             std::filesystem::create_symlink(d.path() / "In_tile.bin", d.path() / "L_tile.bin");
             return std::vector<std::string>{"repair", d / "In_tile.bin", d / "L_tile.bin",
                                             "--force"};
         },
         1,
         [&](const TempDir& d) { return sameSet(d / "L_tile.bin"); },
         {"L_tile.bin"}},
#endif
        {"onto an existing set",
         [](const TempDir& d) {
             // Only the texture half of the output set exists, which shows that either file blocks
             // the write and that the message names the one found.
             tileset_test::WriteBytes(d / "Old_tile.tex", {1, 2, 3});
             return std::vector<std::string>{"repair", d / "In_tile.bin", d / "Old_tile.bin"};
         },
         1,
         [](const TempDir& d) {
             return "velmora-tiles: " + (d / "Old_tile.tex") +
                    " exists already; --force replaces it\n";
         },
         {"Old_tile.tex"}},
        {"not a description file",
         [](const TempDir& d) {
             // Mistakes in the command line itself exit with 2 and print the usage text after the
             // message; refusals and failures concerning files exit with 1 without it.
             return std::vector<std::string>{"repair", d / "In_tile.bin", d / "Out_tile.tex"};
         },
         2,
         [](const TempDir& d) {
             return "velmora-tiles: repair: " + (d / "Out_tile.tex") + " does not end in .bin\n" +
                    UsageText();
         },
         {}},
        {"no output",
         [](const TempDir& d) {
             return std::vector<std::string>{"repair", d / "In_tile.bin"};
         },
         2,
         [](const TempDir&) {
             return "velmora-tiles: repair: missing OUT_tile.bin\n" + UsageText();
         },
         {}},
        {"no such set",
         [](const TempDir& d) {
             return std::vector<std::string>{"repair", d / "None_tile.bin", d / "Out_tile.bin"};
         },
         1,
         [](const TempDir& d) {
             return "velmora-tiles: cannot read " + (d / "None_tile.bin") + ": no such file\n";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A turned tile gives the repair real work, so an absent output comes from the refusal and
        // not from there being nothing to repair.
        WritePlanted(dir, {{BlockTile(3, 1), TileTurn::Turn90}});
        const Bytes planted = ReadBytes(dir / "In_tile.tex");
        // The arguments are built first because doing so may create the files that the case
        // depends on.
        const ToolRun run = RunTool(c.args(dir));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err(dir));
        EXPECT_EQ(run.out, "");
        std::vector<std::string> files = INPUTS;
        files.insert(files.end(), c.made.begin(), c.made.end());
        // Sorting puts the case's own files where the folder listing has them, wherever their
        // names fall.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FolderNames(dir.path()), files);
        // The listing shows names only, so the contents are compared as well to catch an input
        // overwritten in place.
        EXPECT_TRUE(ReadBytes(dir / "In_tile.tex") == planted);
    }

    // A texture file cut short fails the repair, as it fails pack.
    TempDir dir;
    const std::string in = WritePlanted(dir, {{BlockTile(3, 1), TileTurn::Turn90}});
    Bytes texture = ReadBytes(dir / "In_tile.tex");
    // Removing half an image leaves the last one partly present, so the file ends inside a tile
    // and not on a boundary between two.
    texture.resize(texture.size() - TILE_IMAGE_BYTES / 2);
    tileset_test::WriteBytes(dir / "In_tile.tex", texture);
    const ToolRun run = RunTool({"repair", in, dir / "Out_tile.bin"});
    EXPECT_EQ(run.exitCode, 1);
    // Only the beginning is checked, which leaves open which tile the message names.
    EXPECT_TRUE(run.err.starts_with("velmora-tiles: " + (dir / "In_tile.tex") +
                                    " ends before the end of tile "))
        << run.err;
    // Neither half of the output set may remain after the failed read.
    EXPECT_EQ(FolderNames(dir.path()), INPUTS);
}
