// Writes the fuzz targets' seed corpora: small valid files of every kind the
// parsers take and a few near misses, so that fuzzing starts from inputs that
// reach deep into the code. Run once; the seeds are kept with the sources.
//   fuzz_make_seeds CORPUS_DIR
#include "fuzz/journal_scene.h"
#include "grid/tile_groups.h"
#include "tileset/set_journal.h"
#include "tileset/dds_header.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// main sets this from its argument before it calls the seed makers; Write puts each target's
// folder beneath it.
std::filesystem::path Root;

// Truncates an existing seed, so a second run replaces files of the same name instead of adding to
// them. A folder that cannot be made throws from create_directories and does not reach the message
// below.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path folder = Root / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its fail state as well, so this test also catches a file
    // that could not be created.
    if (!out) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

// Copies by the string's length, not up to a terminator, so a NUL inside a title reaches the file.
void WriteText(const std::string& target, const std::string& name, const std::string& text) {
    Write(target, name, Bytes(text.begin(), text.end()));
}

// Low byte first, whatever the host's byte order; bits above the low 16 are dropped. The caller
// must have made bytes at least at + 2 long, because indexing neither grows nor checks the vector.
void Put16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// A bottom-up BMP whose pixels are a pattern of x and y; headerSize bytes of
// info header (the rest after 40 zeros) and colours table entries.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t headerSize = 40,
              uint32_t colours = 0) {
    // An 8-bit picture with colours 0 gets the full table of 256 entries, while the header field
    // at offset 46 keeps the 0, which BMP defines as the full table.
    const uint32_t tableEntries = bitCount == 8 ? (colours != 0 ? colours : 256) : colours;
    // For the plain 8-bit seed: 14 + 40 + 4 * 256 = 1078.
    const size_t offBits = 14 + headerSize + 4 * size_t{tableEntries};
    // BMP rows are padded to a multiple of 4 bytes: 7 pixels of 24 bits are 168 bits, (168 + 31) /
    // 32 = 6 words, so 24 bytes for 21 bytes of pixels.
    const size_t rowBytes = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    // Zero-filled, so row padding and the header fields not set below stay 0.
    Bytes bytes(offBits + rowBytes * static_cast<size_t>(height), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, static_cast<uint32_t>(offBits));
    Put32(bytes, 14, headerSize);
    Put32(bytes, 18, static_cast<uint32_t>(width));
    Put32(bytes, 22, static_cast<uint32_t>(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, bitCount);
    Put32(bytes, 46, colours);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        // The mask keeps the fourth byte of an entry 0: i = 255 gives 0x010203F9, stored as
        // 0x0203F9.
        Put32(bytes, 14 + headerSize + 4 * i, i * 0x010307u & 0xFFFFFF);
    }
    // Pixels of an 8-bit picture are table indices, so the pattern is taken modulo the table's
    // size and stays within it. With 16 colours, i = 3 in row 1 gives (21 + 13) % 16 = 2.
    const size_t values = bitCount == 8 ? tableEntries : 256;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bytes.data() + offBits + rowBytes * static_cast<size_t>(y);
        for (size_t i = 0; i < static_cast<size_t>(width) * bitCount / 8; ++i) {
            row[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(y) * 13) % values);
        }
    }
    return bytes;
}

void MakeBmpSeeds() {
    Write("bmp", "8bit-5x3", MakeBmp(5, 3, 8));
    Write("bmp", "8bit-16-colours", MakeBmp(9, 4, 8, 40, 16));
    Write("bmp", "24bit-7x5", MakeBmp(7, 5, 24));
    Write("bmp", "24bit-v5-header", MakeBmp(6, 2, 24, 124));
    // This seed and the next go past the 1024 x 512 map in one direction only.
    Write("bmp", "24bit-wider-than-map", MakeBmp(1030, 2, 24));
    Write("bmp", "8bit-taller-than-map", MakeBmp(3, 1030, 8));
    // The 4 x 4 picture has 48 bytes of pixels; cutting 5 leaves the last stored row with 7 of its
    // 12, while the header still gives the full file size.
    Bytes shortPixels = MakeBmp(4, 4, 24);
    shortPixels.resize(shortPixels.size() - 5);
    Write("bmp", "24bit-short-pixels", shortPixels);
}

// A tile image: the DDS header of a width x height DXT1 picture, then blocks
// whose colours and indices follow a pattern; mode 1 makes every block
// four-colour, 2 three-colour, 0 both.
Bytes MakeImage(uint32_t width, uint32_t height, int mode, uint8_t seed) {
    // The size is fixed: width and height go only into the header, and the number of blocks
    // written does not depend on them.
    Bytes image(TILE_IMAGE_BYTES, 0);
    Put32(image, 0, DDS_MAGIC);
    Put32(image, 4, DDS_HEADER_SIZE);
    Put32(image, 8, 0x081007); // caps, height, width, pixel format, linear size
    Put32(image, 12, height);
    Put32(image, 16, width);
    Put32(image, 20, TILE_BLOCK_COUNT * DXT1_BLOCK_BYTES);
    Put32(image, 28, 1);
    Put32(image, 76, 32); // pixel format size
    Put32(image, 80, 4);  // DDPF_FOURCC
    Put32(image, 84, FOURCC_DXT1);
    Put32(image, 108, 0x1000); // DDSCAPS_TEXTURE
    // The + 1 keeps seed 0 from starting at state 0. Unsigned arithmetic wraps, so a given seed
    // yields the same blocks on every run.
    uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        state = state * 1664525u + 1013904223u;
        auto c0 = static_cast<uint16_t>(state >> 16);
        auto c1 = static_cast<uint16_t>(state);
        // In mode 0 blocks 0, 3, 6 and so on are three-colour and the two after each are
        // four-colour.
        const bool four = mode == 1 || (mode == 0 && n % 3 != 0);
        // DXT1 has no mode bit: a block is four-colour when its first colour is numerically
        // greater than its second, otherwise three-colour. Swapping the pair therefore selects the
        // mode.
        if ((c0 > c1) != four) {
            std::swap(c0, c1);
        }
        // Equal colours would always mean three-colour and no swap can change that, so they are
        // replaced by the two extremes in the order the mode needs.
        if (c0 == c1) {
            c0 = four ? 0xFFFF : 0;
            c1 = four ? 0 : 0xFFFF;
        }
        const size_t at = TILE_HEADER_BYTES + n * DXT1_BLOCK_BYTES;
        Put16(image, at, c0);
        Put16(image, at + 2, c1);
        Put32(image, at + 4, state * 2654435761u);
    }
    return image;
}

// count must not exceed the size of bytes. A tile image cut this way keeps its header, which still
// describes the whole picture.
Bytes Head(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// The first four shapes differ but all make 4096 blocks of 4 x 4 pixels, for example 64 x 64 for
// the square and 4096 x 1 for the strip.
void MakeDdsSeeds() {
    Write("dds", "square-both-modes", MakeImage(256, 256, 0, 1));
    Write("dds", "wide-four-colour", Head(MakeImage(512, 128, 1, 2), 4096));
    Write("dds", "tall-three-colour", Head(MakeImage(64, 1024, 2, 3), 4096));
    Write("dds", "strip-16384x4", Head(MakeImage(16384, 4, 0, 4), 1024));
    Bytes wrongSize = Head(MakeImage(256, 128, 0, 5), 2048); // 2048 blocks
    Write("dds", "wrong-size", wrongSize);
    Bytes dxt5 = Head(MakeImage(256, 256, 0, 6), 512);
    // Stored low byte first, this reads "DXT5" in the FourCC field; the rest of the header stays
    // that of a DXT1 tile.
    Put32(dxt5, 84, 0x35545844);
    Write("dds", "dxt5", dxt5);
    Write("dds", "header-only", Head(MakeImage(256, 256, 0, 7), TILE_HEADER_BYTES));
}

// A description whose entries are given tile by tile (NO_CHUNK for the
// others), in the file's group order.
struct Present {
    // Used unchecked as an index in MakeDescription, so it must be a valid tile, 0 to 1455.
    int32_t tile;
    TileEntry entry;
};

// Entries are first laid out by tile number, then copied out through TileGroupTable, so the order
// of present does not matter unless a tile occurs twice; then the last one stands.
Bytes MakeDescription(const std::vector<Present>& present) {
    std::vector<TileEntry> entries(TILE_COUNT);
    for (const Present& p : present) {
        entries[static_cast<size_t>(p.tile)] = p.entry;
    }
    Bytes bytes(DESCRIPTION_FILE_BYTES);
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        GroupRecord record;
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            // Record 0, for instance, takes the entries of tiles 0, 1, 12 and 13.
            record.entries[p] = entries[static_cast<size_t>(TileGroupTable[r][p])];
        }
        EncodeGroupRecord(record, bytes.data() + r * GROUP_RECORD_BYTES);
    }
    return bytes;
}

// The first tiles of the file order, chunks 0, 1, ... with the given flags.
std::vector<Present> InOrder(const std::vector<int32_t>& flags) {
    std::vector<Present> present;
    for (size_t i = 0; i < flags.size(); ++i) {
        // Flags {1, 2, 3} give tiles 0, 1 and 12 the chunks 0, 1 and 2. There can be at most
        // TILE_COUNT flags, or the table is read past its end.
        const int32_t tile = TileGroupTable[i / GROUP_TILES][i % GROUP_TILES];
        present.push_back({tile, {static_cast<int32_t>(i), flags[i]}});
    }
    return present;
}

void MakeDescriptionSeeds() {
    Write("description", "empty-set", MakeDescription({}));
    Write("description", "three-tiles", MakeDescription(InOrder({1, 2, 3})));
    // Tiles 0 and 1 share chunk 5, and the others include a negative chunk and the largest
    // int32_t. Tiles 727 and 728 are the two sides of the change from northern to southern
    // numbering, 1455 the last tile.
    Write("description", "odd-chunks",
          MakeDescription(
              {{0, {5, 1}}, {1, {5, 2}}, {727, {-7, 3}}, {728, {0x7FFFFFFF, 9}}, {1455, {2, -1}}}));
    Bytes all(DESCRIPTION_FILE_BYTES, 0); // every tile at chunk 0, flags 0
    Write("description", "all-chunk-zero", all);
    Bytes longer = MakeDescription(InOrder({3}));
    longer.resize(DESCRIPTION_FILE_BYTES + 7, 0xAB);
    Write("description", "longer", longer);
    Write("description", "short", Head(MakeDescription(InOrder({3, 3})), 100));
}

// A verify input: the description's length, the description, the texture.
Bytes MakeSet(const Bytes& description, const Bytes& texture, bool noTexture = false) {
    Bytes bytes(4);
    // The top bit of the length marks a missing texture, which keeps it distinct from a texture of
    // no bytes. The description must therefore be shorter than 2^31 bytes.
    Put32(bytes, 0, static_cast<uint32_t>(description.size()) | (noTexture ? 0x80000000u : 0));
    Append(bytes, description);
    Append(bytes, texture);
    return bytes;
}

void MakeVerifySeeds() {
    // The images must follow the entries below: chunk 0 has flags 1 and is all four-colour, chunk
    // 1 has flags 2 and is all three-colour.
    Bytes texture = MakeImage(256, 256, 1, 10);
    Append(texture, MakeImage(128, 512, 2, 11));
    Write("verify", "good-set", MakeSet(MakeDescription(InOrder({1, 2})), texture));

    // Flags mismatch, a duplicate, a chunk out of order, a negative chunk, a
    // bad header and bytes after the last chunk.
    Bytes bad = MakeImage(256, 256, 0, 12);
    Put32(bad, 84, 0x35545844);
    bad.resize(bad.size() + 100, 0x11);
    // Tiles 0 and 1 both claim chunk 0 with different flags, while tiles 2 and 1455 name chunks 3
    // and 1 although the texture holds one image and 100 bytes.
    const std::vector<Present> problems = {
        {0, {0, 1}}, {1, {0, 3}}, {2, {3, 3}}, {3, {-5, 3}}, {1455, {1, 3}}};
    Write("verify", "problems", MakeSet(MakeDescription(problems), bad));

    Write("verify", "no-texture", MakeSet(MakeDescription(InOrder({3})), {}, true));
    Bytes longer = MakeDescription({});
    longer.resize(longer.size() + 3, 0);
    Write("verify", "long-description-empty-texture", MakeSet(longer, {}));
    Write("verify", "short-description", MakeSet(Bytes(40, 0xFF), Head(texture, 300)));
}

void MakeTitleSeeds() {
    // The "nul" title needs its explicit length of 17 (5 + 1 + 11), since a string built from the
    // bare literal would end at the NUL.
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"plain", "Earth_9_0123.dds"},
        {"last-tile", "Earth_9_1455.dds"},
        {"beyond-last", "Earth_9_1456.dds"},
        {"other-level", "Earth_8_0001.dds"},
        {"underscores-in-name", "My_Earth_v2_9_0042.dds"},
        {"blanks-and-signs", "x_ 9_+0007.dds"},
        {"no-extension", "Moon_9_12"},
        {"dots", "a.b_9_0001.x.dds"},
        {"description-path", "sets/Earth_tile.bin"},
        {"no-name", "_9_0001.dds"},
        {"nul", std::string("Earth\0_9_0001.dds", 17)},
        {"overlong-number", "E_9_99999999999999999999.dds"},
    };
    for (const auto& [name, title] : titles) {
        WriteText("tile_title", name, title);
    }
    // Long UTF-8 names: characters of 2, 3 and 4 bytes across the 255-byte cut.
    std::string longName;
    while (longName.size() < 250) {
        longName += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D";
    }
    WriteText("tile_title", "long-utf8", longName + "_9_0001.dds");
    WriteText("tile_title", "long-ascii", std::string(300, 'n') + "_9_0001.dds");
}

} // namespace

// Journals as real commits write them, beside the files of the state each
// names (fuzz/journal_scene.h), known by their true identities.
void MakeJournalSeeds() {
    namespace scene = journal_scene;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-seeds";
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "X_tile.").string();
    // IdentityOfFile works on a file, so the bytes go through a probe file first. The folder must
    // still exist, so all four identities are taken before remove_all.
    const auto identity = [&](const Bytes& bytes) {
        scene::WriteFile(base + "probe", bytes);
        return IdentityOfFile(base + "probe");
    };
    Journal committing;
    committing.state = CommitState::Committing;
    committing.oldDescription = identity(scene::OldDescription());
    committing.oldTexture = identity(scene::OldTexture());
    committing.newTexture = identity(scene::NewTexture());
    committing.newDescription = identity(scene::NewDescription());
    // Has the same four identities as the committing journal; only the state differs.
    Journal rollingBack = committing;
    rollingBack.state = CommitState::RollingBack;
    const Journal preparing;
    std::filesystem::remove_all(folder);
    const SetFileNames names = SetFileNamesFor(base);
    const auto seed = [&](const char* name, uint8_t layout, const std::string& journal) {
        // The first byte of a seed holds the layout flags, the rest is the journal text. Braces
        // make a vector of this one byte; parentheses would make layout zero bytes.
        Bytes bytes{layout};
        bytes.insert(bytes.end(), journal.begin(), journal.end());
        Write("journal", name, bytes);
    };
    using namespace scene;
    seed("preparing", TEXTURE | NEW_TEXTURE | NEW_DESCRIPTION, JournalText(names, preparing));
    // From here to "new-set-placed" the layouts follow the renames of a commit. This one has the
    // same files as "preparing", so only the journal tells them apart.
    seed("nothing-renamed", TEXTURE | NEW_TEXTURE | NEW_DESCRIPTION,
         JournalText(names, committing));
    seed("old-aside", OLD_ASIDE | NEW_TEXTURE | NEW_DESCRIPTION, JournalText(names, committing));
    seed("new-texture-placed", TEXTURE | TEXTURE_IS_NEW | OLD_ASIDE | NEW_DESCRIPTION,
         JournalText(names, committing));
    // Same files as the seed before plus NEXT_JOURNAL, with the journal now in the rolling-back
    // state.
    seed("rolling-back", TEXTURE | TEXTURE_IS_NEW | OLD_ASIDE | NEW_DESCRIPTION | NEXT_JOURNAL,
         JournalText(names, rollingBack));
    seed("new-set-placed", TEXTURE | TEXTURE_IS_NEW | OLD_ASIDE | DESCRIPTION_IS_NEW,
         JournalText(names, committing));
    // Written out by hand, since this text carries file names but no identities; the layout is
    // that of "old-aside".
    seed("first-format", OLD_ASIDE | NEW_TEXTURE | NEW_DESCRIPTION,
         "Velmora Tile Manager commit 1\nnew texture: X_tile.ntx\nnew description: "
         "X_tile.nbn\nold texture: X_tile.otx\nend\n");
    // With an empty journal the seed is the layout byte alone.
    seed("no-journal-old-aside", OLD_ASIDE | NEW_TEXTURE, "");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 2;
    }
    // Has to come before the calls below, as Write builds its paths from Root.
    Root = argv[1];
    MakeBmpSeeds();
    MakeDdsSeeds();
    MakeDescriptionSeeds();
    MakeVerifySeeds();
    MakeTitleSeeds();
    MakeJournalSeeds();
    return 0;
}
