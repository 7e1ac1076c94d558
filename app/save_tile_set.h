// File, Save tile set: asks for the set's name (AskTileSetName), saves the
// registry's tiles there (tileset/tile_set_save.h) and tells the user what
// came of it: a failure with the file and the system's cause, another program
// writing the set, or the active tiles left out because their images could
// not be read, those of a set that another program replaced under the window
// first, with that file's name (app/replaced_sets.h).
#pragma once

#include "tileset/tile_set_save.h"

#include <windows.h>

// True only when the set was saved.
bool SaveTileSetCommand(HWND window);

// The file operations that File, Save tile set uses; tests make one fail.
extern SaveFileOps SaveTileSetFileOps;
