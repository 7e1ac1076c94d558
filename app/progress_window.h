// Long work of a menu command (a seam check, a blend) on a worker thread with
// a modal progress window. The work ends within a second: only the wait
// cursor shows. Longer: a window (a dialog resource with a progress bar and
// Cancel) opens over the main window, which keeps painting; Cancel, Esc and
// the close box ask the work to stop (RequestStop) and the window stays until
// the work has ended. The worker touches no window: it posts its progress.
#pragma once

#include "tileset/progress.h"

#include <windows.h>

#include <functional>
#include <string>

// The work: reports how far it has come through progress and looks at
// StopRequested() between its units.
using ProgressWork = std::function<void(const ProgressFunction& progress)>;

// The progress window: its dialog resource and its progress bar's id.
struct ProgressWindowSetup {
    int dialog = 0;
    int bar = 0;
};

// Runs work on a worker thread (on the window's own when no thread can be
// had) and returns once it has ended: "" or the words of the exception it
// threw. A window closed without the worker's word (with its owner, say)
// requests a stop as Cancel does. The caller clears any stop request before.
std::string RunWithProgressWindow(HWND window, const ProgressWindowSetup& setup,
                                  const ProgressWork& work);
