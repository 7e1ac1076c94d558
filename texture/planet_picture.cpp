/*
 * Returns fixed values whatever the arguments: four zeros, or a value-initialised picture without
 * calling progress.
 */
#include "texture/planet_picture.h"

MapRect PlanetTileRect(int32_t, int32_t) {
    return {0, 0, 0, 0};
}

PlanetPicture RenderPlanet(const TileRegistry&, const PlanetOptions&, std::vector<int32_t>*,
                           const ProgressFunction&) {
    return {};
}
