// Core tests of extracting and packing for what the command-line tests cannot
// reach: files that change while the work is under way (through the progress
// function, which runs in the middle of it), and the exact limits of names.
// Everything else is tested through the program in cli/extract_pack_test.cpp.
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_pack.h"

#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tileset_test;

namespace {

namespace fs = std::filesystem;

std::string In(const fs::path& folder, const std::string& name) {
    return (folder / name).string();
}

TEST(TileFileSetName, AcceptsWhatMakesAFileNameForEveryTile) {
    const std::string accepted[] = {
        "Earth",  "a",   "Moon base",          "a.b",
        "x_9_12", "._.", std::string(244, 'n')}; // "_9_0000.dds" makes it 255
    for (const std::string& name : accepted) {
        EXPECT_EQ(TileFileSetNameProblem(name), "") << name;
    }
    struct Refused {
        std::string name;
        std::string problem;
    };
    const Refused refused[] = {
        {"", "it is empty"},
        {"a/b", "it contains '/'"},
        {"a\\b", "it contains '\\'"},
        {"c:", "it contains ':'"},
        {"a*", "it contains '*'"},
        {"tab\there", "it contains a control character"},
        {std::string(245, 'n'), "it makes file names longer than 255 characters"},
        {std::string(300, 'n'), "it is too long for a file name"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(TileFileSetNameProblem(r.name), r.problem) << r.name;
    }
}

TEST(BinExtension, IsTheTitlesExtensionInAnyCase) {
    for (const char* path : {"a.bin", "a.BIN", "x/a_tile.Bin", "a.tex.bin"}) {
        EXPECT_TRUE(HasBinExtension(path)) << path;
    }
    for (const char* path : {"a.bi", "abin", "a.", "a.bin.tex", "a.binx", "set.bin/tiles"}) {
        EXPECT_FALSE(HasBinExtension(path)) << path;
    }
}

std::string TileTitle(int32_t tile) {
    char title[32];
    std::snprintf(title, sizeof title, "Earth_9_%04d.dds", static_cast<int>(tile));
    return title;
}

// The tiles of the first group records, in the order of their entries.
std::vector<int32_t> TilesOfGroups(int32_t groups) {
    std::vector<int32_t> tiles;
    for (int32_t r = 0; r < groups; ++r) {
        for (const int32_t tile : TileGroupTable[r]) {
            tiles.push_back(tile);
        }
    }
    return tiles;
}

TEST(PackTileSet, ATileThatVanishesDuringTheSaveFailsIt) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a set" : "a new set");
        TempDir dir;
        const fs::path tiles = dir.path() / "tiles";
        fs::create_directory(tiles);
        for (const int32_t tile : TilesOfGroups(2)) {
            WriteBytes(In(tiles, TileTitle(tile)), GeImage(static_cast<uint8_t>(tile)));
        }
        const std::string out = dir / "Out_tile.bin";
        if (replacing) {
            WriteBytes(out, {1});
        }
        // A tile of group record 1: gone once record 0 is written.
        const int32_t gone = TileGroupTable[1][2];
        const std::string vanishing = In(tiles, TileTitle(gone));
        const PackResult result =
            PackTileSet(out, {tiles.string()}, true, [&](int64_t done, int64_t) {
                if (done == 1) {
                    fs::remove(vanishing);
                }
            });
        // The set is not committed: an older one stays as it was.
        EXPECT_EQ(result.status, PackStatus::Failed);
        EXPECT_EQ(result.message,
                  "cannot read tile " + std::to_string(gone) + " any more; nothing was saved");
        if (replacing) {
            EXPECT_EQ(FolderNames(dir.path()),
                      (std::vector<std::string>{"Out_tile.bin", "tiles"}));
            EXPECT_TRUE(ReadBytes(out) == Bytes{1});
        } else {
            EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"tiles"});
        }
    }
    RemoveScratchFiles();
}

// A set of the tiles of the first group records.
void WriteSet(const std::string& description, int32_t groups) {
    std::vector<std::pair<int32_t, TileEntry>> entries;
    std::vector<Bytes> images;
    for (const int32_t tile : TilesOfGroups(groups)) {
        entries.push_back({tile, TileEntry{static_cast<int32_t>(images.size()), 1}});
        images.push_back(GeImage(static_cast<uint8_t>(tile)));
    }
    WriteBytes(description, MakeDescription(entries));
    WriteBytes(TexturePathFor(description), Concat(images));
}

TEST(ExtractTileSet, AFailedRenameTakesBackEverythingTheRunMade) {
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        TempDir dir;
        const std::string set = dir / "Earth_tile.bin";
        WriteSet(set, 2);
        const fs::path out = dir.path() / "out";
        // Once every file is written, a folder takes the name of the last
        // tile's file: its rename fails after the others have been renamed
        // into place. Without force it is never replaced, and says so.
        const int32_t last = TileGroupTable[1][3];
        const std::string blocker = In(out, TileTitle(last));
        const ExtractResult result =
            ExtractTileSet(set, out.string(), "Earth", force, [&](int64_t done, int64_t total) {
                if (done == total) {
                    fs::create_directory(blocker);
                }
            });
        if (force) {
            EXPECT_EQ(result.status, ExtractStatus::Failed);
            EXPECT_EQ(result.message.rfind("cannot write " + blocker + ": ", 0), 0u)
                << result.message;
        } else {
            EXPECT_EQ(result.status, ExtractStatus::Exists);
            EXPECT_EQ(result.message, blocker + " exists already");
        }
        // No temporary file and no tile file of the run stays; the folder it
        // made cannot go, as it holds the blocker.
        EXPECT_EQ(FolderNames(out), std::vector<std::string>{TileTitle(last)});
    }
}

TEST(ExtractTileSet, AFolderItMadeGoesAgainOnFailure) {
    TempDir dir;
    const std::string set = dir / "Earth_tile.bin";
    WriteSet(set, 1);
    const fs::path out = dir.path() / "out";
    // The texture file shrinks after the check: the third image cannot be read.
    const std::string texture = dir / "Earth_tile.tex";
    const ExtractResult result =
        ExtractTileSet(set, out.string(), "Earth", false, [&](int64_t done, int64_t) {
            if (done == 1) {
                fs::resize_file(texture, TILE_IMAGE_BYTES * 2);
            }
        });
    EXPECT_EQ(result.status, ExtractStatus::Failed);
    EXPECT_EQ(result.message,
              "cannot read tile " + std::to_string(TileGroupTable[0][2]) + " from " + texture);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{"Earth_tile.bin", "Earth_tile.tex"}));
}

} // namespace
