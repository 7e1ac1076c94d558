// Windows side of cli/stop_signals.h: a console control handler. It runs on
// a thread of its own, so it only requests the stop; for a closing console,
// which Windows ends once the handler returns, it waits for the program to
// clean up and end itself.
#include "cli/stop_signals.h"

#include "cli/cli.h"
#include "fileio/stop_request.h"

#include <cstdio>

#include <windows.h>

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
    RequestStop();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(INFINITE); // EndAfterStop ends the process, this thread with it
    }
    return TRUE;
}

} // namespace

void InstallStopHandlers() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void EndAfterStop() {
    std::fflush(nullptr);
    ExitProcess(EXIT_INTERRUPTED);
}
