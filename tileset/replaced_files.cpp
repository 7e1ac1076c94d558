/*
 * Compares the stamp kept in a slot with the file now at its path, gathers the differing slots by
 * file, and words the messages about them. FindReplacedFiles reads the registry and the disk and
 * changes neither. Its result can go through TakeUntoldFiles, which returns just the versions
 * missing from the notices and adds them there, or to ReplacedFileLeftOutText with a save's list
 * of omitted tiles.
 */
#include "tileset/replaced_files.h"

#include "grid/tile_grid.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// What stands at one path now, looked at once per search.
struct PathSeen {
    std::string path;
    bool regular = false;
    FileStamp now;
    size_t replaced = SIZE_MAX; // index into the result once a tile of it was
};

// The reference holds only until the next call, as a new path may move the vector's elements. A
// path that gave no stamp is remembered too, so it is not looked at again.
PathSeen& Look(std::vector<PathSeen>& seen, const std::string& path) {
    for (PathSeen& one : seen) {
        if (one.path == path) {
            return one;
        }
    }
    PathSeen& added = seen.emplace_back();
    added.path = path;
    added.regular = GetFileStamp(path, added.now);
    return added;
}

bool Counted(const TileSlot& slot, bool activeOnly) {
    return slot.loaded() && slot.stamped && slot.chunkIndex != UNREADABLE_CHUNK &&
           (slot.active || !activeOnly);
}

// Tiles are left out of the comparison, so a version told with tiles 0 and 3 also counts as told
// when a search of active slots finds just 0.
bool SameVersion(const ReplacedFile& a, const ReplacedFile& b) {
    return a.path == b.path && a.now == b.now;
}

// "0000, 0001 and 3 more": numbered as the status line numbers tiles.
std::string TileNumbers(const std::vector<int32_t>& tiles) {
    return TileNumberList(tiles, 20);
}

constexpr const char* LOAD_AGAIN = "Load the set again to see it as it is now.";

} // namespace

std::vector<ReplacedFile> FindReplacedFiles(const TileRegistry& registry, bool activeOnly) {
    std::vector<ReplacedFile> found;
    // A set's slots share a path: few distinct paths, each looked at once.
    std::vector<PathSeen> seen;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        if (!Counted(slot, activeOnly)) {
            continue;
        }
        PathSeen& at = Look(seen, slot.path);
        // The stamp in now means something only if it could be taken, so regular is tested first.
        if (!at.regular || at.now == slot.stamp) {
            continue;
        }
        // The first differing slot of a path opens its entry; later ones join it by index, which
        // stays right when found grows.
        if (at.replaced == SIZE_MAX) {
            at.replaced = found.size();
            found.push_back(ReplacedFile{slot.path, at.now, {}});
        }
        found[at.replaced].tiles.push_back(tile);
    }
    return found;
}

std::vector<ReplacedFile> TakeUntoldFiles(ReplacedFileNotices& notices,
                                          const std::vector<ReplacedFile>& found) {
    std::vector<ReplacedFile> untold;
    for (const ReplacedFile& file : found) {
        const auto told = [&file](const ReplacedFile& one) { return SameVersion(one, file); };
        if (std::none_of(notices.told.begin(), notices.told.end(), told)) {
            untold.push_back(file);
        }
    }
    NoteToldFiles(notices, untold);
    return untold;
}

// Checks against the list as it grows, so a version that stands twice in found is noted once. The
// tiles are dropped, as SameVersion does not need them.
void NoteToldFiles(ReplacedFileNotices& notices, const std::vector<ReplacedFile>& found) {
    for (const ReplacedFile& file : found) {
        const auto told = [&file](const ReplacedFile& one) { return SameVersion(one, file); };
        if (std::none_of(notices.told.begin(), notices.told.end(), told)) {
            notices.told.push_back(ReplacedFile{file.path, file.now, {}});
        }
    }
}

std::string ReplacedFileText(const ReplacedFile& file) {
    return file.path +
           " was replaced by another program after its tiles were loaded. They are not read "
           "from it any more, so they show as unreadable and a save leaves them out. " +
           LOAD_AGAIN;
}

std::string ReplacedFileLeftOutText(const ReplacedFile& file, const std::vector<int32_t>& leftOut) {
    std::vector<int32_t> tiles;
    for (int32_t tile : file.tiles) {
        // leftOut must be ascending for the binary search. Tiles {0, 1, 2} with leftOut {0, 2, 9}
        // leave 0 and 2, in that order.
        if (std::binary_search(leftOut.begin(), leftOut.end(), tile)) {
            tiles.push_back(tile);
        }
    }
    if (tiles.empty()) {
        return std::string();
    }
    const size_t count = tiles.size();
    return file.path + " was replaced by another program after its tiles were loaded, so " +
           std::to_string(count) +
           (count == 1 ? " active tile could not be read from it and was left out of the saved "
                         "tile set: "
                       : " active tiles could not be read from it and were left out of the "
                         "saved tile set: ") +
           TileNumbers(tiles) + ". " + LOAD_AGAIN;
}
