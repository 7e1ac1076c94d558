// Repair of a set with planted faults: turned and exchanged tiles come back
// byte for byte, seams it cannot explain stay and are counted, and every
// refusal or failure leaves no file behind.
#include "planet/seam_repair.h"

#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "planet/repair_test_support.h"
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
using repair_test::BaseSet;
using repair_test::BlockTile;
using repair_test::Bytes;
using repair_test::Fault;
using repair_test::WritePlanted;
using tileset_test::FolderNames;
using tileset_test::ReadBytes;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

const std::vector<std::string> INPUTS = {"In_tile.bin", "In_tile.tex"};
const std::vector<std::string> REPAIRED = {"In_tile.bin", "In_tile.tex", "Out_tile.bin",
                                           "Out_tile.tex"};

} // namespace

// Every kind of turn, and a pair of tiles exchanged: the repaired set is the
// unplanted one, both files byte for byte.
TEST(SeamRepairTest, PlantedFaultsComeBackByteForByte) {
    ASSERT_FALSE(Base().texture.empty());
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        int32_t turned;
        int32_t swapped;
    };
    const Case cases[] = {
        {"every turn",
         {{BlockTile(1, 1), TileTurn::Turn90},
          {BlockTile(3, 1), TileTurn::Turn180},
          {BlockTile(5, 1), TileTurn::Turn270},
          {BlockTile(2, 2), TileTurn::MirrorLR},
          {BlockTile(4, 2), TileTurn::MirrorTB},
          {BlockTile(6, 2), TileTurn::Transpose},
          {BlockTile(2, 0), TileTurn::Transverse}},
         7,
         0},
        {"a pair far apart and a turned tile on the block's edge",
         {{BlockTile(2, 1), TileTurn::None, BlockTile(5, 2)}, {BlockTile(4, 3), TileTurn::Turn180}},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = WritePlanted(dir, c.faults);
        const RepairResult result = RepairTileSet(in, dir / "Out_tile.bin");
        ASSERT_EQ(result.status, RepairStatus::Repaired) << result.message;
        EXPECT_EQ(result.description, dir / "Out_tile.bin");
        EXPECT_EQ(result.turned, c.turned);
        EXPECT_EQ(result.swapped, c.swapped);
        EXPECT_EQ(result.seamsLeft, 0);
        EXPECT_EQ(result.written, repair_test::BLOCK_TILES);
        EXPECT_TRUE(ReadBytes(dir / "Out_tile.tex") == Base().texture);
        EXPECT_TRUE(ReadBytes(dir / "Out_tile.bin") == Base().description);
        EXPECT_EQ(FolderNames(dir.path()), REPAIRED); // no staging file left
    }
}

// A tile that fits nowhere (a flat grey one) stays as it is, and its seams
// are what a check of the repaired set still finds; a set with nothing but
// such seams, or none at all, is not written.
TEST(SeamRepairTest, SeamsItCannotExplainStay) {
    const BaseSet& base = Base();
    const int32_t flat = BlockTile(5, 1);
    const Bytes grey = tileset_test::MakeImage(0x8410, 0x8410, 0);

    TempDir dir;
    WritePlanted(dir, {{BlockTile(2, 2), TileTurn::Turn90}});
    repair_test::PutTile(dir, flat, grey);
    const RepairResult result = RepairTileSet(dir / "In_tile.bin", dir / "Out_tile.bin");
    ASSERT_EQ(result.status, RepairStatus::Repaired) << result.message;
    EXPECT_EQ(result.turned, 1);
    EXPECT_EQ(result.swapped, 0);
    EXPECT_GE(result.seamsLeft, 3);
    EXPECT_EQ(result.seamsLeft, BadSeams(dir / "Out_tile.bin"));
    // Everything but the flat tile is as it was before it was planted.
    Bytes expected = base.texture;
    repair_test::PutImage(expected, base.chunks[flat], grey);
    EXPECT_TRUE(ReadBytes(dir / "Out_tile.tex") == expected);

    for (const bool flatTile : {false, true}) {
        SCOPED_TRACE(flatTile ? "only a flat tile" : "no fault");
        TempDir clean;
        const std::string in = WritePlanted(clean, {});
        if (flatTile) {
            repair_test::PutTile(clean, flat, grey);
        }
        const RepairResult nothing = RepairTileSet(in, clean / "Out_tile.bin");
        EXPECT_EQ(nothing.status, RepairStatus::NothingToRepair) << nothing.message;
        EXPECT_EQ(nothing.turned + nothing.swapped, 0);
        EXPECT_EQ(nothing.seamsLeft, flatTile ? BadSeams(in) : 0);
        EXPECT_EQ(FolderNames(clean.path()), INPUTS);
    }
}

namespace {

// Fails every write of the staging file and of the save.
bool FailWrite(std::FILE*, const void*, size_t) {
    RecordFileError(FileErrorKind::DiskFull);
    return false;
}

// Fails the flush of the save's new files.
bool FailFlush(std::FILE*) {
    RecordFileError(FileErrorKind::DiskFull);
    return false;
}

} // namespace

// Refusals and failures: the status says which, the inputs stay as they were
// and no other file is left, whatever the stage that failed.
TEST(SeamRepairTest, RefusalsAndFailuresLeaveNoFile) {
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> output; // may prepare the folder
        RepairStatus status;
        std::function<std::string(const TempDir&)> message; // none: not checked here
        const RepairOptions* options;                       // none: the defaults
        std::vector<std::string> extraFiles;                // made by the case, besides the inputs
    };
    RepairOptions failingWrite;
    failingWrite.ops.write = FailWrite;
    RepairOptions failingFlush;
    failingFlush.ops.flush = FailFlush;
    RepairOptions forced;
    forced.force = true;
    const std::vector<Case> cases = {
        {"onto itself",
         [](const TempDir& d) { return d / "In_tile.bin"; },
         RepairStatus::SameAsInput,
         [](const TempDir& d) {
             return "will not write the repaired set over the set it repairs: " +
                    (d / "In_tile.bin");
         },
         nullptr,
         {}},
        {"onto itself, spelt otherwise",
         [](const TempDir& d) { return d / "sub/../In_tile.bin"; },
         RepairStatus::SameAsInput,
         {},
         nullptr,
         {}},
        {"onto a set whose texture file is a link to the input's",
         [](const TempDir& d) {
             std::filesystem::create_hard_link(d.path() / "In_tile.tex", d.path() / "L_tile.tex");
             return d / "L_tile.bin";
         },
         RepairStatus::SameAsInput,
         {},
         &forced,
         {"L_tile.tex"}},
        {"onto an existing set",
         [](const TempDir& d) {
             WriteBytes(d / "Old_tile.bin", {1, 2, 3});
             return d / "Old_tile.bin";
         },
         RepairStatus::Exists,
         [](const TempDir& d) { return (d / "Old_tile.bin") + " exists already"; },
         nullptr,
         {"Old_tile.bin"}},
        {"not a .bin",
         [](const TempDir& d) { return d / "Out_tile.tex"; },
         RepairStatus::BadOutput,
         [](const TempDir& d) { return (d / "Out_tile.tex") + " does not end in .bin"; },
         nullptr,
         {}},
        {"the staging file cannot be written",
         [](const TempDir& d) { return d / "Out_tile.bin"; },
         RepairStatus::Failed,
         {},
         &failingWrite,
         {}},
        {"the save cannot flush",
         [](const TempDir& d) { return d / "Out_tile.bin"; },
         RepairStatus::Failed,
         {},
         &failingFlush,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "sub");
        const std::string in = WritePlanted(dir, {{BlockTile(3, 1), TileTurn::Turn180}});
        const Bytes planted = ReadBytes(dir / "In_tile.tex");
        const RepairResult result =
            RepairTileSet(in, c.output(dir), c.options ? *c.options : RepairOptions{});
        EXPECT_EQ(result.status, c.status) << result.message;
        if (c.message) {
            EXPECT_EQ(result.message, c.message(dir));
        }
        std::vector<std::string> files = INPUTS;
        files.insert(files.end(), c.extraFiles.begin(), c.extraFiles.end());
        files.push_back("sub");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FolderNames(dir.path()), files);
        EXPECT_TRUE(ReadBytes(dir / "In_tile.tex") == planted);
    }
}

// A texture file cut short fails the repair, as it fails pack; so does a
// stop. Neither leaves a file.
TEST(SeamRepairTest, ShortTextureOrStopWritesNothing) {
    TempDir dir;
    const std::string in = WritePlanted(dir, {{BlockTile(3, 1), TileTurn::Turn180}});
    Bytes texture = ReadBytes(dir / "In_tile.tex");
    texture.resize(texture.size() - 1);
    WriteBytes(dir / "In_tile.tex", texture);
    const RepairResult shortTexture = RepairTileSet(in, dir / "Out_tile.bin");
    EXPECT_EQ(shortTexture.status, RepairStatus::CannotRead);
    EXPECT_TRUE(shortTexture.message.starts_with(dir / "In_tile.tex" + " ends before the end of"))
        << shortTexture.message;
    EXPECT_EQ(FolderNames(dir.path()), INPUTS);

    WritePlanted(dir, {{BlockTile(3, 1), TileTurn::Turn180}});
    RequestStop();
    const RepairResult stopped = RepairTileSet(in, dir / "Out_tile.bin");
    ClearStopRequest();
    EXPECT_EQ(stopped.status, RepairStatus::Stopped);
    EXPECT_EQ(FolderNames(dir.path()), INPUTS);
}
