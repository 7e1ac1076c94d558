// Committing a tile set's two files as one. A writer holds the set's lock for
// its whole commit, writes the new files under temporary names and flushes
// them, writes a small journal naming them and the backup of the old texture
// file, renames, and removes the journal last. The journal is the commit
// point: whoever touches the set next calls RecoverTileSet first, which
// finishes a commit whose journal is whole and undoes one that never got so
// far, so the set is wholly old or wholly new and no leftover file stays.
//
// Every name of a commit is the set's base path (up to and including the dot
// of its extension) with an extension of three letters, as long as the set's
// own "bin" and "tex": a set whose names fit the file system fits its commit.
#pragma once

#include "fileio/file_io.h"

#include <cstddef>
#include <cstdio>
#include <string>

// How long a writer or a recovery waits for another program's commit of the
// same set before it gives up.
constexpr int SET_LOCK_WAIT_MS = 5000;

// How a commit writes its bytes; tests pass one that fails on purpose.
using SaveWriteFunction = bool (*)(std::FILE* file, const void* buffer, size_t size);

// Every file operation of a save and its commit goes through one of these;
// tests replace them to fail any one operation on purpose, or to stop the
// writer dead. create must never open an existing file.
struct SaveFileOps {
    FileHandle (*create)(const std::string& path) = CreateNewFile;
    SaveWriteFunction write = WriteAll;
    bool (*flush)(std::FILE* file) = FlushToDisk;
    bool (*rename)(const std::string& from, const std::string& to) = ReplaceExistingFile;
    bool (*remove)(const std::string& path) = RemoveFile;
    bool (*renameNoReplace)(const std::string& from, const std::string& to) = RenameNoReplace;
};

// The files of one set and of its commit.
struct SetFileNames {
    std::string description;    // base + "bin"
    std::string texture;        // base + "tex"
    std::string newTexture;     // base + "ntx": the new texture file until it takes its name
    std::string newDescription; // base + "nbn": the new description file likewise
    std::string oldTexture;     // base + "otx": the old texture file while the new takes its place
    std::string journal;        // base + "jnl": what the commit renames, once it has begun
    std::string lock;           // base + "lck": held by the one program writing the set
};

SetFileNames SetFileNamesFor(const std::string& basePath);

// The base path of a description file: up to and including its extension's
// dot (the whole path when its title has no extension).
std::string SetBasePathOf(const std::string& descriptionPath);

// "<description> is being written by another program"
std::string SetBusyMessage(const SetFileNames& names);

// Takes the set's lock, waiting up to SET_LOCK_WAIT_MS. False, with message
// saying why, when another program keeps it (busy) or it cannot be made.
bool LockSet(const SetFileNames& names, FileLock& lock, std::string& message, bool& busy);

// Under the set's lock: finishes or undoes a commit that the set's journal
// describes, and removes the temporary files of a writer that died before its
// commit point. False, with message, when that cannot be done (a journal that
// is not this program's, a rename that the system refuses).
bool RecoverSetUnderLock(const SetFileNames& names, const SaveFileOps& ops, std::string& message);

enum class CommitResult {
    Committed, // the new set is in place (a backup left by a failed removal goes at the next touch)
    Exists,    // replaceExisting was false and a file stood at one of the set's names
    Failed,    // the old set is as it was; message names the file and the cause
};

// Under the set's lock, with names.newTexture and names.newDescription
// written and flushed: writes the journal, moves the old texture file aside,
// renames the new files into place and removes the backup and the journal.
// Without replaceExisting no rename replaces a file. A failure before the
// last rename puts the old set back.
CommitResult CommitSetFiles(const SetFileNames& names, const SaveFileOps& ops, bool replaceExisting,
                            std::string& message);

// Makes the set descriptionPath whole before it is read or written: a commit
// that the set's journal describes is finished or undone, and leftovers of a
// writer that died are removed. True when the set is whole (also when nothing
// was interrupted, the usual case, which costs a few look-ups); false, with
// message naming the set and the cause, when it could not be made whole or
// another program is writing it ("... is being written by another program").
bool RecoverTileSet(const std::string& descriptionPath, std::string& message);

// "<verb> <path>: <the system's cause of the last failure>"
std::string FailureMessage(const char* verb, const std::string& path);
