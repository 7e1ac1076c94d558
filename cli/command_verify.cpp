// velmora-tiles verify: to be written.
#include "cli/cli.h"

int RunVerify(const CommandArgs&) {
    return Fail("verify is not built yet");
}
