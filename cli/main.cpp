// velmora-tiles: see cli/cli.h.
#include "cli/cli.h"
#include "cli/stop_signals.h"
#include "fileio/stop_request.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "fileio/utf8_win.h"
#endif

int main(int argc, char** argv) {
    InstallStopHandlers();
#ifdef _WIN32
    // argv is in the ANSI code page, which cannot name every file: the wide
    // command line can.
    (void)argc;
    (void)argv;
    const int code = RunVelmoraTiles(CommandLineArguments());
#else
    const int code =
        RunVelmoraTiles(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
#endif
    if (StopRequested()) {
        EndAfterStop();
    }
    return code;
}
