// Placing the program's progress windows: over the middle of the main window,
// where the user looks, not of the screen.
#pragma once

#include <windows.h>

// Moves window so that its centre is its owner's; nothing without an owner.
void CentreOverOwner(HWND window);
