// The journal of a set's commit ("<set>_tile.jnl"): which state the commit is
// in, and which files it works with, each known by its identity (its size and
// a checksum of its bytes) rather than by its name alone, so that whoever
// finishes or undoes the commit knows which file is which and never renames
// or removes a file that is not the one the commit made or set aside.
//
// A journal is only ever replaced whole: the new text is written to
// "<set>_tile.njl", flushed, and renamed over the journal, and the folder is
// flushed; a journal that does not read back whole is no journal of ours.
#pragma once

#include "tileset/set_files.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What identifies one file's contents: its length and a checksum of its
// bytes (all of a small file; of a large one its first and last 64 KiB and
// 512 pieces spread evenly in between).
struct FileIdentity {
    int64_t size = -1; // -1: nothing there; -2: something that cannot be read as a file
    uint64_t checksum = 0;
    bool present() const { return size != -1; }
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOfFile(const std::string& path);

// The identities of the files one commit or recovery has looked at, by their
// stamps: a rename keeps a file's stamp, so each file is read once however
// often it changes its name.
struct IdentityCache {
    std::vector<std::pair<FileStamp, FileIdentity>> known;
};

FileIdentity IdentityOfFile(const std::string& path, IdentityCache& cache);

// The states of a commit. What is on disk in each, and what a stop there
// leaves, is told at CommitState's use in set_commit.cpp.
enum class CommitState : uint8_t {
    Preparing,   // the new files are being written under their temporary names
    Committing,  // past the commit point: the new files go into place
    RollingBack, // the old set is being put back
};

struct Journal {
    CommitState state = CommitState::Preparing;
    FileIdentity oldDescription; // the set's files before the commit; absent: none
    FileIdentity oldTexture;
    FileIdentity newTexture; // known from Committing on
    FileIdentity newDescription;
    bool staging = false; // a make's staging file belongs to the commit
    bool operator==(const Journal&) const = default;
};

enum class JournalKind : uint8_t {
    None,    // no journal file
    Whole,   // this program's journal, read whole
    Legacy,  // a journal of this program's first format: no state and no identities
    Damaged, // this program's, but empty or cut short or altered
    Foreign, // not a journal that this program wrote
};

// The journal's text for the set of names (files named by title only, so that
// a set moved to another folder with its journal still recovers).
std::string JournalText(const SetFileNames& names, const Journal& journal);

// Reads names.journal; journal is set only for Whole.
JournalKind ReadJournal(const SetFileNames& names, Journal& journal);

// True when path holds nothing, or text that a journal of this program starts
// with: a journal rewrite cut short.
bool LooksLikeOurJournal(const std::string& path);

// Replaces the journal whole with journal's text (see above). False, with
// message, when a step fails; the journal is then as it was.
bool WriteJournal(const SetFileNames& names, const SaveFileOps& ops, const Journal& journal,
                  std::string& message);
