#include "cli/earth_picture.h"

// Defined in the source file made from res/earth.bmp at build time.
extern const uint8_t EARTH_BMP_BYTES[];
extern const size_t EARTH_BMP_SIZE;

const uint8_t* EarthBmpBytes() {
    return EARTH_BMP_BYTES;
}

size_t EarthBmpSize() {
    return EARTH_BMP_SIZE;
}

bool DecodeEarthPicture(MapPixels& map) {
    BmpError error = BmpError::None;
    return DecodeBmpMap(EarthBmpBytes(), EarthBmpSize(), map, error);
}
