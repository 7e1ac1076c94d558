#include "planet/seam_check.h"

#include "fileio/thread_start.h"
#include "planet/make_tile_set.h"
#include "planet/planet_test_support.h"
#include "planet/repair_test_support.h"
#include "planet/tile_footprint.h"
#include "texture/tile_turn.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace planet_test;
using tileset_test::TempDir;

namespace {

// A set made from a textured picture, kept for the whole suite; each test
// plants its faults into a copy of the texture file.
struct MadeSet {
    std::string description;
    std::string texture;
    std::vector<uint8_t> textureBytes;
};

MadeSet MakeSet(const TempDir& dir, const std::string& name, const Pixels& picture,
                const MakeOptions& options) {
    MadeSet set;
    set.description = (dir.path() / (name + "_tile.bin")).string();
    set.texture = (dir.path() / (name + "_tile.tex")).string();
    PictureRows rows = RowsOf(picture);
    const MakeResult made = MakeTileSetFromRows(rows, set.description, options);
    EXPECT_EQ(made.status, MakeStatus::Made) << made.message;
    std::ifstream in(set.texture, std::ios::binary);
    set.textureBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return set;
}

// A fault to plant: a tile turned (as an editor would have saved it), or two
// tiles' images exchanged.
struct Fault {
    int32_t tile;
    TileTurn turn; // None: exchanged with other
    int32_t other = -1;
};

// A tile recoloured as if from another source (after the faults).
struct ColourFault {
    int32_t tile;
    repair_test::Recolour recolour;
};

// The set loaded as the window loads it, its tiles read from a copy of the
// texture with the faults planted.
std::unique_ptr<TileRegistry> Planted(const MadeSet& set, const TempDir& dir,
                                      const std::vector<Fault>& faults,
                                      const std::vector<ColourFault>& colours = {}) {
    auto registry = std::make_unique<TileRegistry>();
    LoadTileSet(*registry, set.description, set.texture);
    std::vector<uint8_t> bytes = set.textureBytes;
    const auto image = [&](int32_t tile) {
        return bytes.data() +
               TileImageOffset(registry->slots[static_cast<size_t>(tile)].chunkIndex);
    };
    for (const Fault& fault : faults) {
        if (fault.turn != TileTurn::None) {
            std::vector<uint8_t> turned(TILE_IMAGE_BYTES);
            TurnTileImage(image(fault.tile), fault.turn, turned.data());
            std::memcpy(image(fault.tile), turned.data(), TILE_IMAGE_BYTES);
        } else {
            std::swap_ranges(image(fault.tile), image(fault.tile) + TILE_IMAGE_BYTES,
                             image(fault.other));
        }
    }
    for (const ColourFault& colour : colours) {
        const repair_test::Bytes recoloured =
            repair_test::Recoloured(image(colour.tile), colour.recolour);
        std::copy(recoloured.begin(), recoloured.end(), image(colour.tile));
    }
    const std::string copy = (dir.path() / "planted.tex").string();
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    FileStamp stamp;
    GetFileStamp(copy, stamp);
    for (TileSlot& slot : registry->slots) {
        if (slot.loaded()) {
            slot.path = copy;
            slot.stamp = stamp;
        }
    }
    return registry;
}

std::vector<std::string> Texts(const SeamCheck& check) {
    std::vector<std::string> texts;
    for (const SeamFinding& finding : check.findings) {
        texts.push_back(SeamFindingText(finding));
    }
    return texts;
}

double HighestScore(const SeamCheck& check) {
    double highest = 0;
    for (const SeamScore& seam : check.seams) {
        highest = std::max(highest, seam.score);
    }
    return highest;
}

class SeamCheckTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // The block of 8 x 4 tiles of the rows of 64 at full resolution that
        // the repair tests use too (made once for both).
        const repair_test::BaseSet& base = repair_test::Base();
        band_ = new MadeSet{base.dir / "Base_tile.bin", base.dir / "Base_tile.tex", base.texture};
        // The polar rows of 12 and 24 tiles of a whole world, round the date
        // line: two tiles of each row on either side of it.
        MakeOptions polar;
        polar.tiles.assign(TILE_COUNT, false);
        for (int32_t tile : {0, 1, 10, 11, 12, 13, 22, 23, 24, 25, 26, 27, 44, 45, 46, 47}) {
            polar.tiles[static_cast<size_t>(tile)] = true;
        }
        polar_ = new MadeSet(MakeSet(*dir_, "Polar", SineTexture(4096, 2048, 11), polar));
    }
    static void TearDownTestSuite() {
        delete band_;
        delete polar_;
        delete dir_;
    }
    static TempDir* dir_;
    static MadeSet* band_;
    static MadeSet* polar_;
};

TempDir* SeamCheckTest::dir_ = nullptr;
MadeSet* SeamCheckTest::band_ = nullptr;
MadeSet* SeamCheckTest::polar_ = nullptr;

// Clean seams score about 1 (measured: at most 1.4 in the band, 1.6 in the
// polar rows); planted faults score 8 and more.
TEST_F(SeamCheckTest, CleanSetsFitEverywhere) {
    for (const MadeSet* set : {band_, polar_}) {
        const SeamCheck check = CheckSeams(*Planted(*set, *dir_, {}));
        EXPECT_TRUE(check.findings.empty()) << testing::PrintToString(Texts(check));
        EXPECT_EQ(check.tilesChecked, set == band_ ? 32 : 16);
        EXPECT_EQ(check.seams.size(), set == band_ ? 52u : 25u);
        EXPECT_LT(HighestScore(check), 2.0);
    }
}

// Turns of every kind, neighbouring ones, tiles on the set's edges, and
// swaps far apart and side by side, all at once: each named as what it is,
// and nothing else. The band's rows: 504 .. 511, 568 .. 575, 632 .. 639,
// 696 .. 703, west to east.
TEST_F(SeamCheckTest, NamesEveryPlantedFault) {
    const SeamCheck check = CheckSeams(*Planted(*band_, *dir_,
                                                {{569, TileTurn::Turn90},
                                                 {572, TileTurn::MirrorLR},
                                                 {633, TileTurn::Transpose},
                                                 {634, TileTurn::Transverse},
                                                 {506, TileTurn::Turn180},
                                                 {699, TileTurn::MirrorTB},
                                                 {510, TileTurn::Turn270},
                                                 {508, TileTurn::None, 701},
                                                 {637, TileTurn::None, 638},
                                                 {575, TileTurn::None, 639}}));
    EXPECT_EQ(Texts(check),
              (std::vector<std::string>{
                  "tile 0506: fits its neighbours when turned 180\u00B0",
                  "tile 0510: fits its neighbours when turned 90\u00B0",
                  "tile 0569: fits its neighbours when turned 270\u00B0",
                  "tile 0572: fits its neighbours when mirrored left to right",
                  "tile 0633: fits its neighbours when mirrored along its main diagonal",
                  "tile 0634: fits its neighbours when mirrored along its other diagonal",
                  "tile 0699: fits its neighbours when mirrored top to bottom",
                  "tiles 0508 and 0701 fit each other's places",
                  "tiles 0575 and 0639 fit each other's places",
                  "tiles 0637 and 0638 fit each other's places",
              }));
    EXPECT_EQ(TilesWithFindings(check), (std::vector<int32_t>{506, 508, 510, 569, 572, 575, 633,
                                                              634, 637, 638, 639, 699, 701}));
    const auto turn = std::find_if(check.findings.begin(), check.findings.end(),
                                   [](const SeamFinding& f) { return f.tile == 569; });
    ASSERT_NE(turn, check.findings.end());
    EXPECT_EQ(turn->turn, TileTurn::Turn270);
}

// Round the date line, and across rows of 12 and 24 tiles.
TEST_F(SeamCheckTest, WrapsAtTheDateLine) {
    const SeamCheck check = CheckSeams(*Planted(*polar_, *dir_,
                                                {{12, TileTurn::Turn180},
                                                 {23, TileTurn::MirrorLR},
                                                 {47, TileTurn::MirrorTB},
                                                 {25, TileTurn::None, 45}}));
    EXPECT_EQ(Texts(check), (std::vector<std::string>{
                                "tile 0012: fits its neighbours when turned 180\u00B0",
                                "tile 0023: fits its neighbours when mirrored left to right",
                                "tile 0047: fits its neighbours when mirrored top to bottom",
                                "tiles 0025 and 0045 fit each other's places",
                            }));
}

// A tile from somewhere else fits no turn and no other place: its seams are
// reported one by one, with their scores.
TEST_F(SeamCheckTest, ReportsSeamsItCannotExplain) {
    auto registry = Planted(*band_, *dir_, {});
    registry->slots[570] = registry->slots[703];
    const SeamCheck check = CheckSeams(*registry);
    ASSERT_EQ(check.findings.size(), 4u) << testing::PrintToString(Texts(check));
    for (const SeamFinding& finding : check.findings) {
        EXPECT_EQ(finding.kind, SeamFindingKind::Seam);
        EXPECT_TRUE(finding.tile == 570 || finding.other == 570);
        EXPECT_GT(finding.score, SEAM_SCORE_LIMIT);
        char expected[80];
        std::snprintf(expected, sizeof expected,
                      "tiles %04d and %04d: edge does not match (score %.1f)", finding.tile,
                      finding.other, finding.score);
        EXPECT_EQ(SeamFindingText(finding), expected);
    }
}

// Few tiles, tiles that cannot be read, flat and transparent tiles: nothing
// is guessed at.
TEST_F(SeamCheckTest, FewUnreadableAndFlatTiles) {
    auto registry = Planted(*band_, *dir_, {{570, TileTurn::Turn90}});
    const TileRegistry full = *registry;
    const auto keepOnly = [&](std::initializer_list<int32_t> tiles) {
        auto kept = std::make_unique<TileRegistry>();
        for (int32_t tile : tiles) {
            kept->slots[static_cast<size_t>(tile)] = full.slots[static_cast<size_t>(tile)];
        }
        return kept;
    };
    // One tile; two that are no neighbours; two neighbours, one turned: a
    // single seam cannot tell which tile is wrong.
    EXPECT_TRUE(CheckSeams(*keepOnly({570})).seams.empty());
    EXPECT_TRUE(CheckSeams(*keepOnly({570, 572})).seams.empty());
    const SeamCheck pair = CheckSeams(*keepOnly({570, 571}));
    ASSERT_EQ(pair.findings.size(), 1u);
    EXPECT_EQ(pair.findings[0].kind, SeamFindingKind::Seam);

    // An unreadable neighbour is skipped, and the turn is still found.
    registry->slots[571].chunkIndex = 100000;
    SeamCheck check = CheckSeams(*registry);
    EXPECT_EQ(check.unreadable, std::vector<int32_t>{571});
    EXPECT_EQ(check.tilesChecked, 31);
    EXPECT_EQ(Texts(check),
              std::vector<std::string>{"tile 0570: fits its neighbours when turned 270\u00B0"});

    // A texture file cut short: every tile past its end is unreadable.
    const std::string cut = (dir_->path() / "cut.tex").string();
    std::filesystem::copy_file(registry->slots[570].path, cut,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, TileImageOffset(20) + 100);
    auto shortSet = std::make_unique<TileRegistry>(full);
    FileStamp stamp;
    GetFileStamp(cut, stamp);
    for (TileSlot& slot : shortSet->slots) {
        if (slot.loaded()) {
            slot.path = cut;
            slot.stamp = stamp;
        }
    }
    check = CheckSeams(*shortSet);
    EXPECT_EQ(check.unreadable.size(), 12u);
    EXPECT_EQ(check.tilesChecked, 20);

    // Flat and transparent tiles turned: no seam counts where nothing differs.
    const std::string flat = (dir_->path() / "flat.tex").string();
    std::vector<uint8_t> image(TILE_IMAGE_BYTES, 0);
    WriteTileDdsHeader(image.data());
    {
        std::ofstream out(flat, std::ios::binary);
        for (const uint16_t colours : {uint16_t{0x4208}, uint16_t{0x0000}}) {
            for (size_t block = 0; block < TILE_BLOCK_COUNT; ++block) {
                uint8_t* b = image.data() + TILE_HEADER_BYTES + block * DXT1_BLOCK_BYTES;
                b[0] = static_cast<uint8_t>(colours), b[1] = static_cast<uint8_t>(colours >> 8);
                b[2] = 0, b[3] = 0;
                // Grey in four-colour blocks; transparent (index 3 of a
                // three-colour block) in the other image.
                const uint8_t indices = colours == 0 ? 0xFF : 0x00;
                std::fill(b + 4, b + 8, indices);
            }
            out.write(reinterpret_cast<const char*>(image.data()), TILE_IMAGE_BYTES);
        }
    }
    auto flatSet = std::make_unique<TileRegistry>();
    for (int32_t tile : {600, 601, 602, 603, 664, 665, 666, 667}) {
        flatSet->slots[static_cast<size_t>(tile)] = {flat, tile < 664 ? 0 : 1, true, false, false,
                                                     {}};
    }
    check = CheckSeams(*flatSet);
    EXPECT_EQ(check.tilesChecked, 8);
    EXPECT_TRUE(check.findings.empty()) << testing::PrintToString(Texts(check));
}

// The Colour findings of a check, by tile.
std::vector<const SeamFinding*> ColourFindings(const SeamCheck& check) {
    std::vector<const SeamFinding*> found;
    for (const SeamFinding& finding : check.findings) {
        if (finding.kind == SeamFindingKind::Colour) {
            found.push_back(&finding);
        }
    }
    return found;
}

// Tiles recoloured as if from another source, alone or as a patch, in the
// band and round the date line: every tile of the patch is named, the middle
// one too, with the patch's gain and offset, and nothing else is reported.
// The band's rows: 504 .. 511, 568 .. 575, 632 .. 639, 696 .. 703.
TEST_F(SeamCheckTest, NamesTilesWhoseColoursDiffer) {
    using Recolour = repair_test::Recolour;
    struct Case {
        const char* name;
        bool polar;
        std::vector<int32_t> tiles;
        Recolour recolour;
        bool linear; // gain and offset as planted are what the check should find
    };
    const std::vector<int32_t> patch = {569, 570, 571, 633, 634, 635, 697, 698, 699};
    const Case cases[] = {
        {"darker", false, {570}, {{0.8, 0.8, 0.8}, {0, 0, 0}, {1, 1, 1}}, true},
        {"brighter", false, {634}, {{1.25, 1.25, 1.25}, {0, 0, 0}, {1, 1, 1}}, true},
        {"offset", false, {570}, {{1, 1, 1}, {25, 25, 25}, {1, 1, 1}}, true},
        {"offset down", false, {637}, {{1, 1, 1}, {-25, -25, -25}, {1, 1, 1}}, true},
        {"gamma 0.7", false, {570}, {{1, 1, 1}, {0, 0, 0}, {0.7, 0.7, 0.7}}, false},
        {"gamma 1.4", false, {634}, {{1, 1, 1}, {0, 0, 0}, {1.4, 1.4, 1.4}}, false},
        {"mixed channels", false, {571}, {{1.2, 0.85, 1}, {-15, 10, 20}, {1, 1, 1}}, true},
        {"on the set's edge", false, {504}, {{0.8, 1.1, 1.2}, {10, 0, -20}, {1, 1, 1}}, true},
        {"3 x 3 patch", false, patch, {{1.25, 0.8, 1.2}, {-20, 15, -5}, {1, 1, 1}}, true},
        {"3 x 3 patch, gamma", false, patch, {{1, 1, 1}, {0, 0, 0}, {0.75, 0.8, 1.3}}, false},
        {"polar tile, gamma", true, {13}, {{1, 1, 1}, {0, 0, 0}, {1.4, 1.4, 1.4}}, false},
        {"polar tile", true, {13}, {{0.8, 0.8, 0.8}, {-15, -15, -15}, {1, 1, 1}}, true},
        {"date line patch",
         true,
         {0, 11, 12, 23},
         {{0.85, 1.15, 0.9}, {10, -10, -15}, {1, 1, 1}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ColourFault> colours;
        for (int32_t tile : c.tiles) {
            colours.push_back({tile, c.recolour});
        }
        const SeamCheck check =
            CheckSeams(*Planted(c.polar ? *polar_ : *band_, *dir_, {}, colours));
        std::vector<int32_t> expected = c.tiles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ColourTiles(check), expected) << testing::PrintToString(Texts(check));
        const std::vector<const SeamFinding*> found = ColourFindings(check);
        EXPECT_EQ(found.size(), check.findings.size()) << testing::PrintToString(Texts(check));
        for (const SeamFinding* finding : found) {
            char text[80];
            std::snprintf(text, sizeof text, "tile %04d: colours differ from its neighbours",
                          finding->tile);
            EXPECT_EQ(SeamFindingText(*finding), text);
            // One fit for the whole patch.
            EXPECT_EQ(finding->gain, found[0]->gain);
            EXPECT_EQ(finding->offset, found[0]->offset);
            // Roughly as planted: the gain, and the level that mid grey takes
            // (a fit on noisy edge lines tilts about the lines' mean).
            for (size_t k = 0; k < 3 && c.linear; ++k) {
                EXPECT_NEAR(finding->gain[k], c.recolour.gain[k], 0.08) << "channel " << k;
                EXPECT_NEAR(finding->gain[k] * 128 + finding->offset[k],
                            c.recolour.gain[k] * 128 + c.recolour.offset[k], 6)
                    << "channel " << k;
            }
        }
    }
}

// A turned tile is never a colour: found turned, it is named so (beside a
// recoloured neighbour too, turns first); turned and recoloured too, so that
// no turn fits, its seams stay seams.
TEST_F(SeamCheckTest, TurnedTilesAreNeverColours) {
    const repair_test::Recolour darker{{0.8, 0.8, 0.8}, {10, 10, 10}, {1, 1, 1}};
    const SeamCheck turned = CheckSeams(*Planted(*band_, *dir_, {{570, TileTurn::Turn90}}));
    EXPECT_EQ(Texts(turned),
              std::vector<std::string>{"tile 0570: fits its neighbours when turned 270\u00B0"});
    const SeamCheck beside =
        CheckSeams(*Planted(*band_, *dir_, {{571, TileTurn::Turn180}}, {{570, darker}}));
    EXPECT_EQ(Texts(beside), (std::vector<std::string>{
                                 "tile 0571: fits its neighbours when turned 180\u00B0",
                                 "tile 0570: colours differ from its neighbours",
                             }));
    for (const TileTurn turn : {TileTurn::Turn90, TileTurn::MirrorLR, TileTurn::Turn180}) {
        SCOPED_TRACE(TileTurnWords(turn));
        const SeamCheck check = CheckSeams(*Planted(*band_, *dir_, {{570, turn}}, {{570, darker}}));
        EXPECT_TRUE(ColourTiles(check).empty()) << testing::PrintToString(Texts(check));
        EXPECT_FALSE(check.findings.empty());
        for (const SeamFinding& finding : check.findings) {
            EXPECT_EQ(finding.kind, SeamFindingKind::Seam) << SeamFindingText(finding);
            EXPECT_TRUE(finding.tile == 570 || finding.other == 570) << SeamFindingText(finding);
        }
    }
}

// Without threads to be had the check runs on fewer, down to the calling
// thread alone, and finds exactly what it finds on every core.
TEST_F(SeamCheckTest, FindsTheSameWithoutThreads) {
    const auto registry = Planted(*band_, *dir_,
                                  {{569, TileTurn::Turn90},
                                   {634, TileTurn::Transverse},
                                   {508, TileTurn::None, 701},
                                   {637, TileTurn::None, 638}});
    registry->slots[571].chunkIndex = 100000;
    const SeamCheck normal = CheckSeams(*registry);
    ASSERT_EQ(normal.findings.size(), 4u) << testing::PrintToString(Texts(normal));
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        const ThreadStartLimit limit(starts);
        const SeamCheck check = CheckSeams(*registry);
        EXPECT_EQ(Texts(check), Texts(normal));
        EXPECT_EQ(check.unreadable, normal.unreadable);
        EXPECT_EQ(check.tilesChecked, normal.tilesChecked);
        ASSERT_EQ(check.seams.size(), normal.seams.size());
        for (size_t i = 0; i < check.seams.size(); ++i) {
            EXPECT_EQ(check.seams[i].tile, normal.seams[i].tile);
            EXPECT_EQ(check.seams[i].other, normal.seams[i].other);
            EXPECT_EQ(check.seams[i].score, normal.seams[i].score);
        }
    }
}

} // namespace
