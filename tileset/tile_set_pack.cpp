#include "tileset/tile_set_pack.h"
