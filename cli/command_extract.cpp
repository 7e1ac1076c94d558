// velmora-tiles extract: to be written.
#include "cli/cli.h"

int RunExtract(const CommandArgs&) {
    return Fail("extract is not built yet");
}
