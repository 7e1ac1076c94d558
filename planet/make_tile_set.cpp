#include "planet/make_tile_set.h"

MakeResult MakeTileSet(const std::string&, const std::string&, const MakeOptions&) {
    MakeResult result;
    result.message = "not built yet";
    return result;
}

MakeResult MakeTileSetFromRows(PictureRows&, const std::string&, const MakeOptions&) {
    MakeResult result;
    result.message = "not built yet";
    return result;
}
