// Reading a set's description file and the facts that info gives of it; the
// check of every entry is in tile_set_check.cpp.
#include "tileset/tile_set_check.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "tileset/set_commit.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"

#include <algorithm>

// Reads at most DESCRIPTION_FILE_BYTES into memory but hands back the file's real length, so a
// caller can tell when the file is shorter or longer than that. A short file is no failure here:
// one of 100 bytes gives length 100 and 100 bytes.
bool ReadDescriptionFile(const std::string& path, DescriptionFile& description,
                         std::string& error) {
    const FileHandle file = OpenRegularFile(path);
    if (!file) {
        error = UnreadableFileMessage(path);
        return false;
    }
    const int64_t length = FileSize(file.get());
    if (length < 0) {
        error = "cannot read " + path + ": its length is unknown";
        return false;
    }
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<int64_t>(length, DESCRIPTION_FILE_BYTES)));
    if (!ReadExact(file.get(), bytes.data(), bytes.size())) {
        error = "cannot read " + path + ": the read failed";
        return false;
    }
    // Set only once everything has been read, so a failure leaves the caller's description as it
    // was.
    description.length = length;
    description.bytes = std::move(bytes);
    return true;
}

// Gives one element per stored entry, absent ones included, so entry p of record r is found at r *
// GROUP_TILES + p.
std::vector<TileSetEntry> EntriesInFileOrder(const DescriptionBytes& description) {
    std::vector<TileSetEntry> entries;
    entries.reserve(TILE_COUNT);
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        const GroupRecord record = DecodeGroupRecord(description.data() + r * GROUP_RECORD_BYTES);
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            entries.push_back({TileGroupTable[r][p], record.entries[p]});
        }
    }
    return entries;
}

// The caller must have made sure that description holds a full set of records, since copy_n checks
// no length; ReadTileSetInfoOnce turns shorter files away first.
DescriptionBytes RecordsOf(const DescriptionFile& description) {
    DescriptionBytes bytes;
    std::copy_n(description.bytes.begin(), bytes.size(), bytes.begin());
    return bytes;
}

namespace {

// When the file is too short this fails, yet info has by then received the name, the paths and
// both file sizes. The counters are added to what info brings along, so it must arrive freshly
// reset.
bool ReadTileSetInfoOnce(const std::string& descriptionPath, const std::string& texturePath,
                         TileSetInfo& info, std::string& error) {
    DescriptionFile description;
    if (!ReadDescriptionFile(descriptionPath, description, error)) {
        return false;
    }
    info.name = TileSetNameOf(descriptionPath);
    info.descriptionPath = descriptionPath;
    info.texturePath = texturePath;
    info.descriptionBytes = description.length;
    if (description.length < static_cast<int64_t>(DESCRIPTION_FILE_BYTES)) {
        info.textureBytes = ReadableFileSize(texturePath);
        const int64_t length = description.length;
        error = descriptionPath + " is " + std::to_string(length) +
                (length == 1 ? " byte" : " bytes") + " long, too short for a description file (" +
                std::to_string(DESCRIPTION_FILE_BYTES) + " bytes)";
        return false;
    }
    TileSetInfo facts = info;
    facts.entries = EntriesInFileOrder(RecordsOf(description));
    for (const TileSetEntry& e : facts.entries) {
        if (e.entry.chunkIndex == NO_CHUNK) {
            continue;
        }
        ++facts.tilesPresent;
        // The flags are compared as one whole value, so an entry with neither flag or with an
        // extra bit counts as other. The four counters together add up to tilesPresent.
        switch (e.entry.blockFlags) {
        case HAS_GE_BLOCK:
            ++facts.geOnly;
            break;
        case HAS_LT_BLOCK:
            ++facts.ltOnly;
            break;
        case HAS_GE_BLOCK | HAS_LT_BLOCK:
            ++facts.both;
            break;
        default:
            ++facts.other;
            break;
        }
    }
    facts.textureBytes = ReadableFileSize(texturePath);
    facts.textureBytesExpected = TileImageOffset(facts.tilesPresent);
    info = std::move(facts);
    return true;
}

} // namespace

// The description and then the texture file, read as one set
// (ReadSetConsistently), again when a commit renamed in between.
bool ReadTileSetInfo(const std::string& descriptionPath, const std::string& texturePath,
                     TileSetInfo& info, std::string& error) {
    bool read = false;
    FileStamp stamp;
    // The lambda returns true even after a failed read and leaves the outcome in read, so that the
    // message from ReadTileSetInfoOnce is not replaced by the one below.
    const bool whole = ReadSetConsistently(
        descriptionPath, texturePath,
        [&] {
            // The lambda may run more than once; without the reset, the counters of two runs would
            // add up.
            info = TileSetInfo{};
            error.clear();
            read = ReadTileSetInfoOnce(descriptionPath, texturePath, info, error);
            return true;
        },
        stamp);
    if (!whole) {
        error = descriptionPath + " is being written by another program";
        return false;
    }
    return read;
}
