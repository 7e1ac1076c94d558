// velmora-tiles: see cli/cli.h.
#include "cli/cli.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return RunVelmoraTiles(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
