// The files of one tile set and of its commit, and the file operations
// through which a save and its commit touch them.
//
// Every name of a commit is the set's base path (up to and including the dot
// of its extension) with an extension of three letters, as long as the set's
// own "bin" and "tex": a set whose names fit the file system fits its commit.
#pragma once

#include "fileio/file_io.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Longest file name (bytes of UTF-8) the save creates: the longest path that
// Windows takes in its \\?\ form. The file system may refuse less.
constexpr size_t SAVE_PATH_MAX = 32767;

// How a commit writes its bytes; tests pass one that fails on purpose.
using SaveWriteFunction = bool (*)(std::FILE* file, const void* buffer, size_t size);

// Every file operation that changes what is on disk goes through one of these;
// tests replace them to fail any one operation on purpose, or to stop the
// writer dead. create must never open an existing file.
struct SaveFileOps {
    FileHandle (*create)(const std::string& path) = CreateNewFile;
    SaveWriteFunction write = WriteAll;
    bool (*flush)(std::FILE* file) = FlushToDisk;
    bool (*rename)(const std::string& from, const std::string& to) = ReplaceExistingFile;
    bool (*remove)(const std::string& path) = RemoveFile;
    bool (*renameNoReplace)(const std::string& from, const std::string& to) = RenameNoReplace;
    bool (*flushFolder)(const std::string& folder) = FlushFolder;
};

// The files of one set and of its commit.
struct SetFileNames {
    std::string description;    // base + "bin"
    std::string texture;        // base + "tex"
    std::string newTexture;     // base + "ntx": the new texture file until it takes its name
    std::string newDescription; // base + "nbn": the new description file likewise
    std::string oldTexture;     // base + "otx": the old texture file while the new takes its place
    std::string journal;        // base + "jnl": the commit's state and files, while it runs
    std::string newJournal;     // base + "njl": the next journal, until it replaces the journal
    std::string staging;        // base + "stg": the tiles a make has encoded so far
    std::string lock;           // base + "lck": held by the one program writing the set
    std::string folder;         // the folder of them all ("" for the current folder)
};

SetFileNames SetFileNamesFor(const std::string& basePath);

// Every name above but the folder: the files a commit of the set may write,
// rename or remove.
std::vector<std::string> AllSetFileNames(const SetFileNames& names);

// The base path as the set's files spell it on disk: where a description (or
// else a texture) file of the set stands under another letter case, which
// Windows takes for the same name, its spelling, so that the set's names are
// never split between two spellings on a disk that tells them apart.
std::string SetBasePathAsOnDisk(const std::string& basePath);

// The base path of a description file: up to and including its extension's
// dot (the whole path when its title has no extension).
std::string SetBasePathOf(const std::string& descriptionPath);

// "<description> is being written by another program"
std::string SetBusyMessage(const SetFileNames& names);

// "<verb> <path>: <the system's cause of the last failure>"
std::string FailureMessage(const char* verb, const std::string& path);
