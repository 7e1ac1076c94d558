// velmora-tiles render through the real program: the PNG it leaves (read back
// with stb_image, and by ImageMagick where it is installed), its pixels for
// tiles, backgrounds and the grid, the usage errors of bad option values, and
// the failures that must leave no picture and no temporary file behind.
#include "cli/cli_test_support.h"
#include "map/bmp_file.h"
#include "map/bmp_test_util.h"
#include "planet/planet_picture.h"
#include "texture/texture_test_support.h"
#include "texture/thumbnail.h"
#include "tileset/tileset_test_support.h"

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using tileset_test::Bytes;
using tileset_test::FolderNames;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

// A picture read back from a PNG file: pixels 0xAARRGGBB, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0; // in the file
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture ReadPng(const std::string& path) {
    Picture picture;
    unsigned char* data =
        stbi_load(path.c_str(), &picture.width, &picture.height, &picture.channels, 4);
    if (data == nullptr) {
        ADD_FAILURE() << "cannot read the PNG " << path << ": " << stbi_failure_reason();
        return {};
    }
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + 4 * i;
        picture.pixels.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 |
                                 p[2]);
    }
    stbi_image_free(data);
    return picture;
}

// A solid opaque tile image of one 565 colour, and that colour as 0xAARRGGBB.
Bytes SolidImage(uint16_t colour) {
    const int indices[16] = {};
    return texture_test::MakeTileImage({}, texture_test::MakeBlock(colour, colour, indices));
}

uint32_t SolidColour(uint16_t colour) {
    const Bytes image = SolidImage(colour);
    uint32_t mean = 0;
    MakeThumbnail(image.data(), 1, 1, &mean);
    return mean;
}

struct SetTile {
    int32_t tile;
    uint16_t colour; // 565
};

// Writes NAME_tile.bin and NAME_tile.tex in dir with one solid image per tile,
// in the order given; returns the description file's path.
std::string WriteSet(const TempDir& dir, const std::string& name,
                     const std::vector<SetTile>& tiles) {
    std::vector<std::pair<int32_t, TileEntry>> entries;
    Bytes texture;
    for (size_t k = 0; k < tiles.size(); ++k) {
        entries.push_back({tiles[k].tile, TileEntry{static_cast<int32_t>(k), HAS_GE_BLOCK}});
        const Bytes image = SolidImage(tiles[k].colour);
        texture.insert(texture.end(), image.begin(), image.end());
    }
    WriteBytes(dir / (name + "_tile.bin"), tileset_test::MakeDescription(entries));
    WriteBytes(dir / (name + "_tile.tex"), texture);
    return dir / (name + "_tile.bin");
}

const std::vector<SetTile> SOME_TILES = {
    {0, 0xF800},    // row 0, at the left: red
    {11, 0x07E0},   // row 0, at the right: green
    {700, 0x001F},  // row 15: blue
    {728, 0xFFE0},  // the southern row 31, at the right: yellow
    {1455, 0x8410}, // the southern row 16, at the left: grey
};

bool InRect(const MapRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Compares every pixel with what the set's solid tiles over background give.
void ExpectTilesOver(const Picture& picture, const std::vector<SetTile>& tiles,
                     const std::function<uint32_t(int x, int y)>& background) {
    std::vector<std::pair<MapRect, uint32_t>> drawn;
    for (const SetTile& t : tiles) {
        drawn.emplace_back(PlanetTileRect(t.tile, picture.width), SolidColour(t.colour));
    }
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto tile = std::find_if(drawn.begin(), drawn.end(),
                                           [&](const auto& d) { return InRect(d.first, x, y); });
            const uint32_t expected = tile != drawn.end() ? tile->second : background(x, y);
            if (picture.At(x, y) != expected && wrong++ < 5) {
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << picture.At(x, y)
                              << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// ImageMagick's own reading of the file, natively where it is installed.
void ExpectImageMagickSees(const std::string& path, const std::string& expected) {
#ifdef _WIN32
    (void)path;
    (void)expected;
#else
    if (std::system("command -v identify > /dev/null 2>&1") != 0) {
        return; // not installed here
    }
    const std::string command = "identify -format '%w %h %z %[channels]' '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        said += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(said, expected);
#endif
}

TEST(Render, DefaultIsA2048PictureOverTransparency) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", {{700, 0x001F}});
    const std::string png = dir / "planet.png";
    const ToolRun run = RunTool({"render", set, png});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{"Some_tile.bin", "Some_tile.tex", "planet.png"}));

    const Picture picture = ReadPng(png);
    ASSERT_EQ(picture.width, 2048);
    ASSERT_EQ(picture.height, 1024);
    EXPECT_EQ(picture.channels, 4);
    const MapRect r = PlanetTileRect(700, 2048);
    EXPECT_EQ(picture.At(r.left, r.top), 0xFF0000FFu);
    EXPECT_EQ(picture.At(r.right - 1, r.bottom - 1), 0xFF0000FFu);
    EXPECT_EQ(picture.At(r.left - 1, r.top), 0u);
    EXPECT_EQ(picture.At(0, 0), 0u);
    EXPECT_EQ(picture.At(2047, 1023), 0u);
    ExpectImageMagickSees(png, "2048 1024 8 srgba");

    // The picture is replaced by the next render only with --force.
    const Bytes first = tileset_test::ReadBytes(png);
    const ToolRun refused = RunTool({"render", set, png, "--width", "300"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "velmora-tiles: " + png + " exists already; --force replaces it\n");
    EXPECT_TRUE(tileset_test::ReadBytes(png) == first);
    const ToolRun again = RunTool({"render", set, png, "--width", "300", "--force"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadPng(png).width, 300);
    EXPECT_EQ(FolderNames(dir.path()).size(), 3u);
}

// Tiles of known colours fill exactly their rectangles, the southern ones
// included; nothing else is drawn.
TEST(Render, SolidTilesFillTheirRectangles) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    for (const std::string width : {"256", "1001"}) {
        SCOPED_TRACE("width " + width);
        const std::string png = dir / ("planet" + width + ".png");
        const ToolRun run = RunTool({"render", set, png, "--width=" + width});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Picture picture = ReadPng(png);
        ASSERT_EQ(picture.width, std::stoi(width));
        ASSERT_EQ(picture.height, std::stoi(width) / 2);
        ExpectTilesOver(picture, SOME_TILES, [](int, int) { return 0u; });
    }
    // Where the tiles lie on the planet: the first row's tiles in the corners
    // at the top, tile 728 at the bottom right, 1455 left of the middle.
    const Picture picture = ReadPng(dir / "planet256.png");
    EXPECT_EQ(picture.At(0, 0), SolidColour(0xF800));
    EXPECT_EQ(picture.At(255, 0), SolidColour(0x07E0));
    EXPECT_EQ(picture.At(255, 127), SolidColour(0xFFE0));
    EXPECT_EQ(picture.At(0, 64), SolidColour(0x8410));
}

// The Earth picture as the map shows it, from the source tree's copy.
MapPixels EarthMap() {
    MapPixels map;
    BmpError error = BmpError::CannotOpen;
    EXPECT_TRUE(ReadBmpMap(VELMORA_SOURCE_DIR "/res/earth.bmp", map, error));
    return map;
}

TEST(Render, BackgroundsShowWhereNoTileIs) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const MapPixels earth = EarthMap();
    ASSERT_EQ(earth.size(), size_t{MAP_WIDTH} * MAP_HEIGHT);
    // Left half red, right half blue, 24 bits; and one colour from an 8-bit table.
    const std::string halves = dir / "halves.bmp";
    WriteBytes(halves, EncodeBmp({2, 1, 24}, [](int32_t x, int32_t) {
                   return x == 0 ? 0xFF0000u : 0x0000FFu;
               }));
    const std::string indexed = dir / "indexed.bmp";
    WriteBytes(indexed, EncodeBmp({3, 3, 8}, [](int32_t, int32_t) { return 40u; }));

    struct Case {
        std::string background;
        int width;
        std::function<uint32_t(int x, int y)> pixel;
    };
    const Case cases[] = {
        {"transparent", 256, [](int, int) { return 0u; }},
        {"white", 256, [](int, int) { return 0xFFFFFFFFu; }},
        {"earth", 1024,
         [&](int x, int y) { return earth[static_cast<size_t>(y) * MAP_WIDTH + x] | 0xFF000000u; }},
        {halves, 256, [](int x, int) { return x < 128 ? 0xFFFF0000u : 0xFF0000FFu; }},
        {indexed, 300, [](int, int) { return TestPaletteColour(40) | 0xFF000000u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        const std::string png = dir / "planet.png";
        const ToolRun run = RunTool({"render", set, png, "--background", c.background, "--width",
                                     std::to_string(c.width), "--force"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Picture picture = ReadPng(png);
        ASSERT_EQ(picture.width, c.width);
        ExpectTilesOver(picture, SOME_TILES, c.pixel);
    }

    // Smaller than the map, the Earth is averaged: each pixel the rounded
    // mean of a 4 x 4 block of the map.
    const std::string png = dir / "small.png";
    ASSERT_EQ(RunTool({"render", set, png, "--background=earth", "--width=256"}).exitCode, 0);
    const Picture small = ReadPng(png);
    for (const auto& [x, y] : {std::pair{142, 64}, std::pair{14, 64}, std::pair{135, 47}}) {
        uint32_t expected = 0xFF000000u;
        for (int c = 0; c < 24; c += 8) {
            uint32_t sum = 0;
            for (int v = 4 * y; v < 4 * y + 4; ++v) {
                for (int u = 4 * x; u < 4 * x + 4; ++u) {
                    sum += earth[static_cast<size_t>(v) * MAP_WIDTH + u] >> c & 0xFF;
                }
            }
            expected |= (sum + 8) / 16 << c;
        }
        EXPECT_EQ(small.At(x, y), expected) << "(" << x << ", " << y << ")";
    }
}

TEST(Render, GridLinesOverTheTiles) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "grid.png";
    const ToolRun run = RunTool({"render", set, png, "--grid", "--width", "256"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture picture = ReadPng(png);
    ASSERT_EQ(picture.width, 256);
    const uint32_t grid = PLANET_GRID_COLOUR;
    // Rows are 4 pixels high at this width: lines across at y = 4, 8, ...,
    // 124; row 0's twelve tiles 21 or 22 pixels wide.
    EXPECT_EQ(picture.At(100, 4), grid);
    EXPECT_EQ(picture.At(100, 124), grid);
    EXPECT_EQ(picture.At(21, 1), grid); // tile 0's right edge, over nothing
    EXPECT_EQ(picture.At(21, 0), grid);
    EXPECT_EQ(picture.At(0, 4), grid);                // across the tiles, red tile 0 included
    EXPECT_EQ(picture.At(0, 1), SolidColour(0xF800)); // no line on the outer edge
    EXPECT_EQ(picture.At(255, 1), SolidColour(0x07E0));
    EXPECT_EQ(picture.At(1, 0), SolidColour(0xF800));
    EXPECT_EQ(picture.At(100, 0), 0u);
    EXPECT_EQ(picture.At(100, 2), 0u);
    const MapRect blue = PlanetTileRect(700, 256);
    EXPECT_EQ(picture.At(blue.left, blue.top + 1), grid);
    EXPECT_EQ(picture.At(blue.left + 1, blue.top), grid);
    EXPECT_EQ(picture.At(blue.left + 1, blue.top + 1), SolidColour(0x001F));
}

TEST(Render, BadOptionValuesAreUsageErrors) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "planet.png";
    const std::string widthError =
        "render: --width must be a whole number from 256 to 16384, not '";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--width", "0"}, widthError + "0'"},
        {{"--width", "1"}, widthError + "1'"},
        {{"--width", "255"}, widthError + "255'"},
        {{"--width", "16385"}, widthError + "16385'"},
        {{"--width", "17000"}, widthError + "17000'"},
        {{"--width", "99999999999"}, widthError + "99999999999'"},
        {{"--width", "abc"}, widthError + "abc'"},
        {{"--width", "2048x"}, widthError + "2048x'"},
        {{"--width", "-512"}, widthError + "-512'"},
        {{"--width", "+512"}, widthError + "+512'"},
        {{"--width", " 512"}, widthError + " 512'"},
        {{"--width="}, widthError + "'"},
        {{"--background="}, "render: --background must be transparent, white, earth or a BMP file"},
        {{"--grid=yes"}, "render: option --grid takes no value"},
        {{"--colour", "red"}, "render: unknown option --colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"render", set, png};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n" + UsageText());
    }
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{"Some_tile.bin", "Some_tile.tex"}));
}

// Whatever stops a render, the message says what and where, the exit code is
// 1, and the folder holds what it held before: no picture, no temporary file.
TEST(Render, FailuresLeaveNoPicture) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "planet.png";
    const std::string texture = dir / "Some_tile.tex";
    const std::string nowhere = (dir.path() / "nowhere" / "planet.png").string();

    // A set whose texture ends inside its third image: chunks 2, 3 and 4 are
    // lost (tiles 700, 728, 1455); and one with all of them lost.
    const std::string cutSet = WriteSet(dir, "Cut", SOME_TILES);
    std::filesystem::resize_file(dir / "Cut_tile.tex", 2 * TILE_IMAGE_BYTES + 1000);
    std::vector<SetTile> many;
    for (int32_t tile = 100; tile < 110; ++tile) {
        many.push_back({tile, 0xF800});
    }
    const std::string lostSet = WriteSet(dir, "Lost", many);
    std::filesystem::remove(dir / "Lost_tile.tex");
    WriteBytes(dir / "Short_tile.bin", Bytes(DESCRIPTION_FILE_BYTES - 1, 0xFF));
    WriteBytes(dir / "Empty_tile.bin", Bytes{});
    // Bytes after a description's 11648 mean it is something else.
    Bytes longer = tileset_test::ReadBytes(set);
    longer.push_back(0x55);
    WriteBytes(dir / "Long_tile.bin", longer);
    WriteBytes(dir / "Tex_tile.bin", tileset_test::ReadBytes(texture));
#ifndef _WIN32
    std::filesystem::create_symlink(texture, dir / "link.png");
    ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0444), 0);
#endif
    const std::string background = dir / "halves.bmp";
    WriteBytes(background,
               EncodeBmp({2, 1, 24}, [](int32_t x, int32_t) { return x == 0 ? 0xFF0000u : 0u; }));
    std::filesystem::create_directory(dir / "Folder_tile.bin");
    std::filesystem::create_directory(dir / "taken.png");
    WriteBytes(dir / "locked.png", Bytes{1, 2, 3});
    std::filesystem::permissions(dir / "locked.png", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    WriteBytes(dir / "not.bmp", Bytes(100, 'x'));
    const std::vector<std::string> before = FolderNames(dir.path());

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{dir / "Missing_tile.bin", png},
         "cannot read " + dir / "Missing_tile.bin" + ": no such file"},
        {{dir / "Folder_tile.bin", png}, dir / "Folder_tile.bin" + " is a folder, not a file"},
        {{dir / "Short_tile.bin", png},
         dir / "Short_tile.bin" +
             " is too short for a tile description file (11647 bytes; one holds 11648)"},
        {{dir / "Empty_tile.bin", png},
         dir / "Empty_tile.bin" +
             " is too short for a tile description file (0 bytes; one holds 11648)"},
        {{dir / "Long_tile.bin", png},
         dir / "Long_tile.bin" + " is 11649 bytes long, not a tile description file (11648 bytes)"},
        {{dir / "Tex_tile.bin", png},
         dir / "Tex_tile.bin" + " is 164480 bytes long, the length of 5 tile images, like a "
                                "texture file, not a description file (11648 bytes)"},
        {{cutSet, png},
         "cannot draw tiles 700, 728 and 1455: " + dir / "Cut_tile.tex" +
             " ends before their images do (66792 bytes)"},
        {{lostSet, png},
         "cannot draw tiles 100, 101, 102, 103, 104 and 5 more: cannot read " +
             dir / "Lost_tile.tex" + ": no such file"},
        {{set, nowhere},
         "cannot write " + nowhere +
             ": cannot create a file in its folder (missing or not writable)"},
        // The output is checked before the tiles are drawn.
        {{cutSet, nowhere},
         "cannot write " + nowhere +
             ": cannot create a file in its folder (missing or not writable)"},
        {{set, dir / "taken.png", "--force"},
         "cannot write " + dir / "taken.png" + ": it is a folder"},
        {{set, dir / "locked.png"}, dir / "locked.png" + " exists already; --force replaces it"},
        {{set, dir / "locked.png", "--force"},
         "cannot write " + dir / "locked.png" + ": it is read-only"},
        // The files the render reads, never replaced, whatever their spelling.
        {{set, set, "--force"}, "will not write the picture over the set's own file " + set},
        {{set, texture}, "will not write the picture over the set's own file " + texture},
        {{set, (dir.path() / "." / "Some_tile.tex").string(), "--force"},
         "will not write the picture over the set's own file " +
             (dir.path() / "." / "Some_tile.tex").string()},
        {{set, background, "--background", background, "--force"},
         "will not write the picture over its background picture " + background},
        {{set, png, "--background", dir / "none.bmp"},
         "cannot read the background picture " + dir / "none.bmp" + ": no such file"},
        {{set, png, "--background", dir / "not.bmp"},
         "cannot read the background picture " + dir / "not.bmp" + ": it is not a BMP file"},
        {{set, png, "--background", dir / "taken.png"},
         "cannot read the background picture " + dir / "taken.png" +
             ": it is a folder, not a file"},
    };
#ifndef _WIN32
    cases.push_back({{set, dir / "link.png", "--force"},
                     "will not write the picture over the set's own file " + dir / "link.png"});
    cases.push_back({{set, dir / "fifo.png", "--force"},
                     "cannot write " + dir / "fifo.png" + ": it is not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--width", "256"});
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n");
        EXPECT_EQ(FolderNames(dir.path()), before);
    }
    EXPECT_EQ(tileset_test::ReadBytes(dir / "locked.png"), (Bytes{1, 2, 3}));
    std::filesystem::permissions(dir / "locked.png", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// Pictures named up to the longest that a file system takes are written:
// their temporary files' names fit as well (the title cut to 220 bytes,
// leaving room for ".velmora-", a process id, ".tmp" and a count), and the
// next render still removes one that a killed run left.
TEST(Render, NamesOfUpTo255BytesRender) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    for (const size_t length : {252u, 253u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string title = std::string(length - 4, 'p') + ".png";
        tileset_test::WriteBytes(dir / (title.substr(0, 220) + ".velmora-99999999.tmp"), {1});
        const ToolRun run = RunTool({"render", set, dir / title, "--width", "256"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FolderNames(dir.path()),
                  (std::vector<std::string>{"Some_tile.bin", "Some_tile.tex", title}));
        std::filesystem::remove(dir / title);
    }
}

#ifndef _WIN32
std::string FileText(const std::string& path) {
    const Bytes bytes = tileset_test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Ctrl+C or SIGTERM while a large picture is drawn: the program removes its
// temporary file, says so and ends by that very signal, as Unix tools do.
TEST(Render, AStopSignalLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "planet.png";
    const std::string err = dir.path().string() + ".err";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::vector<std::string> before = FolderNames(dir.path());
        const pid_t child =
            StartTool({"render", set, png, "--width", "16384", "--background", "earth"}, err);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(WaitUntilExists(png + ".velmora-" + std::to_string(child) + ".tmp"));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
        EXPECT_EQ(FolderNames(dir.path()), before);
        EXPECT_EQ(FileText(err), "velmora-tiles: interrupted\n");
    }
    std::filesystem::remove(err);
}

// A run killed outright leaves its temporary file; the next render beside it
// removes it, and nothing else: not a running program's, not the user's.
TEST(Render, TheNextRenderRemovesAKilledRunsTemporaryFile) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "planet.png";
    const std::string killed = png + ".velmora-99999999.tmp"; // no such process
    const std::vector<std::string> kept = {png + ".velmora-" + std::to_string(getpid()) + ".tmp",
                                           png + ".tmp", png + ".velmora-x1.tmp"};
    for (const std::string& path : kept) {
        WriteBytes(path, {1});
    }
    WriteBytes(killed, {1});
    const ToolRun run = RunTool({"render", set, png, "--width", "256"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(killed));
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

// Without --force a picture never replaces a file, not even one that
// appeared while the picture was drawn.
TEST(Render, AFileThatAppearsMeanwhileIsNotReplaced) {
    TempDir dir;
    const std::string set = WriteSet(dir, "Some", SOME_TILES);
    const std::string png = dir / "planet.png";
    const std::string err = dir.path().string() + ".err";
    const pid_t child = StartTool({"render", set, png, "--width", "1024"}, err);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitUntilExists(png + ".velmora-" + std::to_string(child) + ".tmp"));
    WriteBytes(png, {1, 2, 3});
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(FileText(err), "velmora-tiles: " + png + " exists already; --force replaces it\n");
    EXPECT_EQ(tileset_test::ReadBytes(png), (Bytes{1, 2, 3}));
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{"Some_tile.bin", "Some_tile.tex", "planet.png"}));
    std::filesystem::remove(err);
}
#endif

} // namespace
