// BMP headers for the picture reader. The file header is 14 bytes (bfOffBits
// at 10); the info header follows, its size first. OS/2 1.x (12 bytes) has
// 16-bit sides and a table of 3-byte colours; every other kind has the
// fields of BITMAPINFOHEADER in its first 40 bytes and 4-byte colours.
#include "texture/picture_bmp_layout.h"

#include "fileio/little_endian.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int64_t FILE_HEADER_BYTES = 14;
constexpr int64_t OS2_V1_HEADER_BYTES = 12;
constexpr int64_t OS2_V2_HEADER_BYTES = 64;
constexpr int64_t INFO_HEADER_BYTES = 40;
constexpr int64_t LARGEST_HEADER_BYTES = 124; // BITMAPV5HEADER
constexpr int64_t HEAD_BYTES = FILE_HEADER_BYTES + LARGEST_HEADER_BYTES;

// Offsets in the info header (BITMAPINFOHEADER and its successors).
constexpr size_t BI_WIDTH = 4;
constexpr size_t BI_HEIGHT = 8;
constexpr size_t BI_BIT_COUNT = 14;
constexpr size_t BI_COMPRESSION = 16;
constexpr size_t BI_CLR_USED = 32;
constexpr size_t BI_MASKS = 40;

enum Compression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3, // OS/2 2.x: Huffman 1D
    BI_JPEG = 4,      // OS/2 2.x: RLE24
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};

bool Fail(PictureError kind, const std::string& words, PictureError& error, std::string& message) {
    error = kind;
    message = words;
    return false;
}

bool Damaged(const std::string& reason, PictureError& error, std::string& message) {
    return Fail(PictureError::Damaged, DamagedMessage(reason), error, message);
}

bool Unsupported(const std::string& kind, PictureError& error, std::string& message) {
    return Fail(PictureError::Unsupported, UnsupportedMessage(kind), error, message);
}

bool CutShort(PictureError& error, std::string& message) {
    return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
}

// The kind of compression, as a name when it is not read; null when it is.
const char* CompressionNotRead(uint32_t compression, bool os2) {
    switch (compression) {
    case BI_RGB:
        return nullptr;
    case BI_RLE8:
    case BI_RLE4:
        return "RLE-compressed BMP";
    case BI_BITFIELDS:
        return os2 ? "Huffman-compressed BMP" : nullptr;
    case BI_JPEG:
        return os2 ? "RLE-compressed BMP" : "BMP holding a JPEG";
    case BI_PNG:
        return "BMP holding a PNG";
    case BI_ALPHABITFIELDS:
        return os2 ? "compressed BMP" : nullptr;
    default:
        return "compressed BMP";
    }
}

// The masks of a 16- or 32-bit picture: in the header from 52 bytes on, or
// right after a 40-byte one (then within the info block).
bool ReadMasks(const uint8_t* head, const BmpLayout& layout, int64_t headerSize,
               uint32_t compression, uint32_t masks[4], PictureError& error, std::string& message) {
    const uint8_t* header = head + FILE_HEADER_BYTES;
    if (compression == BI_RGB) {
        masks[0] = layout.bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = layout.bits == 16 ? 0x03E0 : 0xFF00;
        masks[2] = layout.bits == 16 ? 0x001F : 0xFF;
        masks[3] = 0; // the fourth byte of BI_RGB means nothing
        return true;
    }
    const int count = compression == BI_ALPHABITFIELDS || headerSize >= 56 ? 4 : 3;
    if (headerSize == INFO_HEADER_BYTES &&
        FILE_HEADER_BYTES + INFO_HEADER_BYTES + 4 * count > layout.offBits) {
        return Damaged("its colour masks lie past its headers", error, message);
    }
    for (int i = 0; i < 4; ++i) {
        masks[i] = i < count ? ReadLittleUint32(header + BI_MASKS + 4 * i) : 0;
        const uint32_t shifted = masks[i] == 0 ? 0 : masks[i] >> std::countr_zero(masks[i]);
        if ((shifted & (shifted + 1)) != 0) {
            return Unsupported("BMP with colour masks of bits apart", error, message);
        }
        if (layout.bits == 16 && masks[i] > 0xFFFF) {
            return Damaged("a colour mask beyond its 16 bits a pixel", error, message);
        }
    }
    return true;
}

// The colour table of a picture of up to 8 bits a pixel, right after the
// info header: used colours (0: all 2^bits), as many as lie before the rows
// for OS/2 1.x, whose table has no count.
bool ReadPalette(const PictureInput& input, const uint8_t* head, int64_t headerSize,
                 BmpLayout& layout, PictureError& error, std::string& message) {
    const bool os2v1 = headerSize == OS2_V1_HEADER_BYTES;
    const int64_t entryBytes = os2v1 ? 3 : 4;
    const int64_t tableOffset = FILE_HEADER_BYTES + headerSize;
    const int64_t most = int64_t{1} << layout.bits;
    int64_t count = most;
    if (os2v1) {
        count = std::min(most, (layout.offBits - tableOffset) / entryBytes);
    } else {
        const int64_t used = ReadLittleUint32(head + FILE_HEADER_BYTES + BI_CLR_USED);
        if (used > 256) {
            return Damaged("a colour table of " + std::to_string(used) + " colours", error,
                           message);
        }
        count = used == 0 ? most : std::min(most, used);
    }
    if (tableOffset + count * entryBytes > layout.offBits) {
        return Damaged("its colour table runs into its pixels", error, message);
    }
    uint8_t table[256 * 4];
    if (!ReadPictureInput(input, tableOffset, table, static_cast<size_t>(count * entryBytes))) {
        return CutShort(error, message);
    }
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + i * entryBytes; // blue, green, red (, unused)
        layout.palette.colours[i] =
            0xFF000000u | uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
    }
    layout.palette.count = static_cast<int>(count);
    return true;
}

// The sides, bit count and compression, by the header's kind.
bool ReadInfoHeader(const uint8_t* head, int64_t headerSize, BmpLayout& layout,
                    uint32_t& compression, PictureError& error, std::string& message) {
    const uint8_t* header = head + FILE_HEADER_BYTES;
    if (headerSize == OS2_V1_HEADER_BYTES) {
        layout.width = ReadLittleUint16(header + 4);
        layout.height = ReadLittleUint16(header + 6);
        layout.bits = ReadLittleUint16(header + 10);
        compression = BI_RGB;
    } else {
        layout.width = static_cast<int32_t>(ReadLittleUint32(header + BI_WIDTH));
        layout.height = static_cast<int32_t>(ReadLittleUint32(header + BI_HEIGHT));
        layout.bits = ReadLittleUint16(header + BI_BIT_COUNT);
        compression = ReadLittleUint32(header + BI_COMPRESSION);
    }
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    if (layout.width < 1 || layout.height < 1 || layout.width > PICTURE_MAX_SIDE ||
        layout.height > PICTURE_MAX_SIDE) {
        return Damaged("its headers do not fit together", error, message);
    }
    if (const char* kind = CompressionNotRead(compression, headerSize == OS2_V2_HEADER_BYTES)) {
        return Unsupported(kind, error, message);
    }
    const int bits = layout.bits;
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool masked = bits == 16 || bits == 32;
    if (!indexed && !masked && bits != 24) {
        return Unsupported("BMP of " + std::to_string(bits) + " bits a pixel", error, message);
    }
    if (compression != BI_RGB && !masked) {
        return Damaged("colour masks at " + std::to_string(bits) + " bits a pixel", error, message);
    }
    return true;
}

} // namespace

bool ReadBmpLayout(const PictureInput& input, BmpLayout& layout, PictureError& error,
                   std::string& message) {
    uint8_t head[HEAD_BYTES] = {};
    const size_t headSize = static_cast<size_t>(std::min(input.size, HEAD_BYTES));
    if (input.size < FILE_HEADER_BYTES + 4 || !ReadPictureInput(input, 0, head, headSize)) {
        return CutShort(error, message);
    }
    layout.offBits = ReadLittleUint32(head + 10);
    const int64_t headerSize = ReadLittleUint32(head + FILE_HEADER_BYTES);
    const bool known = headerSize == OS2_V1_HEADER_BYTES || headerSize == INFO_HEADER_BYTES ||
                       headerSize == 52 || headerSize == 56 || headerSize == OS2_V2_HEADER_BYTES ||
                       headerSize == 108 || headerSize == LARGEST_HEADER_BYTES;
    if (!known) {
        return Unsupported("BMP with an info header of " + std::to_string(headerSize) + " bytes",
                           error, message);
    }
    if (static_cast<int64_t>(headSize) < FILE_HEADER_BYTES + headerSize) {
        return CutShort(error, message);
    }
    if (layout.offBits < FILE_HEADER_BYTES + headerSize || layout.offBits > input.size) {
        return Damaged("its headers do not fit together", error, message);
    }
    uint32_t compression = BI_RGB;
    if (!ReadInfoHeader(head, headerSize, layout, compression, error, message)) {
        return false;
    }
    if (layout.bits <= 8) {
        if (!ReadPalette(input, head, headerSize, layout, error, message)) {
            return false;
        }
    } else if (layout.bits != 24 &&
               !ReadMasks(head, layout, headerSize, compression, layout.masks, error, message)) {
        return false;
    }
    // Both sides are at most 2^16, so the sizes stay far below 2^63.
    layout.rowBytes = (layout.width * layout.bits + 31) / 32 * 4;
    if (layout.rowBytes * layout.height > input.size - layout.offBits) {
        return CutShort(error, message);
    }
    return true;
}
