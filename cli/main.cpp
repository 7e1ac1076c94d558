// velmora-tiles: see cli/cli.h.
#include "cli/cli.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "fileio/utf8_win.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // argv is in the ANSI code page, which cannot name every file: the wide
    // command line can.
    (void)argc;
    (void)argv;
    return RunVelmoraTiles(CommandLineArguments());
#else
    return RunVelmoraTiles(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
#endif
}
