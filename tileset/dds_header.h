// The DDS header at the start of a tile image (128 bytes: the magic "DDS " and
// a 124-byte header). It is read, never trusted: a tile image always holds 4096
// DXT1 blocks after it, whatever the header says, and the header only decides
// how those blocks are laid out into a picture when it describes exactly that.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t DDS_MAGIC = 0x20534444;   // "DDS " read as a little-endian uint32
constexpr uint32_t DDS_HEADER_SIZE = 124;    // the header's own dwSize
constexpr uint32_t FOURCC_DXT1 = 0x31545844; // "DXT1"
constexpr int32_t TILE_IMAGE_SIDE = 256;     // the side of a tile image shown from a bad header

struct DdsHeader {
    uint32_t magic = 0;
    uint32_t headerSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fourCC = 0;
    uint32_t mipMapCount = 0;
    // Magic, size and FourCC are right and width x height is a picture of
    // exactly 4096 4 x 4 blocks. The mipmap count is reported, not checked.
    bool isTileDxt1 = false;
};

// Reads the 128 header bytes at the start of image.
DdsHeader ReadDdsHeader(const uint8_t* image);

// Writes the 128 header bytes of a 256 x 256 DXT1 image without mipmaps, the
// header every tile image the program makes starts with.
void WriteTileDdsHeader(uint8_t* header);

// The picture's size in pixels: the header's width and height when it is a
// tile DXT1 header, otherwise 256 x 256. Either way width * height = 65536.
struct PictureSize {
    int32_t width;
    int32_t height;
};
PictureSize TilePictureSize(const DdsHeader& header);

// The FourCC as four characters when they are printable ASCII ("DXT1"), else
// as "0x" and eight hex digits.
std::string FourCCText(uint32_t fourCC);
