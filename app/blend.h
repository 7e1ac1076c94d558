// Blending tiles into their neighbours from the window (planet/tile_blend.h):
// the tile menu's "Blend into neighbours" blends that tile; Map, "Blend tiles
// that do not fit" runs the seam check and blends every tile it names as
// differing in colour (ColourTiles). Both run on a worker thread; one still
// running after a second shows a modal "Blending tiles" window with a
// progress bar and Cancel (Esc and the close box too). A cancelled blend
// changes nothing.
//
// The blended images go into a scratch file of this run, and the blended
// slots point at them, keeping their active and test flags: the map, the
// textures and the viewer show them at once, Save writes them as it writes
// any loaded image, and Undo and Redo swap the slots as for any command.
#pragma once

#include "planet/tile_blend.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Title of the window shown while a long blend runs.
constexpr const char* BLENDING_TITLE = "Blending tiles - Velmora Tile Manager";

// Map, Blend tiles that do not fit, when the check names no tile as colour.
constexpr const char* NO_COLOUR_TILES_TEXT =
    "No loaded tile differs in colour from its neighbours.";

// Boxes of a blend that could not be done; the reason follows on a line.
constexpr const char* BLEND_FAILED_TEXT = "Failed to blend tiles";

// The blend that the commands run on their worker thread: BlendTiles. Tests
// wrap it to hold the blend at a known point or to give known images.
using TileBlendFunction = std::function<TileBlend(
    const TileRegistry& registry, const std::vector<int32_t>& chosen, const ProgressFunction&)>;
extern TileBlendFunction BlendTilesFunction;

// What a blend did: "Blended 9 tiles in 2 regions." (or "No tile was
// blended."), then the tiles that could not be read (unread, the check's
// and the blend's), the tiles with no neighbour to blend into and those whose
// picture is not 256 x 256, each line naming them as the status line numbers
// them.
std::string BlendResultText(const TileBlend& blend, const std::vector<int32_t>& unread);

// The tile menu's item: blends tile, a step of its own. Shows a box only when
// something was left as it was (a tile unread, none to blend into, a picture
// of another size) or failed.
void BlendTileCommand(HWND window, int32_t tile);

// Map, Blend tiles that do not fit: tells what was blended in a box, or
// NO_COLOUR_TILES_TEXT when there was nothing to blend.
void BlendUnfitTilesCommand(HWND window);
