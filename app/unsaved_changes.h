// Closing with unsaved changes. The tiles as they were at start, after the
// last successful save, or after a set was loaded into an empty registry are
// remembered; closing the window (File, Exit; the close box; Alt+F4) while the
// tiles differ asks "Save changes to the tile set before closing?" (Yes saves
// and closes only when the save succeeded, No closes, Cancel stays). With no
// active tile there is nothing to save, and it asks instead whether to close
// without saving (Yes closes, No stays).
#pragma once

#include <windows.h>

// The registry as it is now counts as saved.
void RememberTilesAsSaved();

// True when the registry's tiles differ from the remembered ones.
bool TilesChanged();

// WM_CLOSE: asks first when the tiles changed, then destroys the window.
LRESULT OnCloseRequest(HWND window);
