#include "map/bmp_file.h"

#include "fileio/file_io.h"

#include <cstddef>

namespace {

// Offsets of the fields used, within the file header and within the info block.
constexpr size_t BF_OFF_BITS = 10;
constexpr size_t BI_SIZE = 0;
constexpr size_t BI_WIDTH = 4;
constexpr size_t BI_HEIGHT = 8;
constexpr size_t BI_BIT_COUNT = 14;
constexpr size_t BI_COMPRESSION = 16;
constexpr size_t BI_CLR_USED = 32;
constexpr uint32_t BI_RGB = 0;

uint16_t ReadU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

int32_t ReadI32(const uint8_t* bytes) {
    return static_cast<int32_t>(ReadU32(bytes));
}

BmpFile Failed(BmpError error) {
    BmpFile result;
    result.error = error;
    return result;
}

} // namespace

BmpFile ReadBmpFile(const std::string& path) {
    // A folder or a device is no bitmap; opening a pipe could even block.
    if (!IsRegularFile(path)) {
        return Failed(BmpError::CannotOpen);
    }
    FileHandle file = OpenBinaryFile(path, "rb");
    if (!file) {
        return Failed(BmpError::CannotOpen);
    }
    const int64_t fileSize = FileSize(file.get());
    if (fileSize < 0) {
        return Failed(BmpError::CannotOpen);
    }

    uint8_t fileHeader[BMP_FILE_HEADER_BYTES];
    if (fileSize < BMP_FILE_HEADER_BYTES || !ReadExact(file.get(), fileHeader, sizeof fileHeader)) {
        return Failed(BmpError::ShortFileHeader);
    }
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        return Failed(BmpError::NotBmp);
    }

    // The info block must hold a whole BITMAPINFOHEADER and lie inside the file;
    // both are checked before its buffer is allocated.
    const int64_t offBits = ReadU32(fileHeader + BF_OFF_BITS);
    if (offBits < BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES || offBits > fileSize) {
        return Failed(BmpError::BadInfoBlock);
    }
    BmpFile bmp;
    bmp.info.resize(static_cast<size_t>(offBits - BMP_FILE_HEADER_BYTES));
    if (!ReadExact(file.get(), bmp.info.data(), bmp.info.size())) {
        return Failed(BmpError::BadInfoBlock);
    }
    const uint8_t* header = bmp.info.data();
    const int64_t infoBytes = static_cast<int64_t>(bmp.info.size());

    // The platform finds the colour table biSize bytes into the block: a size
    // below 40 is another header layout, one beyond the block would be read past it.
    const int64_t headerSize = ReadU32(header + BI_SIZE);
    if (headerSize < BMP_INFO_HEADER_BYTES || headerSize > infoBytes) {
        return Failed(BmpError::BadInfoBlock);
    }

    bmp.bitCount = ReadU16(header + BI_BIT_COUNT);
    if ((bmp.bitCount != 8 && bmp.bitCount != 24) || ReadU32(header + BI_COMPRESSION) != BI_RGB) {
        return Failed(BmpError::UnsupportedFormat);
    }

    // A negative height would mean top-down rows; only bottom-up files are taken.
    bmp.width = ReadI32(header + BI_WIDTH);
    bmp.height = ReadI32(header + BI_HEIGHT);
    if (bmp.width <= 0 || bmp.height <= 0) {
        return Failed(BmpError::BadDimensions);
    }

    // The colour table the header calls for must be in the block: biClrUsed
    // entries, or at 8 bits 256 when it is 0. No more than 256 make sense.
    const int64_t coloursUsed = ReadU32(header + BI_CLR_USED);
    if (coloursUsed > BMP_MAX_COLOURS) {
        return Failed(BmpError::BadInfoBlock);
    }
    const int64_t colours =
        coloursUsed != 0 ? coloursUsed : (bmp.bitCount == 8 ? BMP_MAX_COLOURS : 0);
    if (headerSize + colours * BMP_COLOUR_ENTRY_BYTES > infoBytes) {
        return Failed(BmpError::BadInfoBlock);
    }

    // width < 2^31 and bitCount <= 24 keep the row size far below 2^63; the
    // products with the height are compared by division so they cannot overflow.
    const int64_t rowBytes = BmpRowBytes(bmp.width, bmp.bitCount);
    if (rowBytes > BMP_MAX_PIXEL_BYTES / bmp.height) {
        return Failed(BmpError::BadDimensions);
    }
    const int64_t available = fileSize - offBits;
    if (rowBytes > available / bmp.height) {
        return Failed(BmpError::ShortPixelData);
    }
    bmp.pixels.resize(static_cast<size_t>(rowBytes * bmp.height));
    // The stream already stands at bfOffBits, just after the info block.
    if (!ReadExact(file.get(), bmp.pixels.data(), bmp.pixels.size())) {
        return Failed(BmpError::ShortPixelData);
    }
    bmp.ok = true;
    return bmp;
}
