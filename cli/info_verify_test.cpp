// velmora-tiles info and verify, run as a script would: on a set written by the
// window program's Save, on sets broken one way at a time, and on paths that
// are no description files at all.
#include "cli/cli_test_support.h"
#include "planet/repair_test_support.h"
#include "texture/texture_test_support.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using nlohmann::json;
using tileset_test::Bytes;
using tileset_test::EntryOffset;
using tileset_test::ReadBytes;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

// Sixteen texel indices of zero, so each texel takes the first endpoint colour. The kind of a test
// block therefore rests on the order of its two endpoints alone.
constexpr int ZERO_INDICES[16] = {};

// Tile images with a proper DXT1 header, so that a clean set verifies clean.
Bytes GeTile() {
    // Both endpoints are equal. The tests below expect this to count as four-colour (flags 1), so
    // this image also pins the boundary case of the endpoint comparison.
    return texture_test::MakeTileImage({}, texture_test::MakeBlock(0x1234, 0x1234, ZERO_INDICES));
}
Bytes LtTile() {
    // The first endpoint is below the second, which in DXT1 selects the three-colour mode. An
    // image of such blocks is expected to give flags 2.
    return texture_test::MakeTileImage({}, texture_test::MakeBlock(0x0001, 0xFFFF, ZERO_INDICES));
}
Bytes MixedTile() {
    Bytes image = GeTile();
    // One block with its first endpoint below the second, among blocks with equal endpoints, is
    // enough to make the image hold both kinds (flags 3).
    tileset_test::SetBlock(image, 7, 0x0000, 0x0001);
    return image;
}

// Pads with zeros to four digits as the tool's messages do, so tile 13 becomes "0013". The buffer
// has room for seven characters and the terminator, and snprintf would cut anything longer.
std::string Tile4(int32_t tile) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", tile);
    return text;
}

// Splits at each newline and drops it. Text after the last newline is not returned but fails the
// test: "a\nb" yields just "a", with start at 2 and a size of 3. Empty output yields no lines and
// passes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the output does not end in a newline";
    return lines;
}

// A set written by SaveTileSet: three tiles of four-colour blocks and one of
// both kinds (present, in file order: tiles[0..3]), and tile 50 of
// three-colour blocks only, which Save leaves out but whose flags it records.
struct SavedSet {
    // Declared before the paths because their initialisers use it, and members are initialised in
    // order of declaration. It is also destroyed after them.
    TempDir dir;
    std::string description = dir / "Earth_tile.bin";
    std::string texture = dir / "Earth_tile.tex";
    // Listed out of order on purpose, then sorted by the constructor. After that the index of a
    // tile here is also the chunk that Save is expected to give it.
    std::vector<int32_t> tiles = {1455, 300, 13, 0};
    static constexpr int32_t LT_TILE = 50;

    SavedSet() {
        // File order is the order of the entries in the description, which EntryOffset gives, and
        // not the order of tile numbers. Without this sort, tiles[k] would not stand for chunk k
        // in the tests.
        std::sort(tiles.begin(), tiles.end(),
                  [](int32_t a, int32_t b) { return EntryOffset(a) < EntryOffset(b); });
        const std::string source = dir / "source.tex";
        // The order here fixes both the place of each image in the source file and the kind each
        // tile gets: tiles[0] to tiles[2] give flags 1, tiles[3] gives flags 3 and LT_TILE gives
        // flags 2.
        const std::vector<std::pair<int32_t, Bytes>> images = {
            {tiles[0], GeTile()},    {tiles[1], GeTile()}, {tiles[2], GeTile()},
            {tiles[3], MixedTile()}, {LT_TILE, LtTile()},
        };
        auto registry = std::make_unique<TileRegistry>();
        Bytes all;
        for (size_t k = 0; k < images.size(); ++k) {
            all.insert(all.end(), images[k].second.begin(), images[k].second.end());
            // The last argument, k, matches the place of the image in the source file, because the
            // images are appended to it in the same loop.
            tileset_test::Fill(*registry, images[k].first, source, true, false,
                               static_cast<int32_t>(k));
        }
        // The registry entries name this file by path, so it has to be on disk before SaveTileSet
        // runs.
        WriteBytes(source, all);
        // The base path ends in a dot, and the save adds "bin" and "tex" to it, which gives the
        // two paths held above. EXPECT is used because the ASSERT macros return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(SaveTileSet(*registry, dir / "Earth_tile."));
    }
};

TEST(InfoCommand, ShowsASavedSet) {
    const SavedSet set;
    const ToolRun text = RunTool({"info", set.description});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The whole text output is compared, so a changed word, an added line or a new order fails
    // here. Name is the file name without "_tile.bin", 1456 is 364 records of four entries, and
    // 131584 is four images of 32896 bytes.
    const std::vector<std::string> expected = {
        "Name: Earth",
        "Description: " + set.description,
        "Texture: " + set.texture,
        "Tiles: 4 of 1456",
        "Texture bytes: 131584 of 131584 expected",
        "Block kinds: 3 four-colour only (flags 1), 0 three-colour only (flags 2), 1 both or "
        "unexamined (flags 3), 0 other",
    };
    EXPECT_EQ(Lines(text.out), expected);

    const ToolRun run = RunTool({"info", set.description, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one object on one line";
    const json info = json::parse(run.out);
    // Exactly the eight keys checked below. A new key in the output has to be added here as well.
    EXPECT_EQ(info.size(), 8u) << info.dump();
    EXPECT_EQ(info.at("problems"), json::array());
    EXPECT_EQ(info.at("name"), "Earth");
    EXPECT_EQ(info.at("description"), set.description);
    EXPECT_EQ(info.at("texture"), set.texture);
    EXPECT_EQ(info.at("tiles_present"), 4);
    EXPECT_EQ(info.at("texture_bytes"), 4 * 32896);
    EXPECT_EQ(info.at("texture_bytes_expected"), 4 * 32896);
    const json& tiles = info.at("tiles");
    ASSERT_EQ(tiles.size(), 1456u);
    // Save numbers the chunks in file order, so the expected chunk counts up as the loop walks the
    // entries.
    int32_t nextChunk = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        // The table holds four tiles to a row and its rows follow file order: entry 5 is row 1,
        // column 1.
        const int32_t tile = TileGroupTable[i / 4][i % 4];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(tiles[i].size(), 3u);
        EXPECT_EQ(tiles[i].at("tile"), tile);
        const bool present = std::count(set.tiles.begin(), set.tiles.end(), tile) != 0;
        // The counter moves on for present tiles alone, since the other branch does not evaluate
        // it. Absent tiles have chunk -1.
        EXPECT_EQ(tiles[i].at("chunk"), present ? nextChunk++ : -1);
        // Save records the kinds of every tile it examined, written or not.
        const int32_t flags = tile == set.tiles[3]        ? 3
                              : present                   ? 1
                              : tile == SavedSet::LT_TILE ? 2
                                                          : 3;
        // A tile that was neither written nor examined has flags 3, the same value as a tile with
        // both kinds. That is why the text output says "both or unexamined".
        EXPECT_EQ(tiles[i].at("flags"), flags);
    }
}

// Info passes on what the entries hold without judging it: odd chunks and unknown flags come out
// unchanged, and the exit code stays 0 even with the texture file missing.
TEST(InfoCommand, ReportsFlagsAndTheTextureAsStored) {
    const TempDir dir;
    const std::string description = dir / "Odd_tile.bin";
    // Each item is a tile with its chunk and flags. Chunk -2 is negative but still differs from
    // -1, the mark of an absent tile. Tile 11 is absent yet carries flags 2.
    Bytes bytes = tileset_test::MakeDescription(
        {{7, {0, 2}}, {8, {5, 7}}, {9, {-2, 1}}, {10, {2147483647, 3}}, {11, {-1, 2}}});
    bytes.push_back(0xFF); // ignored, as the window program ignores it
    WriteBytes(description, bytes);

    const ToolRun text = RunTool({"info", description});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 6u) << text.out;
    // Tiles 7, 8, 9 and 10 count as present, tile 9 with its chunk -2 included. Tile 11 with chunk
    // -1 does not.
    EXPECT_EQ(lines[3], "Tiles: 4 of 1456");
    // The expected size follows from the number of present tiles, 4 * 32896, and not from the
    // highest chunk number, which here would give a size of many terabytes.
    EXPECT_EQ(lines[4], "Texture bytes: missing, 131584 expected");
    // The kinds are counted over present tiles. Tile 11's flags 2 are left out, or the
    // three-colour count would be 2. Flags 7 fall under "other".
    EXPECT_EQ(lines[5], "Block kinds: 1 four-colour only (flags 1), 1 three-colour only (flags 2), "
                        "1 both or unexamined (flags 3), 1 other");

    const json info = json::parse(RunTool({"info", description, "--json"}).out);
    // A missing texture is null and not 0, so that a script can tell it from an empty file.
    EXPECT_TRUE(info.at("texture_bytes").is_null());
    EXPECT_EQ(info.at("texture_bytes_expected"), 4 * 32896);
    const json& tiles = info.at("tiles");
    // Tile 12 was not given to MakeDescription and shows the values of an untouched entry: chunk
    // -1 and flags 3.
    for (const auto& [tile, chunk, flags] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
             {7, 0, 2}, {8, 5, 7}, {9, -2, 1}, {10, 2147483647, 3}, {11, -1, 2}, {12, -1, 3}}) {
        // The JSON array is in file order, so the byte offset of an entry divided by the size of
        // one entry is its index in the array.
        const size_t at = EntryOffset(tile) / TILE_ENTRY_BYTES;
        EXPECT_EQ(tiles[at].at("tile"), tile);
        EXPECT_EQ(tiles[at].at("chunk"), chunk) << tile;
        EXPECT_EQ(tiles[at].at("flags"), flags) << tile;
    }
}

TEST(VerifyCommand, ASavedSetIsClean) {
    const SavedSet set;
    const ToolRun text = RunTool({"verify", set.description});
    EXPECT_EQ(text.exitCode, 0) << text.out;
    EXPECT_EQ(text.out, set.description + ": ok, 4 tiles\n");
    EXPECT_EQ(text.err, "");

    const ToolRun run = RunTool({"verify", set.description, "--json"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Parsed values are compared, so spacing and the order of keys in the output do not matter.
    EXPECT_EQ(json::parse(run.out), json::parse(R"({"ok": true, "problems": []})"));
}

// The files of a set, to be broken by a case.
struct SetFiles {
    Bytes description;
    Bytes texture;
    // False means that no texture file is written at all, which is a different case from an empty
    // one.
    bool hasTexture = true;
};

// Decodes the entry, changes the chunk and encodes it back in place, so the flags keep their
// stored value. The description must still be long enough to hold the entry.
void SetChunk(Bytes& description, int32_t tile, int32_t chunk) {
    TileEntry entry = tileset_test::EntryOf(description, tile);
    entry.chunkIndex = chunk;
    EncodeTileEntry(entry, description.data() + EntryOffset(tile));
}

// Overwrites the chunk in place and does not grow the texture, so the whole chunk must already lie
// inside it. The flags in the description stay as they were, which is how a mismatch is made.
void PutChunkImage(Bytes& texture, int32_t chunk, const Bytes& image) {
    std::copy(image.begin(), image.end(), texture.begin() + TileImageOffset(chunk));
}

TEST(VerifyCommand, ListsEveryProblemOfABrokenSet) {
    const SavedSet set;
    // In the clean set t[k] is the tile stored in chunk k. The expected problems below rely on
    // this.
    const std::vector<int32_t>& t = set.tiles;
    // The size of one chunk in bytes, 32896, and not a chunk number. The cut at 3 * chunk + 100
    // leaves 98788 bytes, so chunks 0 to 2 are whole and chunk 3 is not.
    const int32_t chunk = static_cast<int32_t>(TILE_IMAGE_BYTES);
    // One way to break a set, with the full list of problems it must cause, in the order reported.
    // The functions may capture the locals of the test by reference, because they run before it
    // ends.
    struct Case {
        std::string name;
        std::function<void(SetFiles&)> breakSet;
        std::vector<std::pair<std::string, int32_t>> problems; // kind and tile (NO_TILE for none)
        std::string mentioned;                                 // in the text output
    };
    // Problems are listed with the description's size first, then the tiles in file order, then a
    // texture that is too long. One fault can give two problems for a tile, as a duplicate chunk
    // is also out of order. The huge chunk needs 64-bit offsets: 2147483647 * 32896 is
    // 70643622051712.
    const std::vector<Case> cases = {
        {"empty description",
         [](SetFiles& f) { f.description.clear(); },
         {{"description-size", NO_TILE}},
         "is 0 bytes long, not 11648"},
        {"description one byte short",
         [](SetFiles& f) { f.description.pop_back(); },
         {{"description-size", NO_TILE}},
         "is 11647 bytes long, not 11648"},
        {"description one byte long",
         [](SetFiles& f) { f.description.push_back(0); },
         {{"description-size", NO_TILE}},
         "the 1 byte after its 364 records is ignored"},
        {"texture cut inside the last tile",
         [&](SetFiles& f) { f.texture.resize(3 * chunk + 100); },
         {{"texture-short", t[3]}},
         "the texture file ends after 98788 bytes"},
        {"texture longer by a whole chunk",
         [&](SetFiles& f) { f.texture.resize(5 * chunk, 0x55); },
         {{"texture-long", NO_TILE}},
         "holds 32896 bytes after chunk 3"},
        {"texture longer by a few bytes",
         [](SetFiles& f) { f.texture.resize(f.texture.size() + 5); },
         {{"texture-long", NO_TILE}},
         "holds 5 bytes after chunk 3"},
        {"negative chunks",
         [&](SetFiles& f) {
             // Both values must differ from -1, which would merely make the tile absent. Chunks 1
             // and 3 are now named by no tile, yet no texture-long is expected beside the two
             // range problems.
             SetChunk(f.description, t[1], -2);
             SetChunk(f.description, t[3], -5);
         },
         {{"chunk-range", t[1]}, {"chunk-range", t[3]}},
         "chunk -5 is out of range"},
        // The window program reads tile t[2]'s image at its place; others cannot read it.
        {"huge chunk",
         [&](SetFiles& f) { SetChunk(f.description, t[2], 2147483647); },
         {{"chunk-order", t[2]}, {"texture-short", t[2]}},
         "chunk 2147483647 lies beyond the end of the texture file: it starts at byte "
         "70643622051712"},
        {"duplicate chunk",
         [&](SetFiles& f) { SetChunk(f.description, t[2], 1); },
         {{"chunk-duplicate", t[2]}, {"chunk-order", t[2]}},
         "tiles " + Tile4(t[1]) + " and " + Tile4(t[2]) + " both name chunk 1"},
        {"chunks out of order",
         [&](SetFiles& f) {
             // Tiles t[1] and t[2] exchange their chunks. Both chunks stay in range and unique,
             // and the two images are alike, so the flags still match and the order is the one
             // thing wrong.
             SetChunk(f.description, t[1], 2);
             SetChunk(f.description, t[2], 1);
         },
         {{"chunk-order", t[1]}, {"chunk-order", t[2]}},
         "stored chunk 2 is not its place in file order: the window program reads chunk 1 for it"},
        {"flags that do not match the image",
         [](SetFiles& f) { PutChunkImage(f.texture, 1, LtTile()); },
         {{"flags-mismatch", t[1]}},
         "stored flags 1 (four-colour blocks only) but the image in chunk 1 has three-colour "
         "blocks only (flags 2)"},
        {"bad DDS headers",
         [](SetFiles& f) {
             // Spoils the first byte of the magic that opens a DDS file.
             f.texture[TileImageOffset(0)] = 'X';
             // The FourCC of the pixel format lies 84 bytes into a DDS file, counted from the
             // magic. Chunk 0 fails by its magic and chunk 2 by its format, so two separate header
             // checks are covered.
             texture_test::PutUint32(f.texture, TileImageOffset(2) + 84, 0x35545844); // DXT5
         },
         {{"dds-header", t[0]}, {"dds-header", t[2]}},
         "the image in chunk 2 has FourCC DXT5"},
        {"missing texture file",
         [](SetFiles& f) { f.hasTexture = false; },
         {{"texture-short", t[0]},
          {"texture-short", t[1]},
          {"texture-short", t[2]},
          {"texture-short", t[3]}},
         "chunk 3 cannot be read: there is no texture file"},
        {"problems of the files around those of the tiles",
         [](SetFiles& f) {
             // One byte too many leaves all the entries readable, so the check goes on to the
             // tiles and the texture.
             f.description.push_back(0);
             f.texture.push_back(0);
             // The tile's stored flags are 3, while the new image has four-colour blocks only.
             // This fault is made last but must be reported between the two about file sizes.
             PutChunkImage(f.texture, 3, GeTile());
         },
         {{"description-size", NO_TILE}, {"flags-mismatch", t[3]}, {"texture-long", NO_TILE}},
         "stored flags 3 (both kinds of block) but the image in chunk 3 has four-colour"},
        {"a texture for a description without tiles",
         [](SetFiles& f) { f.description = tileset_test::MakeDescription({}); },
         {{"texture-long", NO_TILE}},
         "holds 131584 bytes but the description uses no chunk"},
    };
    const SetFiles clean{ReadBytes(set.description), ReadBytes(set.texture)};
    // The cases cut and patch at offsets worked out from these sizes, so the test stops here if
    // the clean set has another size.
    ASSERT_EQ(clean.description.size(), DESCRIPTION_FILE_BYTES);
    ASSERT_EQ(clean.texture.size(), 4 * TILE_IMAGE_BYTES);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFiles files = clean;
        c.breakSet(files);
        // Each case gets a base name of its own. With a shared name, the case without a texture
        // would find the one written by the case before it.
        const std::string base = set.dir / ("Broken" + std::to_string(n++) + "_tile.");
        WriteBytes(base + "bin", files.description);
        if (files.hasTexture) {
            WriteBytes(base + "tex", files.texture);
        }

        const ToolRun text = RunTool({"verify", base + "bin"});
        EXPECT_EQ(text.exitCode, 1);
        const size_t count = c.problems.size();
        // Stderr carries just the count, with the singular for one problem. The problems
        // themselves go to stdout.
        EXPECT_EQ(text.err, "velmora-tiles: " + base + "bin: " + std::to_string(count) +
                                (count == 1 ? " problem\n" : " problems\n"));
        EXPECT_NE(text.out.find(c.mentioned), std::string::npos) << text.out;
        const std::vector<std::string> lines = Lines(text.out);

        const ToolRun run = RunTool({"verify", base + "bin", "--json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        const json result = json::parse(run.out);
        EXPECT_EQ(result.size(), 2u);
        EXPECT_EQ(result.at("ok"), false);
        const json& problems = result.at("problems");
        // Both sizes are asserted before the loop, which indexes the two lists by the same i. This
        // also shows that text and JSON report the same number of problems.
        ASSERT_EQ(problems.size(), count) << run.out;
        ASSERT_EQ(lines.size(), count) << text.out;
        for (size_t i = 0; i < count; ++i) {
            const auto& [kind, tile] = c.problems[i];
            EXPECT_EQ(problems[i].size(), 3u);
            EXPECT_EQ(problems[i].at("kind"), kind) << i;
            const std::string message = problems[i].at("message");
            // A problem of a whole file has a null tile in JSON and no prefix in the text. For a
            // problem of a tile, the text puts "tile NNNN: " before the JSON message.
            if (tile == NO_TILE) {
                EXPECT_TRUE(problems[i].at("tile").is_null()) << i;
                EXPECT_EQ(lines[i], message);
            } else {
                EXPECT_EQ(problems[i].at("tile"), tile) << i;
                EXPECT_EQ(lines[i], "tile " + Tile4(tile) + ": " + message);
            }
        }
    }
}

TEST(InfoVerifyCommands, FailOnWhatIsNoDescriptionFile) {
    const TempDir dir;
    const std::string missing = dir / "Missing_tile.bin";
    const std::string folder = dir / "Folder_tile.bin";
    // The folder bears a proper description name, so it is refused for what it is and not for how
    // it is called.
    std::filesystem::create_directory(folder);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"info", missing}, "cannot read " + missing + ": no such file"},
        {{"info", folder, "--json"}, folder + " is a folder, not a file"},
        {{"verify", missing}, "cannot read " + missing + ": no such file"},
        {{"verify", folder}, folder + " is a folder, not a file"},
    };
    // Info prints nothing on stdout here even with --json, and the message goes to stderr. Verify
    // with --json behaves differently and has its own test below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n");
    }
}

// A description too short for its entries is reported by info as verify
// reports it: the problem on stdout (in --json one object with what can be
// told of the set), exit 1, and the count on stderr only without --json.
TEST(InfoCommand, ReportsADescriptionTooShortAsVerifyDoes) {
    const TempDir dir;
    const std::string empty = dir / "Empty_tile.bin";
    WriteBytes(empty, {});
    const std::string shortOne = dir / "Short_tile.bin";
    // One byte short of a full description. The contents do not matter, since the size alone makes
    // the entries unreadable.
    WriteBytes(shortOne, Bytes(DESCRIPTION_FILE_BYTES - 1));
    // A texture of an odd size beside the short description shows that info still reports the
    // texture's length. The empty description has no texture, which gives null.
    WriteBytes(dir / "Short_tile.tex", Bytes(100));
    const struct {
        std::string path;
        std::string name;
        // Held as json so that one field can be either null or a number.
        json textureBytes;
        std::string problem;
    } cases[] = {
        {empty, "Empty", nullptr,
         "the description file is 0 bytes long, not 11648 (364 records of 32 bytes): its "
         "entries cannot be read"},
        {shortOne, "Short", 100,
         "the description file is 11647 bytes long, not 11648 (364 records of 32 bytes): its "
         "entries cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun text = RunTool({"info", c.path});
        EXPECT_EQ(text.exitCode, 1);
        const std::vector<std::string> lines = {"Name: " + c.name, "Description: " + c.path,
                                                "Texture: " + TexturePathFor(c.path), c.problem};
        EXPECT_EQ(Lines(text.out), lines);
        // One problem is counted on stderr, although stdout also holds the three lines on name and
        // paths.
        EXPECT_EQ(text.err, "velmora-tiles: " + c.path + ": 1 problem\n");
        // verify names the same problem in the same words.
        EXPECT_EQ(Lines(RunTool({"verify", c.path}).out), std::vector<std::string>{c.problem});

        const ToolRun run = RunTool({"info", c.path, "--json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        // Checked before parsing, so that malformed output fails with its text shown. json::parse
        // would throw instead.
        ASSERT_TRUE(json::accept(run.out)) << run.out;
        const json info = json::parse(run.out);
        EXPECT_EQ(info.at("name"), c.name);
        EXPECT_EQ(info.at("description"), c.path);
        // Values that depend on the entries are null, not 0, because the number of tiles is
        // unknown here.
        EXPECT_TRUE(info.at("tiles_present").is_null());
        EXPECT_EQ(info.at("texture_bytes"), c.textureBytes);
        EXPECT_TRUE(info.at("texture_bytes_expected").is_null());
        EXPECT_EQ(info.at("tiles"), json::array());
        // The inner braces hold three pairs that begin with a string and so become an object. The
        // outer braces hold that one object and so become an array.
        const json problems = {
            {{"kind", "description-size"}, {"tile", nullptr}, {"message", c.problem}}};
        EXPECT_EQ(info.at("problems"), problems);
    }
}

// verify --json prints its object whatever happens, so that a report written
// to a file is never empty: a description that cannot be read, or a set
// whose interrupted save cannot be made whole, is a problem of its own kind.
TEST(VerifyCommand, JsonIsPrintedAlsoWhenNothingCanBeChecked) {
    const TempDir dir;
    const std::string missing = dir / "Missing_tile.bin";
    const std::string folder = dir / "Folder_tile.bin";
    std::filesystem::create_directory(folder);
    const std::string journaled = dir / "Journaled_tile.bin";
    WriteBytes(journaled, tileset_test::MakeDescription({}));
    // The description itself is a valid one without tiles. This one-byte journal beside it is what
    // makes the recovery fail.
    WriteBytes(dir / "Journaled_tile.jnl", {'?'});
    std::string recovery;
    // Run here first to get the exact message. The commands below must fail on the same journal
    // with the same text, so this call has to leave it in place.
    ASSERT_FALSE(RecoverTileSet(journaled, recovery));
    struct Case {
        std::string path;
        std::string kind;
        std::string message;
    };
    std::vector<Case> cases = {
        {missing, "description-missing", "cannot read " + missing + ": no such file"},
        {folder, "description-missing", folder + " is a folder, not a file"},
        {journaled, "interrupted-save", recovery},
    };
#ifndef _WIN32
    // Opening a FIFO for reading normally waits until a writer opens it, and there is none here. A
    // command that simply opened the path would hang, so the test also shows that the file type is
    // checked first.
    const std::string fifo = dir / "Fifo_tile.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "description-missing", fifo + " is not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = RunTool({"verify", c.path, "--json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces. json::array makes the list an array even with a single element.
        EXPECT_EQ(
            json::parse(run.out),
            (json{{"ok", false},
                  {"problems",
                   json::array({{{"kind", c.kind}, {"tile", nullptr}, {"message", c.message}}})}}));
        // Without --json the message alone, on stderr.
        const ToolRun text = RunTool({"verify", c.path});
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "velmora-tiles: " + c.message + "\n");
    }
    // Info meets the same journal and gives the same message as verify, also with exit code 1.
    const ToolRun info = RunTool({"info", journaled});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, "velmora-tiles: " + recovery + "\n");
}

// verify --seams on a set made from a textured picture with a turned tile,
// two exchanged tiles and a tile from elsewhere: each reported as what it
// is, in text and JSON; without --seams the same set verifies clean.
TEST(VerifyCommand, SeamsNameTurnedSwappedAndForeignTiles) {
    using repair_test::BlockTile;
    TempDir dir;
    // Plants two faults: the tile at (2, 1) is turned by 90 degrees, and those at (0, 0) and (5,
    // 2) have exchanged images.
    const std::string set =
        repair_test::WritePlanted(dir, {{BlockTile(2, 1), TileTurn::Turn90},
                                        {BlockTile(0, 0), TileTurn::None, BlockTile(5, 2)}});
    // Adds the third fault by writing the image of (7, 3) over the tile at (7, 0). The tile at (7,
    // 3) keeps its own image, so this is a copy and not an exchange. It must follow WritePlanted,
    // which creates the set.
    repair_test::PutTile(dir, BlockTile(7, 0),
                         repair_test::ImageAt(repair_test::Base().texture,
                                              repair_test::Base().chunks[BlockTile(7, 3)]));
    // Sizes, headers, chunks and flags are all still in order, so the plain check has nothing to
    // report. The faults show only when the edges of neighbouring tiles are compared.
    EXPECT_EQ(RunTool({"verify", set}).exitCode, 0);

    const ToolRun text = RunTool({"verify", set, "--seams"});
    EXPECT_EQ(text.exitCode, 1);
    const std::vector<std::string> lines = Lines(text.out);
    // One line for the turned tile, one for the exchanged pair as a whole and two for seams of the
    // foreign tile.
    ASSERT_EQ(lines.size(), 4u) << text.out;
    EXPECT_EQ(lines[0],
              "tile " + Tile4(BlockTile(2, 1)) + ": fits its neighbours when turned 90\u00B0");
    EXPECT_EQ(lines[1], "tiles " + Tile4(BlockTile(0, 0)) + " and " + Tile4(BlockTile(5, 2)) +
                            " fit each other's places");
    // The test leaves open which neighbour each line names and what the score is. It asks for the
    // foreign tile's number and the wording around them.
    for (const std::string& line : {lines[2], lines[3]}) {
        // rfind with position 0 can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(line.rfind("tiles ", 0), 0u) << line;
        EXPECT_NE(line.find(Tile4(BlockTile(7, 0))), std::string::npos) << line;
        EXPECT_NE(line.find(": edge does not match (score "), std::string::npos) << line;
    }
    EXPECT_EQ(text.err, "velmora-tiles: " + set + ": 4 problems\n");

    const ToolRun run = RunTool({"verify", set, "--seams", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const json report = json::parse(run.out);
    EXPECT_EQ(report["ok"], false);
    const json& problems = report["problems"];
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0]["kind"], "orientation");
    EXPECT_EQ(problems[0]["tile"], BlockTile(2, 1));
    // The turn is a string in the JSON, not a number.
    EXPECT_EQ(problems[0]["turn"], "90");
    // For seam problems the JSON message is the whole text line, with the tile number in it. The
    // problems of the plain check keep the number out of their message.
    EXPECT_EQ(problems[0]["message"], lines[0]);
    EXPECT_EQ(problems[1]["kind"], "swapped");
    EXPECT_EQ(problems[1]["other"], BlockTile(5, 2));
    for (size_t k : {2u, 3u}) {
        EXPECT_EQ(problems[k]["kind"], "seam");
        EXPECT_TRUE(problems[k]["other"].is_number_integer());
        EXPECT_GT(problems[k]["score"].get<double>(), 2.5);
        EXPECT_EQ(problems[k]["message"], lines[k]);
    }

    // The unplanted set has nothing to report.
    TempDir clean;
    const std::string base = repair_test::WritePlanted(clean, {});
    const ToolRun ok = RunTool({"verify", base, "--seams"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.out, base + ": ok, 32 tiles\n");
}

// verify --seams on a set with a tile from another source, darker and
// tinted: named as colour, in text and JSON with the gain and offset fitted
// (the tile's channel about gain times its neighbours' plus offset).
TEST(VerifyCommand, SeamsNameRecolouredTiles) {
    using repair_test::BlockTile;
    TempDir dir;
    // Nothing is planted, so the recoloured tile written below is the one fault in the set.
    const std::string set = repair_test::WritePlanted(dir, {});
    const int32_t tile = BlockTile(3, 1);
    // The first two groups are gain and offset by channel. A neighbour's value of 100 becomes
    // about 0.8 * 100 + 10 = 90 in the first channel, 85 in the second and 100 in the third.
    const repair_test::Recolour recolour{{0.8, 0.9, 1.1}, {10, -5, -10}, {1, 1, 1}};
    repair_test::PutTile(
        dir, tile,
        repair_test::Recoloured(
            repair_test::ImageAt(repair_test::Base().texture,
                                 repair_test::Base().chunks[static_cast<size_t>(tile)])
                .data(),
            recolour));

    const ToolRun text = RunTool({"verify", set, "--seams"});
    EXPECT_EQ(text.exitCode, 1);
    // The whole output is compared, so the tile must be named once as a colour problem, with no
    // seam lines for its edges beside it.
    EXPECT_EQ(text.out, "tile " + Tile4(tile) + ": colours differ from its neighbours\n");
    EXPECT_EQ(text.err, "velmora-tiles: " + set + ": 1 problem\n");

    const ToolRun run = RunTool({"verify", set, "--seams", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const json report = json::parse(run.out);
    EXPECT_EQ(report["ok"], false);
    ASSERT_EQ(report["problems"].size(), 1u) << run.out;
    const json& problem = report["problems"][0];
    EXPECT_EQ(problem["kind"], "colour");
    EXPECT_EQ(problem["tile"], tile);
    EXPECT_EQ(problem["message"], "tile " + Tile4(tile) + ": colours differ from its neighbours");
    // Both sizes are asserted first because the loop indexes the two arrays by channel.
    ASSERT_EQ(problem["gain"].size(), 3u);
    ASSERT_EQ(problem["offset"].size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        const double gain = problem["gain"][c].get<double>();
        const double offset = problem["offset"][c].get<double>();
        // The tolerances are wide because errors in a fitted gain and offset can cancel out: at a
        // value of 130, a gain 0.06 too low is nearly made up by an offset 8 too high.
        EXPECT_NEAR(gain, recolour.gain[c], 0.06) << "channel " << c;
        EXPECT_NEAR(offset, recolour.offset[c], 8) << "channel " << c;
        // Rounded as verify rounds them.
        EXPECT_DOUBLE_EQ(gain, std::round(gain * 100) / 100);
        // Rounding the value again must not change it, which shows that the output has at most one
        // decimal: 9.84 would become 9.8 and fail.
        EXPECT_DOUBLE_EQ(offset, std::round(offset * 10) / 10);
    }
}

} // namespace
