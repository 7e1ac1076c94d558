#include "planet/zoomed_view.h"

void ComposeZoomedView(const PixelView& /*view*/, const uint32_t* /*plainMap*/,
                       const TileRegistry& /*registry*/, ZoomedTiles* /*tiles*/,
                       const std::vector<int32_t>& /*seamTiles*/, const MapColours& /*colours*/,
                       MapRect /*clip*/, uint32_t* /*pixels*/) {}

std::vector<MapRect> MoveZoomedView(const PixelView& /*from*/, const PixelView& to,
                                    const uint32_t* /*plainMap*/, const TileRegistry& /*registry*/,
                                    ZoomedTiles* /*tiles*/,
                                    const std::vector<int32_t>& /*seamTiles*/,
                                    const MapColours& /*colours*/, uint32_t* /*pixels*/) {
    return {MapRect{0, 0, AreaWidth(to.dpi), AreaHeight(to.dpi)}};
}
