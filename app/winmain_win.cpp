// Program entry. The files named on the command line are read from the wide
// command line once the window shows (OpenCommandLineFiles), not from lpCmdLine,
// whose ANSI text cannot name every file.
#include "app/main_window.h"
#include "app/settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
    // The program proper remembers its settings; the window tests, which run
    // the same code in their own process, do not.
    SettingsInUse = true;
    return RunProgram(instance, previousInstance, showCommand);
}
