#include "tileset/tile_set_extract.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "grid/tile_groups.h"
#include "registry/tile_files.h"
#include "tileset/set_commit.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Characters that Windows refuses in a file name; refused on every system, so
// that extracted files can always be carried to the window program.
constexpr const char* FORBIDDEN_IN_NAMES = "<>:\"|?*";

// The temporary name of a tile's file while it is written. It does not follow
// the tile file scheme, so that a folder holding one (left by a run that was
// killed) still packs, and it is short, so that the longest tile file name
// still has room.
constexpr std::string_view TEMPORARY_PREFIX = "velmora-extract-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

std::string TemporaryTitle(int32_t tile) {
    char title[32];
    std::snprintf(title, sizeof title, "velmora-extract-%04d.tmp", static_cast<int>(tile));
    return title;
}

// The lock that an extract holds on its folder while it writes there.
constexpr const char* EXTRACT_LOCK_TITLE = "velmora-extract.lck";

// Removes the temporary files that an extract killed while it wrote left in
// folder; called under the folder's lock, so none belongs to a live one.
void RemoveLeftoverTemporaries(const std::string& folder) {
    for (const std::string& name : FileNamesIn(folder)) {
        if (name.size() == TemporaryTitle(0).size() && name.starts_with(TEMPORARY_PREFIX) &&
            name.ends_with(TEMPORARY_SUFFIX)) {
            RemoveFile(JoinPath(folder, name));
        }
    }
}

// Undoes a run that did not finish: removes its temporary files, the tile
// files it made where nothing stood before, and the folder it created.
struct ExtractCleanup {
    std::vector<std::string> temporaries; // created, not yet renamed into place
    std::vector<std::string> created;     // renamed into place where nothing stood
    std::string createdFolder;
    FileLock lock; // the folder's, released once the run's files are in place or gone
    bool committed = false;

    ExtractCleanup() = default;
    ExtractCleanup(const ExtractCleanup&) = delete;
    ExtractCleanup& operator=(const ExtractCleanup&) = delete;
    ~ExtractCleanup() {
        if (committed) {
            return;
        }
        for (const std::string& path : temporaries) {
            RemoveFile(path);
        }
        for (const std::string& path : created) {
            RemoveFile(path);
        }
        UnlockFile(lock);
        if (!createdFolder.empty()) {
            RemoveFolder(createdFolder);
        }
    }
};

} // namespace

std::string TileFileSetNameProblem(const std::string& name) {
    if (name.empty()) {
        return "it is empty";
    }
    for (const char c : name) {
        if (c == '/' || c == '\\' || std::strchr(FORBIDDEN_IN_NAMES, c) != nullptr) {
            return std::string("it contains '") + c + "'";
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            return "it contains a control character";
        }
    }
    if (name.size() > TILE_SET_NAME_MAX) {
        return "it is too long for a file name";
    }
    // The one formatter of tile file names, checked against the one parse.
    const auto registry = std::make_unique<TileRegistry>();
    registry->tileSetName = name;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const std::string title = TileFileName(*registry, tile);
        if (title.size() > FILE_TITLE_MAX) {
            return "it makes file names longer than " + std::to_string(FILE_TITLE_MAX) +
                   " characters";
        }
        // The command line's parse, so that a folder of extracted files packs.
        if (ParseExactTileFileTitle(title) != tile) {
            return "it makes file names that do not name their tiles (" + title + ")";
        }
    }
    return {};
}

bool LoadWholeTileSet(TileRegistry& registry, const std::string& descriptionPath,
                      std::string& message, int32_t& count) {
    count = 0;
    // A save that was cut short is finished or undone before anything is read.
    if (!RecoverTileSet(descriptionPath, message)) {
        return false;
    }
    DescriptionBytes bytes;
    {
        const FileHandle file = OpenRegularFile(descriptionPath);
        if (!file) {
            message = UnreadableFileMessage(descriptionPath);
            return false;
        }
        const int64_t size = FileSize(file.get());
        if (size >= 0) {
            message = DescriptionLengthProblem(descriptionPath, size);
            if (!message.empty()) {
                return false;
            }
        }
        if (size < 0 || !ReadExact(file.get(), bytes.data(), bytes.size())) {
            message = "cannot read " + descriptionPath;
            return false;
        }
    }
    // The present tiles in the order of their images in the texture file.
    std::vector<int32_t> present;
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        const GroupRecord record = DecodeGroupRecord(bytes.data() + r * GROUP_RECORD_BYTES);
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            if (record.entries[p].chunkIndex != NO_CHUNK) {
                present.push_back(TileGroupTable[r][p]);
            }
        }
    }
    const std::string texture = TexturePathFor(descriptionPath);
    if (!present.empty()) {
        const FileHandle file = OpenRegularFile(texture);
        if (!file) {
            message = UnreadableFileMessage(texture);
            return false;
        }
        const int64_t size = FileSize(file.get());
        if (size < 0) {
            message = "cannot read " + texture;
            return false;
        }
        const int64_t needed = TileImageOffset(static_cast<int32_t>(present.size()));
        if (size < needed) {
            const int32_t cut = present[static_cast<size_t>(size / TileImageOffset(1))];
            message = texture + " ends before the end of tile " + std::to_string(cut) +
                      "'s image (" + std::to_string(size) + " bytes; the set's " +
                      std::to_string(present.size()) + " tiles need " + std::to_string(needed) +
                      ")";
            return false;
        }
    }
    count = LoadTileSet(registry, descriptionPath, texture);
    if (count != static_cast<int32_t>(present.size())) {
        message = descriptionPath + " changed while it was read";
        return false;
    }
    return true;
}

ExtractResult ExtractTileSet(const std::string& descriptionPath, const std::string& folder,
                             const std::string& name, bool force,
                             const ProgressFunction& progress) {
    ExtractResult result;
    result.message = TileFileSetNameProblem(name);
    if (!result.message.empty()) {
        result.status = ExtractStatus::BadName;
        return result;
    }
    auto registry = std::make_unique<TileRegistry>();
    int32_t count = 0;
    if (!LoadWholeTileSet(*registry, descriptionPath, result.message, count)) {
        return result;
    }
    registry->tileSetName = name;

    // The tiles in chunk order, so that the texture file is read from start to end.
    std::vector<int32_t> byChunk(static_cast<size_t>(count));
    std::vector<std::string> targets(TILE_COUNT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry->slots[tile];
        if (slot.loaded()) {
            byChunk[static_cast<size_t>(slot.chunkIndex)] = tile;
            targets[tile] = JoinPath(folder, TileFileName(*registry, tile));
        }
    }

    bool folderExists = PathExists(folder);
    if (folderExists && !IsFolder(folder)) {
        result.message = folder + " is not a folder";
        return result;
    }
    ExtractCleanup cleanup;
    if (!folderExists) {
        if (CreateFolder(folder)) {
            cleanup.createdFolder = folder;
        } else if (!IsFolder(folder)) {
            result.message = FailureMessage("cannot create the folder", folder);
            return result;
        }
        folderExists = true; // made by another extract meanwhile: checked below under the lock
    }

    // One extract at a time writes into a folder; leftovers of one that was
    // killed are removed under the lock.
    if (!LockFile(JoinPath(folder, EXTRACT_LOCK_TITLE), SET_LOCK_WAIT_MS, cleanup.lock)) {
        result.message = LastFileError() == FileErrorKind::InUse
                             ? folder + " is being written by another program"
                             : FailureMessage("cannot write in", folder);
        return result;
    }
    RemoveLeftoverTemporaries(folder);

    std::vector<bool> existed(TILE_COUNT, false);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const std::string& target = targets[tile];
        if (target.empty() || !PathExists(target)) {
            continue;
        }
        existed[tile] = true;
        if (!force) {
            result.status = ExtractStatus::Exists;
            result.message = target + " exists already";
            return result;
        }
        if (!CanReplaceFile(target)) {
            result.message = CannotReplaceMessage(target);
            return result;
        }
    }

    // Every file is written and handed to the system first; one flush of them
    // all then costs about what one file's flush does.
    const auto image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
    TileImageReader reader;
    for (int32_t chunk = 0; chunk < count; ++chunk) {
        if (StopRequested()) {
            result.status = ExtractStatus::Stopped;
            result.message = "interrupted";
            return result;
        }
        const int32_t tile = byChunk[static_cast<size_t>(chunk)];
        if (!ReadTileImage(reader, registry->slots[tile], image.get())) {
            result.message =
                "cannot read tile " + std::to_string(tile) + " from " + registry->slots[tile].path;
            return result;
        }
        const std::string temporary = JoinPath(folder, TemporaryTitle(tile));
        FileHandle file = CreateNewFile(temporary);
        if (!file) {
            result.message = FailureMessage("cannot write", targets[tile]);
            return result;
        }
        cleanup.temporaries.push_back(temporary);
        // The image goes out in one write, not through the stream's buffer.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        if (!WriteAll(file.get(), image.get(), TILE_IMAGE_BYTES) || !FlushBatchedFile(file.get())) {
            result.message = FailureMessage("cannot write", targets[tile]);
            return result;
        }
        ReportProgress(progress, chunk + 1, count);
    }
    reader.Close(); // Windows renames nothing over an open file
    if (count > 0 && !FlushBatch(folder)) {
        result.message = FailureMessage("cannot flush the files in", folder);
        return result;
    }

    for (int32_t chunk = 0; chunk < count; ++chunk) {
        const int32_t tile = byChunk[static_cast<size_t>(chunk)];
        const std::string& temporary = cleanup.temporaries[static_cast<size_t>(chunk)];
        // Without force, a file that appeared meanwhile is never replaced.
        if (!(force ? ReplaceExistingFile(temporary, targets[tile])
                    : RenameNoReplace(temporary, targets[tile]))) {
            if (!force && LastFileError() == FileErrorKind::Exists) {
                result.status = ExtractStatus::Exists;
                result.message = targets[tile] + " exists already";
            } else {
                result.message = FailureMessage("cannot write", targets[tile]);
            }
            // Those renamed already are no temporaries any more.
            cleanup.temporaries.erase(cleanup.temporaries.begin(),
                                      cleanup.temporaries.begin() + chunk);
            return result;
        }
        if (!existed[tile]) {
            cleanup.created.push_back(targets[tile]);
        }
    }
    cleanup.committed = true;
    result.status = ExtractStatus::Extracted;
    result.message.clear();
    result.tiles = count;
    return result;
}
