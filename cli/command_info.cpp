// velmora-tiles info: to be written.
#include "cli/cli.h"

int RunInfo(const CommandArgs&) {
    return Fail("info is not built yet");
}
