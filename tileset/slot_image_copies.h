// Slots kept outside the registry (the steps that Undo and Redo can bring
// back) must not lose their images when a command other than a save replaces
// the files they read: File, Make tile set from picture writes a whole new set
// over an old one. Before it does, each such slot that reads one of the files
// gets a copy of its image in a scratch file of this run and points there, as
// a save does with the slots it keeps.
#pragma once

#include "registry/tile_registry.h"

#include <string>
#include <vector>

// Every loaded slot of slots that reads one of files (compared by file
// identity, so another spelling or a link counts too) is pointed at a copy of
// its image in a new scratch file (one copy for each file and chunk); one
// whose image cannot be read now keeps its path but reads nothing any more
// (UNREADABLE_CHUNK), so that it never reads what a new file there holds.
// Files that do not exist are read by no slot. All or nothing: false, with no
// slot changed, no scratch file left and message naming the folder and the
// system's cause, when the copy cannot be written.
bool CopySlotImagesAside(const std::vector<TileSlot*>& slots, const std::vector<std::string>& files,
                         std::string& message);
