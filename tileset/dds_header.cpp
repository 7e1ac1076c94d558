#include "tileset/dds_header.h"

#include "fileio/little_endian.h"
#include "tileset/tile_image.h"

#include <cstdio>

namespace {

// Byte offsets in the 128 bytes (magic included).
constexpr size_t MAGIC_OFFSET = 0;
constexpr size_t SIZE_OFFSET = 4;
constexpr size_t HEIGHT_OFFSET = 12;
constexpr size_t WIDTH_OFFSET = 16;
constexpr size_t MIPMAP_COUNT_OFFSET = 28;
constexpr size_t FOURCC_OFFSET = 84;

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

PictureSize TilePictureSize(const DdsHeader& header) {
    if (!header.isTileDxt1) {
        return {TILE_IMAGE_SIDE, TILE_IMAGE_SIDE};
    }
    return {static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
}

std::string FourCCText(uint32_t fourCC) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((fourCC >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(fourCC));
            return hex;
        }
        text += c;
    }
    return text;
}
