// velmora-tiles pack: to be written.
#include "cli/cli.h"

int RunPack(const CommandArgs&) {
    return Fail("pack is not built yet");
}
