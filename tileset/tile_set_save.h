// Saving a tile set: writes the registry out as the description file base + "bin"
// and the texture file base + "tex". Every active or test tile is read and its
// DXT1 blocks classified; active tiles with a block of the GE kind are written to
// the texture file in description-file order, and their slots re-pointed there.
// An image that does not start with a tile DXT1 header (ReadDdsHeader) counts
// as unreadable: nothing but a tile image is ever written into a set.
//
// The save is all or nothing, and one program at a time writes a set. It only
// decides what the new files hold and writes their bytes; the commit
// (tileset/set_commit.h) does the rest: the set's lock, finishing or undoing
// an earlier writer's commit, the temporary files and the renames. At every
// moment one whole set, old or new, is on disk, or a journal from which the
// next touch makes one. On failure the old files are byte for byte as they
// were, the registry is unchanged and no temporary, backup or journal file is
// left (or, when the system refused even their removal, a journal that has the
// next touch remove them). A set of no tile is never written.
//
// No slot loses its image to a save. A slot that the save does not write but
// that reads a file the save replaces (through any spelling or link) gets a copy
// of its image in a scratch file of the program's own in the system temp folder
// and points there afterwards; a slot that could not be read before the save
// cannot be read after it, even when the save made a file at its path. The
// same holds for the slots that the caller keeps elsewhere (SaveOptions::keep).
#pragma once

#include "fileio/file_io.h"
#include "registry/tile_registry.h"
#include "tileset/progress.h"
#include "tileset/scratch_files.h"
#include "tileset/set_commit.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a caller asks of a save beyond the registry and the base path.
struct SaveOptions {
    SaveFileOps ops;
    // False: a file that stands at the set's names (or appears there while the
    // save runs) is never replaced, and the save fails with Exists.
    bool replaceExisting = true;
    // True: an active tile whose image cannot be read, or a set of no tiles,
    // fails the save before anything is renamed (Incomplete, Empty), so the old
    // set stays. False (the window's Save): such tiles are left out and named.
    bool allOrNothing = false;
    ProgressFunction progress;
    // Slots kept outside the registry (the steps that Undo can take back),
    // which must not lose their images either: once the save has committed,
    // each that reads a file the save replaced points where the registry's
    // slot of the same file and chunk points, else at a scratch copy of its
    // image. Each is changed only then, as the registry's slots are.
    std::vector<TileSlot*> keep;
};

enum class SaveStatus {
    Saved,
    Busy,       // another program holds the set's lock: "... is being written by another program"
    Exists,     // replaceExisting was false and a file stands at one of the set's names
    Incomplete, // allOrNothing: an active tile could not be read (leftOut names them)
    Empty,      // no tile would be written: nothing is
    Stopped,    // StopRequested() before the commit began
    Failed,     // the message names the file and the system's cause
};

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    std::string message;                  // empty when saved
    std::vector<int32_t> leftOut;         // active tiles whose image could not be read, ascending
    std::vector<int32_t> transparentOnly; // active tiles not written: every block three-colour
    int32_t written = 0;                  // tiles in the new texture file
};

// The save with every option; the bool forms below are SaveTileSetWith with
// the window's options.
SaveResult SaveTileSetWith(TileRegistry& registry, const std::string& basePath,
                           const SaveOptions& options);

// The same into a commit that the caller began (BeginSetCommit): a make begins
// it before it encodes, so that its staging file is the commit's. The
// commit's ops and replaceExisting hold; those of options are not used.
SaveResult SaveTileSetInCommit(TileRegistry& registry, SetCommit& commit,
                               const SaveOptions& options);

// False, with nothing changed, when a name would exceed SAVE_PATH_MAX characters,
// a folder or a read-only file stands where an old file is to be replaced,
// another program is writing the set, or a file cannot be created, written,
// flushed or renamed. A backup that cannot be removed once the new set is in
// place does not undo the save: it goes at the set's next touch. leftOut, when
// given, receives in ascending order the active tiles whose image could not be
// read and which the saved set therefore lacks. progress hears of every group
// record written (364 in all).
bool SaveTileSet(TileRegistry& registry, const std::string& basePath, const SaveFileOps& ops = {},
                 std::vector<int32_t>* leftOut = nullptr, const ProgressFunction& progress = {});
bool SaveTileSet(TileRegistry& registry, const std::string& basePath, SaveWriteFunction write);

// Chunk index that marks a slot as unreadable: its offset lies beyond the end
// of any real file.
constexpr int32_t UNREADABLE_CHUNK = INT32_MAX;
