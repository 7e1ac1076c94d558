#include "tileset/set_commit.h"

bool RecoverTileSet(const std::string&, std::string& message) {
    message.clear();
    return true;
}
