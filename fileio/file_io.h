// File access for the tile files, tile sets and BMP files: binary C streams with
// RAII handles, exact reads and writes, and the few operations whose Windows
// semantics differ from POSIX (replace-existing rename, flushing to the disk).
// Paths are UTF-8; on Windows they reach the wide functions in the \\?\ form,
// so any name and paths beyond 260 characters work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// mode is a C stdio mode; "b" is added so no byte is ever translated.
FileHandle OpenBinaryFile(const std::string& path, const char* mode);

// Opens path for binary reading only when it is a regular file: a folder, a
// FIFO or a device gives null, and opening never waits for a FIFO's writer.
// size, when given, receives the file's length.
FileHandle OpenRegularFile(const std::string& path, int64_t* size = nullptr);

// The length of the regular file at path when it can be opened for reading,
// else -1 (missing, a folder or device, no permission). Opens no stream.
int64_t ReadableFileSize(const std::string& path);

// Creates path for binary writing only when nothing stands there yet (an
// exclusive create): never opens, truncates or follows an existing name.
FileHandle CreateNewFile(const std::string& path);

// True only when exactly size bytes were read or written.
bool ReadExact(std::FILE* file, void* buffer, size_t size);
bool WriteAll(std::FILE* file, const void* buffer, size_t size);

// Moves to an absolute byte offset (64-bit safe).
bool SeekTo(std::FILE* file, int64_t offset);

// Size of an open file in bytes, or -1.
int64_t FileSize(std::FILE* file);

// Flushes the stream and asks the system to put its data on the disk.
bool FlushToDisk(std::FILE* file);

// Puts a folder's entries on the disk (POSIX: fsync of the folder), so that
// a file created or renamed in it cannot be lost by a power cut that keeps a
// later change. Windows needs no such call: its renames that matter are made
// with MOVEFILE_WRITE_THROUGH and its files flushed with FlushFileBuffers,
// so there it does nothing. folder empty means the current folder.
bool FlushFolder(const std::string& folder);

// Creates, exclusively, the first of name, name + "1", name + "2", ... that
// does not exist yet, trying at most 100 names of at most maxLength characters;
// created receives its path. Null when none could be made. create is
// CreateNewFile or a stand-in of the tests.
FileHandle CreateFirstFreeFile(const std::string& name, size_t maxLength, std::string& created,
                               FileHandle (*create)(const std::string& path) = CreateNewFile);

// True when path names an existing regular file (not a folder).
bool IsRegularFile(const std::string& path);

// True when path names a file marked read-only (no write permission at all).
bool IsReadOnlyFile(const std::string& path);

// True when path may be replaced by a rename: nothing stands there, or a
// regular file that is not read-only and can be opened for writing. (Windows
// refuses to replace a read-only file; checking the attribute ourselves keeps
// the answer the same where the system would let an administrator through.)
bool CanReplaceFile(const std::string& path);

// Renames from to to, replacing an existing file to (atomically where the system can).
bool ReplaceExistingFile(const std::string& from, const std::string& to);

// Renames from to to only when nothing stands at to, atomically: a file that
// appears at to meanwhile is never replaced (LastFileError then Exists).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Removes a file; true when it is gone (also when it was never there).
bool RemoveFile(const std::string& path);

// True when something (a file or a folder) exists at path.
bool PathExists(const std::string& path);

// What makes a file itself: device (volume) and file number. Two paths that
// name one file (another spelling, a hard or symbolic link) give equal ids.
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

// path with its file title as the file system spells it: Windows finds a file
// whatever the letter case of its name, so "a_tile.bin" may name the file
// "A_tile.bin". The path as given when nothing stands there, and on POSIX,
// whose names are told apart by case.
std::string ExistingSpellingOf(const std::string& path);

// The id of the file or folder at path, following symbolic links; false when
// nothing is there.
bool GetFileId(const std::string& path, FileId& id);

// True when both paths name the same existing file or folder, compared by the
// file system's identity of the file (device and file number), not by text.
bool SameFile(const std::string& a, const std::string& b);

// One version of one file: which file (its id), how long, and when it was
// last written. A later look tells whether a path still holds the very file
// and bytes an earlier look saw: a rename over it gives another id, a write
// in place another size or time.
struct FileStamp {
    FileId id;
    int64_t size = -1;    // -1: nothing stood at the path
    int64_t modified = 0; // last write, in the system's own units
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path (following links); false, with the
// stamp of nothing, when no regular file stands there.
bool GetFileStamp(const std::string& path, FileStamp& stamp);

// The stamp of an open file.
bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp);

// This process's id, and whether a process of that id is running now.
uint64_t CurrentProcessId();
bool ProcessIsRunning(uint64_t processId);

// Files that a process keeps only while it runs carry its id in their names:
// prefix + the id's digits + anything that does not start with a digit. This
// removes those in folder (empty, or ending in a path separator) whose process
// has ended (a run that crashed or was killed), and leaves every other name
// alone.
void RemoveFilesOfEndedProcesses(const std::string& folder, const std::string& prefix);

// The system's folder for temporary files, ending in a path separator.
std::string TempFolder();

// Names of the entries of a folder (without "." and ".."); empty when it
// cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder);

// The same, telling an empty folder from one that cannot be read (false).
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

// True when path names an existing folder.
bool IsFolder(const std::string& path);

// Creates one folder (its parent must exist); false when it cannot, also when
// something already stands at path.
bool CreateFolder(const std::string& path);

// Removes an empty folder; false when it cannot.
bool RemoveFolder(const std::string& path);

// Many new files that must all be on the disk before any is renamed into
// place: FlushBatchedFile on each before it is closed, then FlushBatch once on
// their folder. One flush of the whole file system (POSIX syncfs) costs about
// what one fsync does, where an fsync per file costs a disk round trip each;
// Windows has no such call for a user, so there each file is flushed itself.
bool FlushBatchedFile(std::FILE* file);
bool FlushBatch(const std::string& folder);

// An exclusive lock that one program at a time holds on a name: the lock file
// path, created when missing and removed again by its last holder. Whoever
// waits for it finds the file gone or replaced and locks the new one, so two
// programs never both hold a lock on one path.
struct FileLock {
    std::string path;
    intptr_t handle = -1; // a descriptor or a Windows HANDLE; -1 when not held
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    bool Held() const { return handle != -1; }
};

// Takes the lock on path, waiting up to waitMilliseconds for another holder;
// false, LastFileError InUse, when it stays held, or the cause when the lock
// file cannot be made. Releasing removes the lock file.
bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock);
void UnlockFile(FileLock& lock);
