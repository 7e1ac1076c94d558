// Hand-made pictures and what the reader makes of them, natively and through
// the system's decoders: read (with their pixels), damaged, or not supported.
// Each picture is built here from bytes, as small as its fault allows.
#include "texture/picture_reader.h"
#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

void AppendBig32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendLittle(Bytes& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// A PNG chunk; crcFlip spoils its checksum.
Bytes Chunk(const char* type, const Bytes& data, uint32_t crcFlip = 0) {
    Bytes chunk;
    AppendBig32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    Append(chunk, data);
    AppendBig32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4) ^ crcFlip);
    return chunk;
}

// A zlib stream of stored (uncompressed) deflate blocks.
Bytes Zlib(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t count = std::min<size_t>(data.size() - at, 65535);
        out.push_back(at + count == data.size() ? 1 : 0);
        AppendLittle(out, static_cast<uint32_t>(count), 2);
        AppendLittle(out, static_cast<uint32_t>(~count & 0xFFFF), 2);
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
                   data.begin() + static_cast<ptrdiff_t>(at + count));
        at += count;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBig32(out, b << 16 | a);
    return out;
}

// The parts of a PNG, each replaceable by a case.
struct Png {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t depth = 8;
    uint8_t colourType = 2;
    Bytes before; // chunks after IHDR (PLTE, tRNS, text)
    Bytes rows;   // filter byte and data of each row
    uint32_t idatCrcFlip = 0;
    bool iend = true;
    uint8_t interlace = 0; // 1: rows stores Adam7's passes
};

Bytes MakePng(const Png& png) {
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    AppendBig32(ihdr, static_cast<uint32_t>(png.width));
    AppendBig32(ihdr, static_cast<uint32_t>(png.height));
    Append(ihdr, {png.depth, png.colourType, 0, 0, png.interlace});
    Append(bytes, Chunk("IHDR", ihdr));
    Append(bytes, png.before);
    Append(bytes, Chunk("IDAT", Zlib(png.rows), png.idatCrcFlip));
    if (png.iend) {
        Append(bytes, Chunk("IEND", {}));
    }
    return bytes;
}

// 4 x 3 RGB, each pixel its own colour.
Png RgbPng() {
    Png png;
    png.width = 4;
    png.height = 3;
    for (int y = 0; y < 3; ++y) {
        png.rows.push_back(0);
        for (int x = 0; x < 4; ++x) {
            Append(png.rows, {static_cast<uint8_t>(60 * x), static_cast<uint8_t>(90 * y), 200});
        }
    }
    return png;
}

Pixels RgbPngPixels() {
    Pixels pixels;
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            pixels.push_back(0xFF000000u | (60 * x) << 16 | (90 * y) << 8 | 200);
        }
    }
    return pixels;
}

// 4 x 2 at 2 bits a pixel through PLTE (colours) and tRNS; indices as given.
Png PalettePng(int colours, const std::array<uint8_t, 8>& indices) {
    Png png;
    png.width = 4;
    png.height = 2;
    png.depth = 2;
    png.colourType = 3;
    Bytes plte;
    for (int i = 0; i < colours; ++i) {
        Append(plte, {static_cast<uint8_t>(80 * i), static_cast<uint8_t>(255 - 80 * i), 7});
    }
    Append(png.before, Chunk("PLTE", plte));
    Append(png.before, Chunk("tRNS", {0, 128}));
    for (int y = 0; y < 2; ++y) {
        const uint8_t* row = indices.data() + 4 * y;
        png.rows.push_back(0);
        png.rows.push_back(static_cast<uint8_t>(row[0] << 6 | row[1] << 4 | row[2] << 2 | row[3]));
    }
    return png;
}

// The same picture interlaced: its 2-bit indices in Adam7's seven passes,
// each pass row packed from its first bit.
Png InterlacedPalettePng(int colours, const std::array<uint8_t, 8>& indices) {
    Png png = PalettePng(colours, indices);
    png.interlace = 1;
    png.rows.clear();
    const int startX[] = {0, 4, 0, 2, 0, 1, 0}, stepX[] = {8, 8, 4, 4, 2, 2, 1};
    const int startY[] = {0, 0, 4, 0, 2, 0, 1}, stepY[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
        for (int y = startY[pass]; y < png.height; y += stepY[pass]) {
            Bytes row;
            int bit = 0;
            for (int x = startX[pass]; x < png.width; x += stepX[pass], bit += 2) {
                if (bit % 8 == 0) {
                    row.push_back(0);
                }
                row.back() |= static_cast<uint8_t>(indices[4 * y + x] << (6 - bit % 8));
            }
            if (!row.empty()) {
                png.rows.push_back(0);
                Append(png.rows, row);
            }
        }
    }
    return png;
}

Pixels PalettePngPixels(const std::array<uint8_t, 8>& indices) {
    const uint32_t alpha[] = {0, 128, 255, 255};
    Pixels pixels;
    for (uint8_t i : indices) {
        pixels.push_back(alpha[i] << 24 | (80u * i) << 16 | (255u - 80 * i) << 8 | 7);
    }
    return pixels;
}

// Text chunks as a program's history leaves them: count of size bytes each.
Bytes TextChunks(const char* type, int count, size_t size) {
    Bytes data(size, 'x');
    std::copy_n("Comment", 8, data.begin()); // keyword, then its 0
    if (std::string(type) == "zTXt") {
        data[8] = 0; // compression method: deflate (the rest is none)
    }
    Bytes chunks;
    const Bytes one = Chunk(type, data);
    for (int i = 0; i < count; ++i) {
        Append(chunks, one);
    }
    return chunks;
}

// A BMP of the given info header (size bytes, fields after the common ones
// zero), colour table or masks, and rows as stored (bottom row first).
struct Bmp {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks; // in the header from 52 bytes on, or after a 40-byte one
    Bytes table;                 // the colour table's bytes
    Bytes rows;                  // padded to 4 bytes
};

Bytes MakeBmp(const Bmp& bmp) {
    Bytes header;
    AppendLittle(header, bmp.headerSize, 4);
    if (bmp.headerSize == 12) {
        AppendLittle(header, static_cast<uint32_t>(bmp.width), 2);
        AppendLittle(header, static_cast<uint32_t>(bmp.height), 2);
        AppendLittle(header, 1, 2);
        AppendLittle(header, bmp.bits, 2);
    } else {
        AppendLittle(header, static_cast<uint32_t>(bmp.width), 4);
        AppendLittle(header, static_cast<uint32_t>(bmp.height), 4);
        AppendLittle(header, 1, 2);
        AppendLittle(header, bmp.bits, 2);
        AppendLittle(header, bmp.compression, 4);
        AppendLittle(header, static_cast<uint32_t>(bmp.rows.size()), 4);
        AppendLittle(header, 2835, 4);
        AppendLittle(header, 2835, 4);
        AppendLittle(header, bmp.coloursUsed, 4);
        AppendLittle(header, 0, 4);
        for (uint32_t mask : bmp.masks) {
            AppendLittle(header, mask, 4);
        }
        header.resize(std::max<size_t>(header.size(), bmp.headerSize), 0);
    }
    Bytes bytes = {'B', 'M'};
    const size_t offBits = 14 + header.size() + bmp.table.size();
    AppendLittle(bytes, static_cast<uint32_t>(offBits + bmp.rows.size()), 4);
    AppendLittle(bytes, 0, 4);
    AppendLittle(bytes, static_cast<uint32_t>(offBits), 4);
    Append(bytes, header);
    Append(bytes, bmp.table);
    Append(bytes, bmp.rows);
    return bytes;
}

// The JPEG fixture with its frame header changed: marker, precision, sides.
Bytes ChangedJpeg(uint8_t marker, uint8_t precision, uint16_t width, uint16_t height) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/pictures/baseline.jpg",
                     std::ios::binary);
    Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = marker;
            jpeg[i + 4] = precision;
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no SOF0 in baseline.jpg";
    return jpeg;
}

enum class Verdict { Read, Damaged, Unsupported };

struct VerdictCase {
    const char* what;
    Bytes bytes;
    Verdict verdict;
    std::string message; // the message's start: natively whole, through the system a prefix
    Pixels pixels;       // when read: all of them, top row first (empty: not checked)
    bool magick = true;  // ImageMagick judges the pixels (where it is installed)
};

// Opens and reads every row; the verdict and the message of a failure.
Verdict Judge(const std::string& path, Pixels& pixels, std::string& message) {
    PictureReader reader;
    PictureError error = PictureError::None;
    if (!OpenPicture(path, reader, error, message)) {
        return error == PictureError::Unsupported ? Verdict::Unsupported : Verdict::Damaged;
    }
    pixels.assign(static_cast<size_t>(reader.width) * reader.height, 0);
    while (reader.nextRow < reader.height) {
        const int32_t count = std::min(2, reader.height - reader.nextRow);
        if (!ReadPictureRows(reader, count,
                             pixels.data() + static_cast<size_t>(reader.nextRow) * reader.width,
                             message)) {
            return Verdict::Damaged;
        }
    }
    return Verdict::Read;
}

class PictureVerdicts : public texture_test::PictureFolderTest {
  protected:
    // ImageMagick's pixels of the picture at path, 0xAARRGGBB.
    Pixels ImageMagickPixels(const std::string& path) {
        const std::string rgba = (folder_ / "magick.rgba").string();
        const std::string command = "convert '" + path + "' -depth 8 RGBA:'" + rgba + "'";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
        std::ifstream in(rgba, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Pixels pixels(bytes.size() / 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* p = bytes.data() + 4 * i;
            pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
        return pixels;
    }

    void Check(const VerdictCase& c, const std::string& name) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(name, c.bytes);
        Pixels pixels;
        std::string message;
        const Verdict verdict = Judge(path, pixels, message);
        EXPECT_EQ(verdict, c.verdict) << message;
#ifdef _WIN32
        // The system's decoders give their own reasons for damage and for
        // the kinds they do not convert.
        std::string expected = c.message;
        if (c.verdict == Verdict::Damaged && message != "is cut short") {
            expected = "is damaged (";
        } else if (c.verdict == Verdict::Unsupported &&
                   message.find("Windows") != std::string::npos) {
            expected = "is not supported (a kind of picture that Windows cannot convert";
        }
        EXPECT_EQ(message.substr(0, expected.size()), expected);
#else
        EXPECT_EQ(message, c.message);
#endif
        if (verdict != Verdict::Read || c.verdict != Verdict::Read) {
            return;
        }
        if (!c.pixels.empty()) {
            EXPECT_EQ(pixels, c.pixels);
        }
        if (c.magick && texture_test::HaveImageMagick()) {
            EXPECT_EQ(pixels, ImageMagickPixels(path)) << "ImageMagick reads it otherwise";
        }
    }
};

// PNG: the checksum of the image data counts, text of any amount is stepped
// over, a palette index beyond PLTE is damage.
TEST_F(PictureVerdicts, Png) {
    Png badCrc = RgbPng();
    badCrc.idatCrcFlip = 1;
    Png noEnd = RgbPng();
    noEnd.iend = false;
    Bytes cut = MakePng(RgbPng());
    cut.resize(cut.size() - 12 - 4 - 8); // IEND, the CRC and the last bytes of IDAT
    Png texts = RgbPng();
    texts.before = TextChunks("tEXt", 5000, 1000);
    Append(texts.before, TextChunks("tEXt", 1, 20 << 20)); // beyond libspng's chunk limit
    Append(texts.before, TextChunks("zTXt", 1, 1000));     // no deflate stream: never inflated
    const std::array<uint8_t, 8> valid = {0, 1, 2, 3, 3, 2, 1, 0};
    const std::array<uint8_t, 8> beyond = {0, 1, 2, 3, 0, 1, 2, 3};

    const VerdictCase cases[] = {
        {"RGB", MakePng(RgbPng()), Verdict::Read, "", RgbPngPixels()},
        {"wrong IDAT checksum",
         MakePng(badCrc),
         Verdict::Damaged,
         "is damaged (invalid chunk checksum)",
         {}},
        {"no IEND", MakePng(noEnd), Verdict::Read, "", RgbPngPixels(),
         false}, // libpng, under ImageMagick, wants IEND
        {"cut in IDAT", cut, Verdict::Damaged, "is cut short", {}},
        {"5 MB of text", MakePng(texts), Verdict::Read, "", RgbPngPixels()},
        {"palette", MakePng(PalettePng(4, valid)), Verdict::Read, "", PalettePngPixels(valid)},
        {"index beyond the palette",
         MakePng(PalettePng(3, beyond)),
         Verdict::Damaged,
         "is damaged (a pixel's colour index 3 is beyond its palette of 3 colours)",
         {}},
        {"interlaced palette", MakePng(InterlacedPalettePng(4, valid)), Verdict::Read, "",
         PalettePngPixels(valid)},
        {"interlaced, index beyond the palette",
         MakePng(InterlacedPalettePng(3, beyond)),
         Verdict::Damaged,
         "is damaged (a pixel's colour index 3 is beyond its palette of 3 colours)",
         {}},
    };
    for (const VerdictCase& c : cases) {
        Check(c, "picture.png");
    }
}

// JPEG: what libjpeg cannot decode is named from the frame header.
TEST_F(PictureVerdicts, Jpeg) {
    const VerdictCase cases[] = {
        {"12 bits",
         ChangedJpeg(0xC1, 12, 24, 16),
         Verdict::Unsupported,
         "is not supported (12-bit JPEG)",
         {}},
        {"lossless",
         ChangedJpeg(0xC3, 8, 24, 16),
         Verdict::Unsupported,
         "is not supported (lossless JPEG)",
         {}},
        {"hierarchical",
         ChangedJpeg(0xC5, 8, 24, 16),
         Verdict::Unsupported,
         "is not supported (hierarchical JPEG)",
         {}},
        {"65535 x 32767",
         ChangedJpeg(0xC0, 8, 65535, 32767),
         Verdict::Unsupported,
         "is not supported (a JPEG of 65535 x 32767 pixels; a JPEG side may be at most 65500)",
         {}},
    };
    for (const VerdictCase& c : cases) {
        Check(c, "picture.jpg");
    }
}

// Rows of a BMP, bottom row first, each padded to 4 bytes.
Bytes BmpRows(const std::vector<Bytes>& topFirst) {
    Bytes rows;
    for (auto row = topFirst.rbegin(); row != topFirst.rend(); ++row) {
        Append(rows, *row);
        rows.resize((rows.size() + 3) / 4 * 4, 0);
    }
    return rows;
}

// BMP: the kinds that other readers read, OS/2 headers and masks of any
// contiguous bits among them; compressed ones are named.
TEST_F(PictureVerdicts, Bmp) {
    // A BMP of width x height at bits a pixel, the rest as the case sets it.
    const auto make = [](uint32_t headerSize, int32_t width, int32_t height, uint16_t bits) {
        Bmp bmp;
        bmp.headerSize = headerSize;
        bmp.width = width;
        bmp.height = height;
        bmp.bits = bits;
        return bmp;
    };
    Bmp os2 = make(12, 2, 2, 24);
    os2.rows = BmpRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    const Pixels os2Pixels = {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A};
    Bmp os2Palette = make(12, 3, 1, 1);
    os2Palette.table = {10, 20, 30, 40, 50, 60};
    os2Palette.rows = BmpRows({{0xA0}});
    Bmp swapped = make(40, 2, 1, 32);
    swapped.compression = 3;
    swapped.masks = {0xFF, 0xFF00, 0xFF0000};
    swapped.rows = BmpRows({{1, 2, 3, 4, 5, 6, 7, 8}});
    // 10 bits a channel and 2 of alpha in a BITMAPV4HEADER.
    Bmp tenBits = make(108, 2, 1, 32);
    tenBits.compression = 3;
    tenBits.masks = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
    tenBits.rows = BmpRows({{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x08, 0x40}});
    Bmp rgb555 = make(40, 2, 1, 16);
    rgb555.rows = BmpRows({{0x1F, 0x7C, 0xE0, 0x03}});
    Bmp rgb565 = make(40, 2, 1, 16);
    rgb565.compression = 3;
    rgb565.masks = {0xF800, 0x7E0, 0x1F};
    rgb565.rows = BmpRows({{0x1F, 0xF8, 0x10, 0x84}});
    Bmp fourBits = make(40, 3, 2, 4);
    fourBits.coloursUsed = 2;
    fourBits.table = {0, 0, 255, 0, 0, 255, 0, 0};
    fourBits.rows = BmpRows({{0x10, 0x10}, {0x01, 0x00}});
    Bmp beyond = fourBits;
    beyond.rows = BmpRows({{0x12, 0x10}, {0x01, 0x00}});
    Bmp rle = fourBits;
    rle.compression = 2;
    Bmp apart = swapped;
    apart.masks = {0xF0F, 0xF000, 0xF0000};
    Bmp sixtyFour = make(40, 2, 2, 64);
    sixtyFour.rows = Bytes(16 * 2, 0);

    const VerdictCase cases[] = {
        {"OS/2 24 bits", MakeBmp(os2), Verdict::Read, "", os2Pixels},
        {"OS/2 1 bit",
         MakeBmp(os2Palette),
         Verdict::Read,
         "",
         {0xFF3C3228, 0xFF1E140A, 0xFF3C3228}},
        {"32 bits, masks R and B swapped",
         MakeBmp(swapped),
         Verdict::Read,
         "",
         {0xFF010203, 0xFF050607}},
        {"16 bits, 555", MakeBmp(rgb555), Verdict::Read, "", {0xFFFF00FF, 0xFF00FF00}},
        {"16 bits, 565", MakeBmp(rgb565), Verdict::Read, "", {0xFFFF00FF, 0xFF848284}},
        {"4 bits",
         MakeBmp(fourBits),
         Verdict::Read,
         "",
         {0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000}},
        {"index beyond the colour table",
         MakeBmp(beyond),
         Verdict::Damaged,
         "is damaged (a pixel's colour index 2 is beyond its palette of 2 colours)",
         {}},
        {"masks of bits apart",
         MakeBmp(apart),
         Verdict::Unsupported,
         "is not supported (BMP with colour masks of bits apart)",
         {}},
        {"64 bits",
         MakeBmp(sixtyFour),
         Verdict::Unsupported,
         "is not supported (BMP of 64 bits a pixel)",
         {}},
#ifndef _WIN32
        // Windows reads RLE; Wine converts no channel of 10 bits.
        {"32 bits, 10 a channel",
         MakeBmp(tenBits),
         Verdict::Read,
         "",
         {0xFFFFFFFF, 0x55008080},
         false}, // ImageMagick shifts wide channels down rather than scaling them
        {"RLE4", MakeBmp(rle), Verdict::Unsupported, "is not supported (RLE-compressed BMP)", {}},
#endif
    };
    for (const VerdictCase& c : cases) {
        Check(c, "picture.bmp");
    }
}

} // namespace
