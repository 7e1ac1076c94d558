/*
 * Turns the 128 bytes in front of a tile's blocks into fields plus a verdict, and writes the one
 * fixed header for tile images. Reading rejects nothing: odd values are passed on as found, and
 * isTileDxt1 alone decides whether TilePictureSize uses the stored sides or the fallback. Reader
 * and writer share one table of offsets and the little-endian helpers, so they agree on the
 * layout.
 */
#include "tileset/dds_header.h"

#include "fileio/little_endian.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cstdio>

namespace {

// Byte offsets in the 128 bytes (magic included).
constexpr size_t MAGIC_OFFSET = 0;
constexpr size_t SIZE_OFFSET = 4;
constexpr size_t HEIGHT_OFFSET = 12;
constexpr size_t WIDTH_OFFSET = 16;
constexpr size_t MIPMAP_COUNT_OFFSET = 28;
constexpr size_t FOURCC_OFFSET = 84;
constexpr size_t FLAGS_OFFSET = 8;
constexpr size_t LINEAR_SIZE_OFFSET = 20;
constexpr size_t PIXEL_FORMAT_SIZE_OFFSET = 76;
constexpr size_t PIXEL_FORMAT_FLAGS_OFFSET = 80;
constexpr size_t CAPS_OFFSET = 108;

// What the header of a tile image says: caps, height, width, pixel format and
// linear size are given; one 256 x 256 texture, compressed, no mipmaps.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t TILE_HEADER_FLAGS =
    DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE;
constexpr uint32_t PIXEL_FORMAT_SIZE = 32;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t TILE_LINEAR_SIZE = 32768; // 4096 blocks of 8 bytes

// The remainder test comes first because the divisions truncate: 258 x 256 would otherwise give 64
// * 64 = 4096 and pass. Shapes other than the square count too, such as 512 x 128 (128 * 32).
bool IsPictureOfTileBlocks(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width % 4 != 0 || height % 4 != 0) {
        return false;
    }
    // 64-bit product: 2^32 - 4 squared cannot wrap round to 65536.
    return static_cast<uint64_t>(width / 4) * (height / 4) == TILE_BLOCK_COUNT;
}

} // namespace

DdsHeader ReadDdsHeader(const uint8_t* image) {
    DdsHeader header;
    header.magic = ReadLittleUint32(image + MAGIC_OFFSET);
    header.headerSize = ReadLittleUint32(image + SIZE_OFFSET);
    header.height = ReadLittleUint32(image + HEIGHT_OFFSET);
    header.width = ReadLittleUint32(image + WIDTH_OFFSET);
    header.mipMapCount = ReadLittleUint32(image + MIPMAP_COUNT_OFFSET);
    header.fourCC = ReadLittleUint32(image + FOURCC_OFFSET);
    header.isTileDxt1 = header.magic == DDS_MAGIC && header.headerSize == DDS_HEADER_SIZE &&
                        header.fourCC == FOURCC_DXT1 &&
                        IsPictureOfTileBlocks(header.width, header.height);
    return header;
}

void WriteTileDdsHeader(uint8_t* header) {
    static_assert(TILE_LINEAR_SIZE == TILE_BLOCK_COUNT * DXT1_BLOCK_BYTES);
    // Clears first, so the fields not set below, the mipmap count among them, are zero whatever
    // the buffer held.
    std::fill(header, header + TILE_HEADER_BYTES, uint8_t{0});
    WriteLittleUint32(header + MAGIC_OFFSET, DDS_MAGIC);
    WriteLittleUint32(header + SIZE_OFFSET, DDS_HEADER_SIZE);
    WriteLittleUint32(header + FLAGS_OFFSET, TILE_HEADER_FLAGS);
    WriteLittleUint32(header + HEIGHT_OFFSET, static_cast<uint32_t>(TILE_IMAGE_SIDE));
    WriteLittleUint32(header + WIDTH_OFFSET, static_cast<uint32_t>(TILE_IMAGE_SIDE));
    WriteLittleUint32(header + LINEAR_SIZE_OFFSET, TILE_LINEAR_SIZE);
    WriteLittleUint32(header + PIXEL_FORMAT_SIZE_OFFSET, PIXEL_FORMAT_SIZE);
    WriteLittleUint32(header + PIXEL_FORMAT_FLAGS_OFFSET, DDPF_FOURCC);
    WriteLittleUint32(header + FOURCC_OFFSET, FOURCC_DXT1);
    WriteLittleUint32(header + CAPS_OFFSET, DDSCAPS_TEXTURE);
}

PictureSize TilePictureSize(const DdsHeader& header) {
    if (!header.isTileDxt1) {
        return {TILE_IMAGE_SIDE, TILE_IMAGE_SIDE};
    }
    // The casts cannot overflow: neither side is zero and the block counts multiply to 4096, so a
    // side is at most 4096 * 4 = 16384.
    return {static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
}

// Takes the lowest byte first, the order the characters have in the file: 0x31545844 gives 44, 58,
// 54, 31 in hex, so "DXT1".
std::string FourCCText(uint32_t fourCC) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((fourCC >> shift) & 0xFF);
        // Bytes from 0x80 up fail here whether char is signed (negative) or not. One bad byte
        // drops the text gathered so far, and the whole value is shown in hex.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(fourCC));
            return hex;
        }
        text += c;
    }
    return text;
}
