// Files of many replaced under the program: a set's texture file that another
// program saved again (or wrote over) after tiles were loaded from it. Their
// stamped slots no longer read it (ReadTileImage refuses another version), so
// the tiles show as unreadable; these functions find such files, so that the
// user hears why, and remember which versions the user has heard of, so that
// each is told once.
//
// A file that is gone, or is no regular file any more, is not counted: its
// tiles are unreadable as any missing file's are. Nor are slots that a save
// already marked unreadable (UNREADABLE_CHUNK): the save named them.
#pragma once

#include "fileio/file_io.h"
#include "registry/tile_registry.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReplacedFile {
    std::string path;
    FileStamp now;              // the version at path now
    std::vector<int32_t> tiles; // the slots stamped with another version, ascending
};

// The files that loaded stamped slots (activeOnly: active ones) read and that
// stand at their paths now as another version of a regular file, in the order
// of their first tile. Looks at each path once.
std::vector<ReplacedFile> FindReplacedFiles(const TileRegistry& registry, bool activeOnly);

// The versions of replaced files that the user was told of.
struct ReplacedFileNotices {
    std::vector<ReplacedFile> told; // path and now only
};

// The files of found whose version now was not told yet, noted as told.
std::vector<ReplacedFile> TakeUntoldFiles(ReplacedFileNotices& notices,
                                          const std::vector<ReplacedFile>& found);

// Notes the versions of found as told.
void NoteToldFiles(ReplacedFileNotices& notices, const std::vector<ReplacedFile>& found);

// What the window tells of a replaced file: the paragraph that names it, says
// what became of its tiles and what to do.
std::string ReplacedFileText(const ReplacedFile& file);

// The same for a save, which left out the tiles of leftOut (the save's, of
// every file) that read it: how many and which, the first 20, then how many
// more. Empty when none of them read it.
std::string ReplacedFileLeftOutText(const ReplacedFile& file, const std::vector<int32_t>& leftOut);
