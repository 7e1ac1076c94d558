/*
 * Checks a tile set's description file against its texture file and words every mismatch as a
 * message. CheckTileSet runs CheckTileSetOnce inside ReadSetConsistently, so a pass may run again
 * and its last result is the one kept. A pass reads the description, judges its length, opens the
 * texture and sends the entries through CheckEntry in file order. That order matters, because
 * EntryChecker carries the count of present tiles, the first tile of each chunk and the highest
 * chunk used from one entry to the next. Surplus texture bytes are judged after the last entry,
 * from that highest chunk.
 */
#include "tileset/tile_set_check.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "fileio/stop_request.h"
#include "tileset/dds_header.h"
#include "tileset/set_commit.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace {

// Only a count of exactly 1 takes the singular: "1 byte", but "0 bytes".
std::string Quantity(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Pads to four digits, so tile 7 becomes "0007"; longer numbers stay whole.
std::string TileNumber(int32_t tile) {
    std::string digits = std::to_string(tile);
    // The size is compared before subtracting because it is unsigned: with five digits, 4 - 5
    // would wrap round to a huge padding length.
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

std::string Chunk(int32_t chunk) {
    return "chunk " + std::to_string(chunk);
}

// Why OpenRegularFile gave nothing for path.
enum class Unreadable { Missing, Folder, NotRegular, Unopenable };

// Looks at the path afresh after the open has failed, so the answer describes the path as it is
// now. A regular file ends as Unopenable, which also covers one that opened but whose length could
// not be told.
Unreadable WhyUnreadable(const std::string& path) {
    if (!PathExists(path)) {
        return Unreadable::Missing;
    }
    if (IsFolder(path)) {
        return Unreadable::Folder;
    }
    return IsRegularFile(path) ? Unreadable::Unopenable : Unreadable::NotRegular;
}

std::string TextureUnreadable(const std::string& path) {
    switch (WhyUnreadable(path)) {
    case Unreadable::Missing:
        return "there is no texture file " + path;
    case Unreadable::Folder:
        return "the texture file " + path + " is a folder, not a file";
    case Unreadable::NotRegular:
        return "the texture file " + path + " is not a regular file";
    case Unreadable::Unopenable:
        break;
    }
    // Stands after the switch so that the function returns a text for any value; Unopenable gets
    // here through its break.
    return "the texture file " + path + " cannot be opened";
}

// The texture file open for reading, or why it cannot be.
struct TextureFile {
    FileHandle file;
    int64_t length = -1;   // -1 when file is null
    int64_t position = -1; // where the stream stands; -1 unknown
    std::string unreadable;
};

// Leaves one of two states: an open file with a length of 0 or more, or a null file with length -1
// and the reason in unreadable. Later code therefore tests file alone.
TextureFile OpenTextureFile(const std::string& path) {
    TextureFile texture;
    texture.file = OpenRegularFile(path);
    texture.length = texture.file ? FileSize(texture.file.get()) : -1;
    // Catches both a failed open and a failed length query. The handle is dropped in the second
    // case too, so that no open file goes with a negative length.
    if (texture.length < 0) {
        texture.file.reset();
        texture.unreadable = TextureUnreadable(path);
    }
    return texture;
}

// Reads the image at offset, seeking only when the last read did not end there
// (a set in order is read straight through).
bool ReadImageAt(TextureFile& texture, int64_t offset, uint8_t* image) {
    if (texture.position != offset && !SeekTo(texture.file.get(), offset)) {
        // After a failed seek or read the stream may stand anywhere. Offsets passed here are 0 or
        // more, so -1 matches none of them and the next call has to seek.
        texture.position = -1;
        return false;
    }
    if (!ReadExact(texture.file.get(), image, TILE_IMAGE_BYTES)) {
        texture.position = -1;
        return false;
    }
    texture.position = offset + static_cast<int64_t>(TILE_IMAGE_BYTES);
    return true;
}

// Words both stored and found flags. ClassifyBlocks yields 1, 2 or 3, so the default is for stored
// values such as 0 or 7.
std::string FlagsMeaning(int32_t flags) {
    switch (flags) {
    case HAS_GE_BLOCK:
        return "four-colour blocks only";
    case HAS_LT_BLOCK:
        return "three-colour blocks only";
    case HAS_GE_BLOCK | HAS_LT_BLOCK:
        return "both kinds of block";
    default:
        return "no known meaning";
    }
}

// Gives the first fault met, worded to follow the image's name. The magic comes first, since the
// other fields mean little in data that is no DDS file; whatever the three tests do not explain is
// put down to the picture's size.
std::string DdsHeaderProblem(const DdsHeader& header) {
    if (header.isTileDxt1) {
        return {};
    }
    if (header.magic != DDS_MAGIC) {
        return "does not start with \"DDS \" but with " + FourCCText(header.magic);
    }
    if (header.headerSize != DDS_HEADER_SIZE) {
        return "has a DDS header of size " + std::to_string(header.headerSize) + ", not " +
               std::to_string(DDS_HEADER_SIZE);
    }
    if (header.fourCC != FOURCC_DXT1) {
        return "has FourCC " + FourCCText(header.fourCC) + ", not DXT1";
    }
    return "is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels, not a picture of " + std::to_string(TILE_BLOCK_COUNT) + " blocks";
}

// Call it once the chunk is known not to fit; it picks the wording and does not test for a fit.
// With a texture of 80000 bytes, chunk 3 starts at 98688 and lies beyond the end, while chunk 2
// starts at 65792 and is cut short: it needs bytes 65792 to 98687.
std::string TextureShortProblem(int32_t chunk, int64_t offset, const TextureFile& texture) {
    if (!texture.file) {
        return Chunk(chunk) + " cannot be read: " + texture.unreadable;
    }
    if (offset >= texture.length) {
        return Chunk(chunk) + " lies beyond the end of the texture file: it starts at byte " +
               std::to_string(offset) + ", the file is " +
               Quantity(texture.length, "byte", "bytes") + " long";
    }
    return Chunk(chunk) + " is cut short: it needs bytes " + std::to_string(offset) + " to " +
           std::to_string(offset + static_cast<int64_t>(TILE_IMAGE_BYTES) - 1) +
           ", the texture file ends after " + Quantity(texture.length, "byte", "bytes");
}

} // namespace

// A short file makes the entries unreadable, while a long one merely has a tail that is ignored;
// CheckTileSetOnce stops for the first and goes on for the second.
std::string DescriptionSizeProblem(int64_t length) {
    const int64_t wanted = DESCRIPTION_FILE_BYTES;
    if (length < wanted) {
        return "the description file is " + Quantity(length, "byte", "bytes") + " long, not " +
               std::to_string(wanted) + " (" + std::to_string(GROUP_COUNT) + " records of " +
               std::to_string(GROUP_RECORD_BYTES) + " bytes): its entries cannot be read";
    }
    if (length > wanted) {
        const int64_t extra = length - wanted;
        return "the description file is " + std::to_string(length) + " bytes long, not " +
               std::to_string(wanted) + ": the " + Quantity(extra, "byte", "bytes") +
               " after its " + std::to_string(GROUP_COUNT) + " records " +
               (extra == 1 ? "is" : "are") + " ignored";
    }
    return "";
}

// The switch has no default, so compilers can warn when a new kind lacks a name. The final return
// serves values outside the enum.
const char* ProblemKindName(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::DescriptionSize:
        return "description-size";
    case ProblemKind::TextureShort:
        return "texture-short";
    case ProblemKind::TextureLong:
        return "texture-long";
    case ProblemKind::ChunkRange:
        return "chunk-range";
    case ProblemKind::ChunkDuplicate:
        return "chunk-duplicate";
    case ProblemKind::ChunkOrder:
        return "chunk-order";
    case ProblemKind::FlagsMismatch:
        return "flags-mismatch";
    case ProblemKind::DdsHeader:
        return "dds-header";
    case ProblemKind::DescriptionMissing:
        return "description-missing";
    case ProblemKind::InterruptedSave:
        return "interrupted-save";
    }
    return "unknown";
}

std::string TileHeaderProblem(const uint8_t* header) {
    return DdsHeaderProblem(ReadDdsHeader(header));
}

std::string DescriptionLengthProblem(const std::string& path, int64_t length) {
    const auto wanted = static_cast<int64_t>(DESCRIPTION_FILE_BYTES);
    if (length == wanted) {
        return {};
    }
    const std::string bytes = Quantity(length, "byte", "bytes");
    // This test has to precede the one for whole images: 0 is a multiple of 32896 too and would be
    // called "0 tile images".
    if (length < wanted) {
        return path + " is too short for a tile description file (" + bytes + "; one holds " +
               std::to_string(wanted) + ")";
    }
    const auto image = static_cast<int64_t>(TILE_IMAGE_BYTES);
    // The set's other file, given by mistake: say so in words.
    if (length % image == 0) {
        return path + " is " + bytes + " long, the length of " +
               Quantity(length / image, "tile image", "tile images") +
               ", like a texture file, not a description file (" + std::to_string(wanted) +
               " bytes)";
    }
    return path + " is " + bytes + " long, not a tile description file (" + std::to_string(wanted) +
           " bytes)";
}

namespace {

// What the check of one entry needs to know of those before it.
struct EntryChecker {
    // A reference to the caller's result: problems and the tile count land there directly, so the
    // checker must not outlive it.
    TileSetCheck& check;
    std::string texturePath;
    TextureFile texture = {};
    // Chunk index to the first tile that named it; later duplicates do not replace that tile.
    std::map<int32_t, int32_t> firstTileOfChunk = {};
    // Starting at NO_CHUNK (-1) makes the used length come out as 0 when no tile is present.
    int32_t lastChunkUsed = NO_CHUNK;
    std::unique_ptr<uint8_t[]> image = {};

    void Report(ProblemKind kind, int32_t tile, std::string message) {
        check.problems.push_back({kind, tile, std::move(message)});
    }
};

// Runs from cheap checks to costly ones and may report several problems for one tile. Each early
// return marks the point after which the remaining checks would have no image to work on.
void CheckEntry(EntryChecker& checker, int32_t tile, const TileEntry& entry) {
    if (entry.chunkIndex == NO_CHUNK) {
        return;
    }
    // The window program counts every other value as present.
    const int32_t place = checker.check.tilesPresent++;
    const int32_t chunk = entry.chunkIndex;
    // The window program reads its image at place whatever the stored value,
    // so texture-long counts that chunk as used too.
    checker.lastChunkUsed = std::max({checker.lastChunkUsed, place, chunk});
    // Returning here keeps negative values out of the chunk map and, above all, out of the offset
    // used for seeking.
    if (chunk < NO_CHUNK) {
        checker.Report(ProblemKind::ChunkRange, tile,
                       Chunk(chunk) + " is out of range: no chunk index is negative (-1 stands "
                                      "for no tile)");
        return;
    }
    // When the chunk is already there, emplace changes nothing and first points at the earlier
    // tile. A third tile naming the chunk is thus paired with the first, not the second.
    const auto [first, unique] = checker.firstTileOfChunk.emplace(chunk, tile);
    if (!unique) {
        checker.Report(ProblemKind::ChunkDuplicate, tile,
                       "tiles " + TileNumber(first->second) + " and " + TileNumber(tile) +
                           " both name " + Chunk(chunk));
    }
    // Stored chunks 0, 2, 1 have places 0, 1, 2, so the last two are reported. A single gap, as in
    // 0, 2, 3, marks every later tile that keeps the shift.
    if (chunk != place) {
        checker.Report(ProblemKind::ChunkOrder, tile,
                       "stored " + Chunk(chunk) +
                           " is not its place in file order: the window program reads chunk " +
                           std::to_string(place) + " for it");
    }
    TextureFile& texture = checker.texture;
    const int64_t offset = TileImageOffset(chunk);
    // With a length of 65792, chunk 1 leaves exactly 32896 bytes and fits, while chunk 2 leaves 0
    // and is short. Duplicates pass through here too, so each tile naming a missing chunk gets its
    // own report.
    if (!texture.file || texture.length - offset < static_cast<int64_t>(TILE_IMAGE_BYTES)) {
        checker.Report(ProblemKind::TextureShort, tile,
                       TextureShortProblem(chunk, offset, texture));
        return;
    }
    // A duplicate's image is the earlier tile's, checked there already.
    if (!unique) {
        return;
    }
    // Allocated for the first image that is really read, then reused for the rest.
    if (!checker.image) {
        checker.image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
    }
    const uint8_t* image = checker.image.get();
    // The length was taken at opening, so a read can still fail on an I/O error or a file that has
    // shrunk since. It is filed under texture-short, with its own wording.
    if (!ReadImageAt(texture, offset, checker.image.get())) {
        checker.Report(ProblemKind::TextureShort, tile,
                       Chunk(chunk) + " cannot be read from the texture file " +
                           checker.texturePath);
        return;
    }
    // A bad header does not end the check: the buffer holds a full image either way, so its blocks
    // are classified as well.
    const DdsHeader header = ReadDdsHeader(image);
    if (!header.isTileDxt1) {
        checker.Report(ProblemKind::DdsHeader, tile,
                       "the image in " + Chunk(chunk) + " " + DdsHeaderProblem(header));
    }
    const int32_t found = ClassifyBlocks(image);
    // A stored 3 gets no exemption, although FLAGS_UNEXAMINED has the same value: an image with
    // one kind of block is then reported as a mismatch.
    if (found != entry.blockFlags) {
        checker.Report(ProblemKind::FlagsMismatch, tile,
                       "stored flags " + std::to_string(entry.blockFlags) + " (" +
                           FlagsMeaning(entry.blockFlags) + ") but the image in " + Chunk(chunk) +
                           " has " + FlagsMeaning(found) + " (flags " + std::to_string(found) +
                           ")");
    }
}

TileSetCheck CheckTileSetOnce(const std::string& descriptionPath, const std::string& texturePath,
                              const ProgressFunction& progress) {
    TileSetCheck check;
    DescriptionFile description;
    if (!ReadDescriptionFile(descriptionPath, description, check.error)) {
        return check;
    }
    // Set before the length is judged: a description that is too short still counts as read, and
    // its fault appears among the problems instead of in error.
    check.read = true;
    EntryChecker checker{.check = check, .texturePath = texturePath};
    const std::string sizeProblem = DescriptionSizeProblem(description.length);
    if (!sizeProblem.empty()) {
        checker.Report(ProblemKind::DescriptionSize, NO_TILE, sizeProblem);
    }
    // RecordsOf needs the full length, so a short file stops here, before the texture is opened.
    if (description.length < static_cast<int64_t>(DESCRIPTION_FILE_BYTES)) {
        return check;
    }

    // A texture that cannot be opened does not end the pass; each present tile with a valid chunk
    // then reports the reason.
    checker.texture = OpenTextureFile(texturePath);
    const std::vector<TileSetEntry> entries = EntriesInFileOrder(RecordsOf(description));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (StopRequested()) {
            // Leaves without the texture-long check, since lastChunkUsed does not yet cover the
            // remaining entries.
            return check;
        }
        CheckEntry(checker, entries[i].tile, entries[i].entry);
        ReportProgress(progress, static_cast<int64_t>(i + 1), TILE_COUNT);
    }

    // 64-bit: the last chunk may be the largest int32.
    const int64_t used =
        (static_cast<int64_t>(checker.lastChunkUsed) + 1) * static_cast<int64_t>(TILE_IMAGE_BYTES);
    const TextureFile& texture = checker.texture;
    // If the last chunk used is 1, the used length is 65792; a file of 70000 bytes then has 4208
    // left over.
    if (texture.file && texture.length > used) {
        const std::string extra = Quantity(texture.length - used, "byte", "bytes");
        checker.Report(
            ProblemKind::TextureLong, NO_TILE,
            checker.lastChunkUsed == NO_CHUNK
                ? "the texture file holds " + extra + " but the description uses no chunk"
                : "the texture file holds " + extra + " after " + Chunk(checker.lastChunkUsed) +
                      ", the last chunk that the description uses");
    }
    return check;
}

} // namespace

// Read as one set (ReadSetConsistently), again when a commit renamed in
// between.
TileSetCheck CheckTileSet(const std::string& descriptionPath, const std::string& texturePath,
                          const ProgressFunction& progress) {
    TileSetCheck check;
    FileStamp stamp;
    const bool whole = ReadSetConsistently(
        descriptionPath, texturePath,
        [&] {
            // Assigning a fresh result discards the problems of an earlier pass, so nothing is
            // listed twice. Progress starts again at 1 in a repeated pass.
            check = CheckTileSetOnce(descriptionPath, texturePath, progress);
            // True even when the description could not be read: that outcome travels in
            // check.error and is no reason to call the set inconsistent.
            return true;
        },
        stamp);
    if (!whole) {
        // Problems found while the files were changing may mix two versions of the set, so all are
        // dropped and the caller sees read as false with an error.
        check = TileSetCheck{};
        check.error = descriptionPath + " is being written by another program";
    }
    return check;
}
