#include "tileset/tile_set_check.h"
