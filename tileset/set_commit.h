// Committing a tile set's two files as one. A writer holds the set's lock for
// its whole commit, writes the new files under temporary names and flushes
// them, writes a small journal naming them and the backup of the old texture
// file, renames, and removes the journal last. Whoever touches the set next
// calls RecoverTileSet first: an interrupted commit is finished or undone, so
// the set is wholly old or wholly new and no leftover file stays.
#pragma once

#include <string>

// How long a writer or a recovery waits for another program's commit of the
// same set before it gives up.
constexpr int SET_LOCK_WAIT_MS = 5000;

// Makes the set descriptionPath whole before it is read or written: a commit
// that the set's journal describes is finished or undone, and leftovers of a
// writer that died are removed. True when the set is whole (also when nothing
// was interrupted, the usual case, which costs a few look-ups); false, with
// message naming the set and the cause, when it could not be made whole or
// another program is writing it ("... is being written by another program").
bool RecoverTileSet(const std::string& descriptionPath, std::string& message);
