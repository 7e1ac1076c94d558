// File, Make tile set from picture: asks for a whole-world picture and the
// set's name (AskTileSetName, as Save asks it; an existing set is replaced
// once the user agreed, as Save replaces it), makes the set on a worker thread
// under a modal "Making tile set" window with a progress bar and Cancel (Esc
// and the close box too), then loads it as Load tile set does. A failure is
// told in a box with the core's reason; a cancelled make writes nothing and
// says nothing. A set whose texture file loaded tiles read from is not
// replaced: their images would change under them. Tiles that only Undo or
// Redo can bring back get copies of their images first (CopySlotImagesAside).
#pragma once

#include "planet/make_tile_set.h"

#include <windows.h>

#include <functional>
#include <string>

// Title of the window shown while the set is made.
constexpr const char* MAKING_TITLE = "Making tile set - Velmora Tile Manager";

// First line of the box that tells of a failure.
constexpr const char* MAKE_FAILED_TEXT = "Failed to make tile set";

// The make that the command runs on its worker thread: MakeTileSet. Tests wrap
// it to hold the make at a known point.
using MakeFunction = std::function<MakeResult(
    const std::string& picturePath, const std::string& outPath, const MakeOptions& options)>;
extern MakeFunction MakeSetFunction;

void MakeTileSetCommand(HWND window);
