/*
 * Every turn is defined once, in TurnedSource, which maps a position in the turned result back to
 * the position it is taken from. TurnPixels applies that mapping to whole pictures. TurnTileImage
 * applies it twice, to the grid of blocks and to the pixels inside a block, so the two agree
 * without any pixel being decoded. Both walk the output and fetch from the input, so each output
 * position is written exactly once.
 */
#include "texture/tile_turn.h"

#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <cstring>

const char* TileTurnName(TileTurn turn) {
    switch (turn) {
    case TileTurn::None:
        return "none";
    case TileTurn::Turn90:
        return "90";
    case TileTurn::Turn180:
        return "180";
    case TileTurn::Turn270:
        return "270";
    case TileTurn::MirrorLR:
        return "mirror-lr";
    case TileTurn::MirrorTB:
        return "mirror-tb";
    case TileTurn::Transpose:
        return "transpose";
    case TileTurn::Transverse:
        break;
    }
    // The last case breaks to here so that every path returns a string; a value outside the enum
    // ends here too.
    return "transverse";
}

const char* TileTurnWords(TileTurn turn) {
    switch (turn) {
    case TileTurn::None:
        return "left as it is";
    case TileTurn::Turn90:
        return "turned 90\u00B0";
    case TileTurn::Turn180:
        return "turned 180\u00B0";
    case TileTurn::Turn270:
        return "turned 270\u00B0";
    case TileTurn::MirrorLR:
        return "mirrored left to right";
    case TileTurn::MirrorTB:
        return "mirrored top to bottom";
    case TileTurn::Transpose:
        return "mirrored along its main diagonal";
    case TileTurn::Transverse:
        break;
    }
    return "mirrored along its other diagonal";
}

TileTurn InverseTurn(TileTurn turn) {
    if (turn == TileTurn::Turn90) {
        return TileTurn::Turn270;
    }
    if (turn == TileTurn::Turn270) {
        return TileTurn::Turn90;
    }
    // The half turn and the four mirrors undo themselves: for Turn180, width - 1 - (width - 1 - x)
    // is x again.
    return turn;
}

// These are the turns for which TurnedSource takes sourceX from y; the two must agree, or the
// output is laid out with the wrong row length.
bool TurnSwapsSides(TileTurn turn) {
    return turn == TileTurn::Turn90 || turn == TileTurn::Turn270 || turn == TileTurn::Transpose ||
           turn == TileTurn::Transverse;
}

// width and height are those of the source, not of the turned picture. Turn90 of a 4 x 2 picture
// gives one 2 wide and 4 high, whose pixel (0, 0) comes from (0, 1) and pixel (1, 0) from (0, 0).
void TurnedSource(TileTurn turn, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t& sourceX, int32_t& sourceY) {
    // (x, y) lies in the turned picture, which is height x width when the
    // turn exchanges the sides.
    switch (turn) {
    case TileTurn::None:
        sourceX = x, sourceY = y;
        return;
    case TileTurn::Turn90: // the left column, read upwards, becomes the top row
        sourceX = y, sourceY = height - 1 - x;
        return;
    case TileTurn::Turn180:
        sourceX = width - 1 - x, sourceY = height - 1 - y;
        return;
    case TileTurn::Turn270: // the right column, read downwards, becomes the top row
        sourceX = width - 1 - y, sourceY = x;
        return;
    case TileTurn::MirrorLR:
        sourceX = width - 1 - x, sourceY = y;
        return;
    case TileTurn::MirrorTB:
        sourceX = x, sourceY = height - 1 - y;
        return;
    case TileTurn::Transpose:
        sourceX = y, sourceY = x;
        return;
    case TileTurn::Transverse:
        sourceX = width - 1 - y, sourceY = height - 1 - x;
        return;
    }
}

void TurnPixels(const uint32_t* in, int32_t width, int32_t height, TileTurn turn, uint32_t* out) {
    const int32_t outWidth = TurnSwapsSides(turn) ? height : width;
    const int32_t outHeight = TurnSwapsSides(turn) ? width : height;
    for (int32_t y = 0; y < outHeight; ++y) {
        for (int32_t x = 0; x < outWidth; ++x) {
            int32_t sx = 0;
            int32_t sy = 0;
            TurnedSource(turn, width, height, x, y, sx, sy);
            // Widening to size_t before multiplying keeps the row offset from overflowing 32 bits.
            out[static_cast<size_t>(y) * outWidth + x] = in[static_cast<size_t>(sy) * width + sx];
        }
    }
}

void TurnTileImage(const uint8_t* in, TileTurn turn, uint8_t* out) {
    std::memcpy(out, in, TILE_HEADER_BYTES);
    const DdsHeader header = ReadDdsHeader(in);
    const PictureSize size = TilePictureSize(header);
    // With any other header the bytes stay as copied, though the blocks below are still turned.
    if (header.isTileDxt1 && TurnSwapsSides(turn)) {
        // dwHeight at byte 12 and dwWidth at byte 16 of the file.
        std::memcpy(out + 12, in + 16, 4);
        // Both copies read from in, so the first has not overwritten what the second needs.
        std::memcpy(out + 16, in + 12, 4);
    }
    // Where each of a block's sixteen pixels comes from, as a 2-bit index's shift.
    int32_t indexSource[16];
    // The table is the same for every block, so it is built once. For Turn90, output pixel 0 comes
    // from (0, 3), which is pixel 12, hence shift 24.
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            int32_t sx = 0;
            int32_t sy = 0;
            TurnedSource(turn, 4, 4, x, y, sx, sy);
            indexSource[4 * y + x] = 2 * (4 * sy + sx);
        }
    }
    const int32_t blocksWide = size.width / 4;
    const int32_t blocksHigh = size.height / 4;
    const int32_t outBlocksWide = TurnSwapsSides(turn) ? blocksHigh : blocksWide;
    const uint8_t* blocks = in + TILE_HEADER_BYTES;
    uint8_t* outBlocks = out + TILE_HEADER_BYTES;
    // The row count follows from the fixed number of blocks: a 512 x 128 image has 128 x 32
    // blocks, so Turn90 writes 4096 / 32 = 128 rows of 32.
    for (int32_t by = 0; by < static_cast<int32_t>(TILE_BLOCK_COUNT) / outBlocksWide; ++by) {
        for (int32_t bx = 0; bx < outBlocksWide; ++bx) {
            int32_t sx = 0;
            int32_t sy = 0;
            TurnedSource(turn, blocksWide, blocksHigh, bx, by, sx, sy);
            const uint8_t* source = blocks + (static_cast<size_t>(sy) * blocksWide + sx) * 8;
            uint8_t* target = outBlocks + (static_cast<size_t>(by) * outBlocksWide + bx) * 8;
            // Their order selects the block's four-colour or three-colour mode, so it must stay
            // for the indices to keep their meaning.
            std::memcpy(target, source, 4); // the two colours stay
            // Assembled low byte first whatever the machine's byte order, which puts pixel 0 in
            // the lowest two bits.
            const uint32_t indices =
                static_cast<uint32_t>(source[4]) | static_cast<uint32_t>(source[5]) << 8 |
                static_cast<uint32_t>(source[6]) << 16 | static_cast<uint32_t>(source[7]) << 24;
            uint32_t turned = 0;
            for (int32_t p = 0; p < 16; ++p) {
                turned |= ((indices >> indexSource[p]) & 3u) << (2 * p);
            }
            target[4] = static_cast<uint8_t>(turned);
            target[5] = static_cast<uint8_t>(turned >> 8);
            target[6] = static_cast<uint8_t>(turned >> 16);
            target[7] = static_cast<uint8_t>(turned >> 24);
        }
    }
}
