// Map, Check seams: checks every loaded tile against its neighbours (the
// core's CheckSeams, the checks of velmora-tiles verify --seams) on a worker
// thread, outlines each tile that a finding names in orange on the map until
// the tiles change, and tells the result in one box. A check still running
// after a second shows a modal "Checking seams" window with a progress bar and
// Cancel (Esc and the close box too); a cancelled check shows nothing. The
// menu item is grayed while no tile is loaded.
#pragma once

#include "planet/seam_check.h"

#include <windows.h>

#include <functional>
#include <string>

// Title of the window shown while a long check runs.
constexpr const char* CHECKING_TITLE = "Checking seams - Velmora Tile Manager";

// The box's first line when no finding names a tile.
constexpr const char* ALL_TILES_FIT_TEXT = "All loaded tiles fit their neighbours.";

// Findings the box lists; the rest are counted.
constexpr size_t SEAM_FINDINGS_LISTED = 20;

// The check that the command runs on its worker thread: CheckSeams. Tests wrap
// it to hold the check at a known point.
using SeamCheckFunction =
    std::function<SeamCheck(const TileRegistry& registry, const ProgressFunction& progress)>;
extern SeamCheckFunction CheckSeamsFunction;

// The box's text: "N tiles do not fit their neighbours." (or the one-tile or
// all-fit line), then the first findings line by line as SeamFindingText
// words them, "and N more" for the rest, and the tiles whose image could not
// be read.
std::string SeamCheckText(const SeamCheck& check);

void CheckSeamsCommand(HWND window);
