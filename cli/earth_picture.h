// The built-in Earth picture (res/earth.bmp, 1024 x 512, 8 bits): its bytes are
// compiled into the program (see embed_earth.cmake), so `render --background
// earth` needs no file beside the program.
#pragma once

#include "map/bmp_file.h"

#include <cstddef>
#include <cstdint>

// The BMP file's bytes, as they are in res/earth.bmp.
const uint8_t* EarthBmpBytes();
size_t EarthBmpSize();

// The picture decoded as the map shows it (DecodeBmpMap); false only if the
// embedded bytes were no BMP the reader takes.
bool DecodeEarthPicture(MapPixels& map);
