#include "tileset/tile_set_extract.h"
