// Committing a tile set's two files as one, and finishing or undoing a commit
// that was cut short. A writer holds the set's lock for its whole commit; the
// journal holds the commit's state (tileset/set_journal.h):
//
//   Preparing    the new files are written under temporary names; the old set
//                is whole. Cut short here, the new files go.
//   Committing   the commit point: the new files are whole and flushed, and
//                the journal knows them and the old texture by identity. The
//                old texture steps aside, the new files take their names, the
//                old texture goes, the journal goes. Cut short here, the next
//                touch goes on forward, or, when a new file is not whole any
//                more, turns back.
//   RollingBack  a step forward failed: the old texture is put back and the
//                new files go. Cut short here, the next touch goes on back.
//
// The journal is rewritten whole before the state changes, and every step is
// decided from the state and from which file each name holds now, compared by
// identity: nothing is renamed or removed that is not provably the commit's.
// A commit reported as failed leaves the old set, never the new one later.
#pragma once

#include "fileio/file_io.h"
#include "tileset/set_files.h"
#include "tileset/set_journal.h"

#include <cstddef>
#include <functional>
#include <string>

// How long a writer or a recovery waits for another program's commit of the
// same set before it gives up.
constexpr int SET_LOCK_WAIT_MS = 5000;

// A file that the commit creates under a temporary name and the save writes.
struct CommitFile {
    std::string path;
    FileHandle file;
};

// One commit, from taking the set's lock to its end. Whatever it began and did
// not commit is undone when it is destroyed, and the lock let go.
struct SetCommit {
    SetFileNames names;
    SaveFileOps ops;
    bool replaceExisting = true;
    FileLock lock;
    Journal journal;
    bool journalWritten = false; // names.journal is this commit's
    bool ended = false;          // committed or undone: nothing left to do
    CommitFile texture;          // names.newTexture
    CommitFile description;      // names.newDescription
    CommitFile staging;          // names.staging, for a make

    SetCommit() = default;
    SetCommit(const SetCommit&) = delete;
    SetCommit& operator=(const SetCommit&) = delete;
    ~SetCommit();
};

enum class CommitResult {
    Begun,     // BeginSetCommit: the lock is held, the journal written, the files made
    Committed, // the new set is in place (a leftover that could not go goes at the next touch)
    Busy,      // another program holds the set's lock: "... is being written by another program"
    Exists,    // replaceExisting was false and a file stood at one of the set's names
    Failed,    // the old set is as it was; message names the file and the cause
};

// Takes the set's lock (waiting up to SET_LOCK_WAIT_MS), finishes or undoes a
// commit that an earlier writer left, checks that the set's names may be
// replaced (without replaceExisting: that nothing stands there) and that the
// commit's own names are free, and writes the journal as Preparing, naming
// the staging file too when staging is true.
CommitResult BeginSetCommit(SetCommit& commit, const std::string& basePath, const SaveFileOps& ops,
                            bool replaceExisting, bool staging, std::string& message);

// Creates those of the new texture, new description and staging files that
// are not made yet (exclusively: never an existing file). False, with
// message, after the commit has been abandoned.
bool CreateCommitFiles(SetCommit& commit, std::string& message);

// Appends bytes to one of the commit's files; false, with message naming the
// set's file that it becomes ("cannot write <set>_tile.tex: ..."), on failure.
bool WriteCommitFile(SetCommit& commit, CommitFile& file, const void* bytes, size_t size,
                     std::string& message);

// Closes a commit file without flushing it (a make's staging file, which the
// save reads back at once); false, with message, when the close fails.
bool CloseCommitFile(SetCommit& commit, CommitFile& file, std::string& message);

// With the new files written: flushes and closes them, passes the commit point
// and moves the new set into place. On Failed and Exists the old set is as it
// was and every file of the commit is gone (or, when the system refused even
// that, the journal says RollingBack, and the next touch ends it).
CommitResult EndSetCommit(SetCommit& commit, std::string& message);

// Ends a commit that has not passed its commit point: its files and journal go.
void AbandonSetCommit(SetCommit& commit);

// Makes the set descriptionPath whole before it is read or written: a commit
// that the set's journal describes is finished or undone, and the leftovers
// of a writer that died are removed when they are provably its own. True when
// the set is whole (also when nothing was interrupted, the usual case, which
// costs a few look-ups, and while another program is still writing its new
// files, which leaves the old set whole); false, with message naming the set
// and what was found, when it could not be made whole or another program is
// committing it ("... is being written by another program").
bool RecoverTileSet(const std::string& descriptionPath, std::string& message);

// The same through ops, for the tests that stop a recovery dead.
bool RecoverTileSetWith(const std::string& descriptionPath, const SaveFileOps& ops,
                        std::string& message);

// True while a commit of the set is past its commit point and not ended: a
// reader that saw this around its reads may have seen half of it.
bool SetIsMidCommit(const SetFileNames& names);

// Runs read, which reads the set's description and texture files (opening
// each at most once), so that what it read is one set: when a commit of the
// set renamed anything meanwhile (the names hold other files than before, or
// its journal says it is renaming), the writer is waited for and read runs
// again. textureStamp receives the version of the texture file read. False,
// without a further read, when read fails or the set kept changing.
bool ReadSetConsistently(const std::string& descriptionPath, const std::string& texturePath,
                         const std::function<bool()>& read, FileStamp& textureStamp);
