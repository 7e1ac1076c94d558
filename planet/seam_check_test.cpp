#include "planet/seam_check.h"

#include "planet/make_tile_set.h"
#include "planet/planet_test_support.h"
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

PictureRows RowsOf(const Pixels& picture) {
    PictureRows rows;
    rows.width = picture.width;
    rows.height = picture.height;
    auto next = std::make_shared<int32_t>(0);
    rows.read = [&picture, next](int32_t count, uint32_t* pixels, std::string&) {
        std::copy_n(picture.data.begin() + static_cast<ptrdiff_t>(*next) * picture.width,
                    static_cast<ptrdiff_t>(count) * picture.width, pixels);
        *next += count;
        return true;
    };
    return rows;
}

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

// The set loaded as the window loads it, its tiles read from a copy of the
// texture with the faults planted.
std::unique_ptr<TileRegistry> Planted(const MadeSet& set, const TempDir& dir,
                                      const std::vector<Fault>& faults) {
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
    const std::string copy = (dir.path() / "planted.tex").string();
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    for (TileSlot& slot : registry->slots) {
        if (slot.loaded()) {
            slot.path = copy;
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
        // Rows 8 .. 15 (56, 60 and 64 tiles a row) west of 135 degrees west,
        // at 256 picture pixels a tile side in the rows of 64.
        MakeOptions part;
        part.haveBounds = true;
        part.bounds = {-180, 0, -135, 45};
        band_ = new MadeSet(MakeSet(*dir_, "Band", SineTexture(2048, 2048, 7), part));
        // The polar rows of 12 and 24 tiles of a whole world, round the date line.
        MakeOptions polar;
        polar.tiles.assign(TILE_COUNT, false);
        for (int32_t tile = 0; tile < 48; ++tile) {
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

// Clean seams score about 1 (measured: at most 1.37 in the band, 1.61 in the
// polar rows); planted faults score 8 and more.
TEST_F(SeamCheckTest, CleanSetsFitEverywhere) {
    for (const MadeSet* set : {band_, polar_}) {
        const SeamCheck check = CheckSeams(*Planted(*set, *dir_, {}));
        EXPECT_TRUE(check.findings.empty()) << testing::PrintToString(Texts(check));
        EXPECT_EQ(check.tilesChecked, set == band_ ? 60 : 48);
        EXPECT_EQ(check.seams.size(), set == band_ ? 117u : 84u);
        EXPECT_LT(HighestScore(check), 2.0);
    }
}

// Turns of every kind, neighbouring ones, tiles in rows of 56, 60 and 64,
// and swaps far apart and side by side, all at once: each named as what it
// is, and nothing else.
TEST_F(SeamCheckTest, NamesEveryPlantedFault) {
    const SeamCheck check = CheckSeams(*Planted(*band_, *dir_,
                                                {{538, TileTurn::Turn90},
                                                 {541, TileTurn::MirrorLR},
                                                 {603, TileTurn::Transpose},
                                                 {604, TileTurn::Transverse},
                                                 {474, TileTurn::Turn180},
                                                 {666, TileTurn::MirrorTB},
                                                 {413, TileTurn::Turn270},
                                                 {477, TileTurn::None, 606},
                                                 {298, TileTurn::None, 301},
                                                 {600, TileTurn::None, 601},
                                                 {479, TileTurn::None, 543}}));
    EXPECT_EQ(Texts(check),
              (std::vector<std::string>{
                  "tile 0413: fits its neighbours when turned 90\u00B0",
                  "tile 0474: fits its neighbours when turned 180\u00B0",
                  "tile 0538: fits its neighbours when turned 270\u00B0",
                  "tile 0541: fits its neighbours when mirrored left to right",
                  "tile 0603: fits its neighbours when mirrored along its main diagonal",
                  "tile 0604: fits its neighbours when mirrored along its other diagonal",
                  "tile 0666: fits its neighbours when mirrored top to bottom",
                  "tiles 0298 and 0301 fit each other's places",
                  "tiles 0477 and 0606 fit each other's places",
                  "tiles 0479 and 0543 fit each other's places",
                  "tiles 0600 and 0601 fit each other's places",
              }));
    const std::vector<int32_t> marked = TilesWithFindings(check);
    EXPECT_EQ(marked, (std::vector<int32_t>{298, 301, 413, 474, 477, 479, 538, 541, 543, 600, 601,
                                            603, 604, 606, 666}));
    const auto turn = std::find_if(check.findings.begin(), check.findings.end(),
                                   [](const SeamFinding& f) { return f.tile == 538; });
    ASSERT_NE(turn, check.findings.end());
    EXPECT_EQ(turn->turn, TileTurn::Turn270);
}

// Round the date line, and across rows of 12 and 24 tiles.
TEST_F(SeamCheckTest, WrapsAtTheDateLine) {
    const SeamCheck check = CheckSeams(*Planted(*polar_, *dir_,
                                                {{12, TileTurn::Turn180},
                                                 {23, TileTurn::MirrorLR},
                                                 {47, TileTurn::MirrorTB},
                                                 {26, TileTurn::None, 33}}));
    EXPECT_EQ(Texts(check), (std::vector<std::string>{
                                "tile 0012: fits its neighbours when turned 180\u00B0",
                                "tile 0023: fits its neighbours when mirrored left to right",
                                "tile 0047: fits its neighbours when mirrored top to bottom",
                                "tiles 0026 and 0033 fit each other's places",
                            }));
}

// A tile from somewhere else fits no turn and no other place: its seams are
// reported one by one, with their scores.
TEST_F(SeamCheckTest, ReportsSeamsItCannotExplain) {
    auto registry = Planted(*band_, *dir_, {});
    registry->slots[540] = registry->slots[246]; // a tile of another row, far away
    const SeamCheck check = CheckSeams(*registry);
    ASSERT_EQ(check.findings.size(), 4u) << testing::PrintToString(Texts(check));
    for (const SeamFinding& finding : check.findings) {
        EXPECT_EQ(finding.kind, SeamFindingKind::Seam);
        EXPECT_TRUE(finding.tile == 540 || finding.other == 540);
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
    auto registry = Planted(*band_, *dir_, {{538, TileTurn::Turn90}});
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
    EXPECT_TRUE(CheckSeams(*keepOnly({538})).seams.empty());
    EXPECT_TRUE(CheckSeams(*keepOnly({538, 540})).seams.empty());
    const SeamCheck pair = CheckSeams(*keepOnly({538, 539}));
    ASSERT_EQ(pair.findings.size(), 1u);
    EXPECT_EQ(pair.findings[0].kind, SeamFindingKind::Seam);

    // An unreadable neighbour is skipped, and the turn is still found.
    registry->slots[539].chunkIndex = 100000;
    SeamCheck check = CheckSeams(*registry);
    EXPECT_EQ(check.unreadable, std::vector<int32_t>{539});
    EXPECT_EQ(check.tilesChecked, 59);
    EXPECT_EQ(Texts(check),
              std::vector<std::string>{"tile 0538: fits its neighbours when turned 270\u00B0"});

    // A texture file cut short: every tile past its end is unreadable.
    const std::string cut = (dir_->path() / "cut.tex").string();
    std::filesystem::copy_file(registry->slots[538].path, cut,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, TileImageOffset(30) + 100);
    auto shortSet = std::make_unique<TileRegistry>(full);
    for (TileSlot& slot : shortSet->slots) {
        if (slot.loaded()) {
            slot.path = cut;
        }
    }
    check = CheckSeams(*shortSet);
    EXPECT_EQ(check.unreadable.size(), 30u);
    EXPECT_EQ(check.tilesChecked, 30);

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
        flatSet->slots[static_cast<size_t>(tile)] = {flat, tile < 664 ? 0 : 1, true, false};
    }
    check = CheckSeams(*flatSet);
    EXPECT_EQ(check.tilesChecked, 8);
    EXPECT_TRUE(check.findings.empty()) << testing::PrintToString(Texts(check));
}

} // namespace
