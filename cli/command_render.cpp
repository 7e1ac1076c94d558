// velmora-tiles render: to be written.
#include "cli/cli.h"

int RunRender(const CommandArgs&) {
    return Fail("render is not built yet");
}
