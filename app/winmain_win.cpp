// Program entry. The command line is not read.
#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
    return RunProgram(instance, previousInstance, showCommand);
}
