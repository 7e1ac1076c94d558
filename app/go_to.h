// Map, Go to (Ctrl+G): a small modal "Go to" dialog, centred over the main
// window, that asks for a tile number or a longitude and latitude in degrees
// (see map/go_to_place.h for how they are read). OK with good values closes
// it; a bad value keeps it open with a note under the boxes, and the box at
// fault takes the focus with its text selected. Esc, Cancel and the close box
// close it without a change. The boxes start empty every time.
#pragma once

#include <windows.h>

#include <cstdint>

// Title of the dialog.
constexpr const char* GO_TO_TITLE = "Go to";

// True with the chosen tile once the user pressed OK on good values.
bool AskGoToTile(HWND owner, int32_t& tile);
