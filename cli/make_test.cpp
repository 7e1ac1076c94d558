// velmora-tiles make through the real program: usage errors, failures that
// leave no file, and a made set that verifies clean and renders back to the
// picture it came from.
#include "cli/cli_test_support.h"
#include "planet/planet_test_support.h"
#include "texture/picture_reader.h"
#include "texture/png_file.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using planet_test::Pixels;
using tileset_test::FolderNames;
using tileset_test::TempDir;

// Smooth colours that change across every tile, as a world picture's do.
Pixels SmoothWorld(int32_t width, int32_t height) {
    // The height needs no cast of its own: casting the width to size_t makes the whole product
    // 64-bit on a 64-bit build.
    Pixels world{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // u runs through one full turn across the width and v through half a turn down the
            // height, so the colours depend on the relative place and not on the size. Pictures of
            // 64 x 32 and 1024 x 512 therefore show the same world at different sharpness.
            const double u = 6.283185307 * x / width;
            const double v = 3.141592654 * y / height;
            // A sine or cosine of -1 .. 1 becomes 0.5 .. 254.5, which the cast cuts to 0 .. 254.
            // The value is never negative or above 255, so a channel cannot spill into its
            // neighbour when it is shifted into 0xAARRGGBB.
            const auto level = [](double s) { return static_cast<uint32_t>(127.5 + 127 * s); };
            world.data[static_cast<size_t>(y) * width + x] =
                0xFF000000 | level(std::sin(3 * u)) << 16 | level(std::cos(5 * v)) << 8 |
                level(std::sin(2 * u + 4 * v));
        }
    }
    return world;
}

// The file is a PNG whatever extension the name has, which lets a test put a picture at a name
// such as Pic_tile.tex. A failed write is reported with EXPECT_EQ because the ASSERT macros return
// without a value, which a function returning a string cannot do.
std::string WritePicture(const TempDir& dir, const std::string& name, const Pixels& picture) {
    const std::string path = dir / name;
    EXPECT_EQ(WritePngFile(path, picture.data.data(), picture.width, picture.height),
              PngResult::Written);
    return path;
}

// A picture that does not open fails the test and comes back without pixels, so a caller must
// check the size before it calls At.
Pixels ReadPicture(const std::string& path) {
    PictureReader reader;
    PictureError error;
    std::string message;
    Pixels picture;
    if (!OpenPicture(path, reader, error, message)) {
        ADD_FAILURE() << path << ": " << message;
        return picture;
    }
    picture.width = reader.width;
    picture.height = reader.height;
    // The buffer takes its full size before the read, because all rows are read in one call
    // straight into it.
    picture.data.resize(static_cast<size_t>(reader.width) * reader.height);
    EXPECT_TRUE(ReadPictureRows(reader, reader.height, picture.data.data(), message)) << message;
    return picture;
}

} // namespace

TEST(Make, UsageErrors) {
    TempDir dir;
    // The picture is a valid 2:1 world and the output name is good, so in the table below the
    // options alone can cause the error.
    const std::string picture = WritePicture(dir, "w.png", SmoothWorld(64, 32));
    const std::string out = dir / "W_tile.bin";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // The messages show a value after a space even where it was given with an equals sign, as for
    // --tiles=-3. A value that starts with a minus, such as -10,0,nan,10, is still taken as the
    // option's value and not as another option. NaN is refused as not being degrees at all; it
    // compares false with everything, so range comparisons could let it through. The bounds
    // 170,-10,-170,10 are each within range and fail on their order alone.
    const Case cases[] = {
        {{"--tiles", "1456"},
         "--tiles 1456: '1456' is not a tile number 0 .. 1455 or a range of them such as 0-11"},
        {{"--tiles", "5-2"}, "--tiles 5-2: the range 5-2 runs backwards"},
        {{"--tiles", "1,,2"},
         "--tiles 1,,2: '' is not a tile number 0 .. 1455 or a range of them such as 0-11"},
        {{"--tiles=-3"},
         "--tiles -3: '-3' is not a tile number 0 .. 1455 or a range of them such as 0-11"},
        {{"--bounds", "1,2,3"}, "--bounds takes WEST,SOUTH,EAST,NORTH in degrees, not '1,2,3'"},
        {{"--bounds", "-10,0,nan,10"},
         "--bounds takes WEST,SOUTH,EAST,NORTH in degrees, not '-10,0,nan,10'"},
        {{"--bounds", "-181,0,0,10"},
         "--bounds -181,0,0,10: longitudes lie in -180 .. 180 and latitudes in -90 .. 90 degrees"},
        {{"--bounds=0,-90.5,10,0"},
         "--bounds 0,-90.5,10,0: longitudes lie in -180 .. 180 and latitudes in -90 .. 90 "
         "degrees"},
        {{"--bounds", "10,0,0,10"},
         "--bounds 10,0,0,10: WEST must be less than EAST (bounds across 180 degrees are not "
         "taken: make each side of it as a picture of its own)"},
        {{"--bounds", "170,-10,-170,10"},
         "--bounds 170,-10,-170,10: WEST must be less than EAST (bounds across 180 degrees are "
         "not taken: make each side of it as a picture of its own)"},
        {{"--bounds", "10,0,10,10"},
         "--bounds 10,0,10,10: WEST must be less than EAST (bounds across 180 degrees are not "
         "taken: make each side of it as a picture of its own)"},
        {{"--bounds", "0,10,10,10"}, "--bounds 0,10,10,10: SOUTH must be less than NORTH"},
        // Given twice, an option is a slip: the last one does not silently win.
        {{"--tiles", "1", "--tiles", "2"}, "option --tiles given twice"},
        {{"--bounds", "0,0,90,45", "--tiles=3", "--bounds=0,0,90,45"},
         "option --bounds given twice"},
        {{"--force", "--force"}, "option --force given twice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make", picture, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        // The whole of stderr is compared: one message, then the usage text. Exit code 2 marks a
        // wrong command line, against 1 for a run that failed on its files or its bounds.
        EXPECT_EQ(run.err, "velmora-tiles: make: " + c.message + "\n" + UsageText());
    }
    const ToolRun notBin = RunTool({"make", picture, dir / "W_tile.tex"});
    EXPECT_EQ(notBin.exitCode, 2);
    EXPECT_EQ(notBin.err, "velmora-tiles: make: " + (dir / "W_tile.tex") +
                              " does not end in .bin\n" + UsageText());
    // None of the refused runs above left a set or a temporary file beside the picture.
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"w.png"});
}

TEST(Make, FailuresLeaveNoFile) {
    TempDir dir;
    const std::string world = WritePicture(dir, "world.png", SmoothWorld(128, 64));
    const std::string wide = WritePicture(dir, "wide.png", SmoothWorld(300, 100));
    tileset_test::WriteBytes(dir / "notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    std::filesystem::create_directory(dir.path() / "folder.png");
    const std::string out = dir / "W_tile.bin";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // These are well-formed command lines, so they exit with 1 and print no usage text. 300 x 100
    // is 3:1 and not 2:1. The bounds 0,0,1,1 are one degree square, too small for a tile 5.625
    // degrees high (180 / 32 rows). They also do not match the picture's shape, yet stderr holds
    // the error alone: no note on stretched pixels comes before it.
    const Case cases[] = {
        {{wide, out},
         wide + " is 300 x 100 pixels, not a whole-world picture, which is twice as wide as "
                "high; a picture of a part of the world needs --bounds WEST,SOUTH,EAST,NORTH"},
        {{wide, out, "--bounds", "0,0,1,1"}, "no tile lies wholly inside the bounds"},
        {{world, dir / "missing/W_tile.bin"},
         "cannot write " + (dir / "missing/W_tile.bin") + ": no such folder " + (dir / "missing/")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
    // The reader's own messages follow the path; their words are its own.
    for (const std::string& picture : {dir / "notes.txt", dir / "folder.png", dir / "none.png"}) {
        // The three inputs are a text file, a folder named like a picture and a name that does not
        // exist.
        const ToolRun run = RunTool({"make", picture, out});
        EXPECT_EQ(run.exitCode, 1) << picture;
        EXPECT_TRUE(run.err.starts_with("velmora-tiles: " + picture + ": ")) << run.err;
    }
    // The list is in alphabetical order to match what FolderNames returns, and holds just what the
    // test itself created.
    const std::vector<std::string> inputs = {"folder.png", "notes.txt", "wide.png", "world.png"};
    EXPECT_EQ(FolderNames(dir.path()), inputs);

    // An existing set is replaced only with --force.
    ASSERT_EQ(RunTool({"make", world, out, "--tiles", "700"}).exitCode, 0);
    // Asking for another tile does not add to the set: the existing output is refused whatever
    // tiles it holds.
    const ToolRun again = RunTool({"make", world, out, "--tiles", "701"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "velmora-tiles: " + out + " exists already; --force replaces it\n");
    EXPECT_EQ(RunTool({"make", world, out, "--tiles", "701", "--force"}).exitCode, 0);
}

// The picture is never one of the files that the set's save writes or
// removes (its own two and its commit's), however either is spelt or linked,
// --force or not: refused before anything is read or written.
TEST(Make, NeverWritesOverItsOwnPicture) {
    TempDir dir;
    const Pixels world = SmoothWorld(64, 32);
    // The folder has to exist for the path sub/../Pic_tile.tex to resolve.
    std::filesystem::create_directory(dir.path() / "sub");
    std::vector<std::string> pictures;
    // Each of the seven names gets a real PNG, so a run that missed the clash would find a
    // readable picture and go on to write over it.
    for (const char* extension : {"tex", "bin", "ntx", "nbn", "otx", "jnl", "lck"}) {
        pictures.push_back(WritePicture(dir, std::string("Pic_tile.") + extension, world));
    }
    const std::string other = WritePicture(dir, "other.png", world);
    const tileset_test::Bytes bytes = tileset_test::ReadBytes(other);
    // A hard link is a second name for the same file, with no path in common that a comparison of
    // spellings could find.
    std::filesystem::create_hard_link(other, dir.path() / "Hard_tile.tex");
    struct Case {
        std::string picture;
        std::string out;
        std::string named; // the set's file that is the picture
    };
    std::vector<Case> cases;
    for (const std::string& picture : pictures) {
        // For the extension bin the picture and the output are the very same path; for the others
        // the clash is with a file whose name is derived from the output's.
        cases.push_back({picture, dir / "Pic_tile.bin", picture});
    }
    cases.push_back(
        {dir / "sub/../Pic_tile.tex", dir / "sub/../Pic_tile.bin", dir / "sub/../Pic_tile.tex"});
    // The message names the file as the output path spells it and not as the picture was given:
    // here Hard_tile.tex, though the picture is other.png.
    cases.push_back({other, dir / "Hard_tile.bin", dir / "Hard_tile.tex"});
#ifndef _WIN32
    // The two links cover both directions: a picture that is a link to the set's file, and a set's
    // file that is a link to the picture.
    std::filesystem::create_symlink(dir.path() / "Pic_tile.tex", dir.path() / "link.png");
    std::filesystem::create_symlink(other, dir.path() / "Soft_tile.tex");
    cases.push_back({dir / "link.png", dir / "Pic_tile.bin", dir / "Pic_tile.tex"});
    cases.push_back({other, dir / "Soft_tile.bin", dir / "Soft_tile.tex"});
#endif
    // This is taken after all files and links are in place, so that any later difference comes
    // from a run.
    const std::vector<std::string> before = FolderNames(dir.path());
    for (const Case& c : cases) {
        // Pic_tile.tex and Pic_tile.bin exist already, so a run without --force could also be
        // refused for that. The exact message below shows that the check for the picture comes
        // first.
        for (const bool force : {false, true}) {
            SCOPED_TRACE(c.picture + " into " + c.out + (force ? " --force" : ""));
            std::vector<std::string> args = {"make", c.picture, c.out};
            if (force) {
                args.push_back("--force");
            }
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err,
                      "velmora-tiles: will not write the set over the picture it is made from: " +
                          c.named + "\n");
            EXPECT_EQ(FolderNames(dir.path()), before);
        }
    }
    for (const std::string& picture : pictures) {
        // The folder listing would not show a file rewritten under its own name, so the contents
        // are compared too. One set of bytes serves for all, since every picture was written from
        // the same pixels.
        EXPECT_EQ(tileset_test::ReadBytes(picture), bytes) << picture;
    }
    EXPECT_EQ(tileset_test::ReadBytes(other), bytes);
}

// A made set verifies clean, and render draws it back as the picture: the
// rows of 12 and 64 tiles at both poles and the equator, against the picture
// scaled to the render's width.
TEST(Make, MadeSetVerifiesAndRendersBackToThePicture) {
    TempDir dir;
    const Pixels world = SmoothWorld(1024, 512);
    const std::string picture = WritePicture(dir, "world.png", world);
    const std::string out = dir / "World_tile.bin";
    // The ranges hold 12, 64 and 12 tiles, which gives the 88 in the message.
    const ToolRun made = RunTool({"make", picture, out, "--tiles", "0-11,472-535,728-739"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "made 88 tiles into " + out + "\n");
    EXPECT_EQ(made.err, "");
    const ToolRun verify = RunTool({"verify", out});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;

    // At 512 wide, half the picture's width, each drawn pixel stands for exactly 2 x 2 pixels of
    // the original.
    ASSERT_EQ(RunTool({"render", out, dir / "back.png", "--width", "512"}).exitCode, 0);
    const Pixels back = ReadPicture(dir / "back.png");
    ASSERT_EQ(back.width, 512);
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 512; ++x) {
            // The render's default background is transparent, so an alpha other than 0xFF means
            // that no tile was drawn there.
            if (back.At(x, y) >> 24 != 0xFF) {
                continue; // no tile here
            }
            // The drawn and the expected pixel are added in the same pass, which keeps both lists
            // in step for the comparison at the end.
            drawn.push_back(back.At(x, y));
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t dy = 0; dy < 2; ++dy) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const uint32_t p = world.At(2 * x + dx, 2 * y + dy);
                    sum[0] += p >> 16 & 0xFF;
                    sum[1] += p >> 8 & 0xFF;
                    sum[2] += p & 0xFF;
                }
            }
            // Adding 2 before dividing by 4 rounds to the nearest level: a sum of 10 gives 3,
            // where plain division would give 2.
            expected.push_back(0xFF000000 | (sum[0] + 2) / 4 << 16 | (sum[1] + 2) / 4 << 8 |
                               (sum[2] + 2) / 4);
        }
    }
    // The render is 256 high for 32 rows of tiles, so a row is 8 pixels high and, with all its
    // tiles present, 512 wide: 12288 pixels for the three rows. A gap between tiles or a missing
    // tile would lower the count.
    EXPECT_EQ(drawn.size(), size_t{512 * 8 * 3}); // three rows of the picture's cells
    // Equality cannot be asked for, because the picture is resampled into tiles and then again
    // into the render. With the usual peak of 255, 32 dB is a root mean square error of about 6.4
    // levels.
    EXPECT_GE(planet_test::Psnr(expected, drawn), 32.0);
}

TEST(Make, BoundsSayWhatWasLeftOut) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "part.png", SmoothWorld(400, 200));
    const std::string out = dir / "Part_tile.bin";
    // Tiles in this row are 5.625 degrees wide, so -45 .. 45 holds 16 whole ones, and the extra
    // degree in the west cuts into one more. Edges that coincide with the bounds, as at 45 east
    // and 22.5 north, count as inside. The bounds are 91 x 45 degrees, about 1.1 % off the
    // picture's 2:1.
    const ToolRun run =
        RunTool({"make", picture, out, "--bounds", "-46,-22.5,45,22.5", "--tiles", "472-535"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The west edge cuts tiles in other rows as well, but the count covers just the tiles asked
    // for, hence one.
    EXPECT_EQ(run.out, "made 16 tiles into " + out +
                           "\nleft out 1 tile only partly covered by the bounds\n");

    // A part of the world merges into a whole set with pack.
    const std::string world = WritePicture(dir, "world.png", SmoothWorld(256, 128));
    // Tile 500 is in both sets, since the part holds 496 .. 511. The pack below therefore gives 5
    // + 16 - 1 = 20 tiles: a tile in both is counted once.
    ASSERT_EQ(RunTool({"make", world, dir / "World_tile.bin", "--tiles", "0-3,500"}).exitCode, 0);
    const ToolRun packed = RunTool({"pack", dir / "Both_tile.bin", dir / "World_tile.bin", out});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.out, "packed 20 tiles into " + (dir / "Both_tile.bin") + "\n");
}

// Bounds whose shape is not the picture's are made, with a note that says how
// much wider than high (or higher than wide) they make its pixels; a picture
// and bounds whose shapes agree within 0.5 % get none. Bounds that hold tiles,
// but none of those asked for, say so.
TEST(Make, NotesStretchedPixelsAndTilesNotInsideTheBounds) {
    TempDir dir;
    const std::string wide = WritePicture(dir, "wide.png", SmoothWorld(256, 128));
    const std::string tall = WritePicture(dir, "tall.png", SmoothWorld(128, 256));
    const std::string nearly = WritePicture(dir, "nearly.png", SmoothWorld(201, 100));
    struct Case {
        std::string picture;
        std::string bounds;
        std::string note; // empty: none
    };
    const std::string prefix =
        "velmora-tiles: note: the bounds' shape is not the picture's: its pixels are stretched ";
    // The factor is the bounds' width to height divided by the picture's. 90 x 5.625 degrees is
    // 16:1, over 2:1 gives 8.0; 1:1 over 1:2 gives 2.0; 1:1 over 2:1 gives 0.5, reported as 2.0
    // the other way. The 201 x 100 picture is 2.01:1 against 2:1, right at the tolerance.
    const Case cases[] = {
        {wide, "0,0,90,5.625", prefix + "8.0 times wider than high\n"},
        {tall, "0,0,5.625,5.625", prefix + "2.0 times wider than high\n"},
        {wide, "0,0,5.625,5.625", prefix + "2.0 times higher than wide\n"},
        {wide, "0,0,11.25,5.625", ""},
        {nearly, "0,0,11.25,5.625", ""},
    };
    for (const Case& c : cases) {
        // All cases write the same output, so those after the first need --force. The note and the
        // line with the count appear in spite of --quiet.
        const ToolRun run = RunTool(
            {"make", c.picture, dir / "S_tile.bin", "--bounds", c.bounds, "--force", "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << c.bounds;
        EXPECT_EQ(run.err, c.note) << c.bounds;
        EXPECT_TRUE(run.out.starts_with("made ")) << run.out;
    }

    // These bounds are exactly one tile, 0696, while tile 0 lies at the top left of the world. The
    // message names the tile that would have fitted, padded to four digits.
    const ToolRun notAsked =
        RunTool({"make", wide, dir / "N_tile.bin", "--bounds", "0,0,5.625,5.625", "--tiles", "0"});
    EXPECT_EQ(notAsked.exitCode, 1);
    EXPECT_EQ(notAsked.err, "velmora-tiles: none of the tiles asked for lies wholly inside the "
                            "bounds, which hold tile 0696\n");
    // Five degrees is less than a tile's height, so the bounds hold nothing, and that is reported
    // in place of the message about the tiles asked for.
    const ToolRun none =
        RunTool({"make", wide, dir / "N_tile.bin", "--bounds", "0,0,5,5", "--tiles", "0"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "velmora-tiles: no tile lies wholly inside the bounds\n");
}
