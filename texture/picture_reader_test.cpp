#include "texture/picture_reader.h"

#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// The pictures and ImageMagick's decodings of them (make_pictures.sh).
std::string PicturePath(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/pictures/" + name;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// name.rgba as 0xAARRGGBB pixels; for a 16-bit picture name.rgba16, each
// channel rounded to nearest, v * 255 / 65535.
Pixels Expected(const std::string& name) {
    Bytes bytes = ReadBytes(PicturePath(name + ".rgba"));
    size_t step = 1;
    if (bytes.empty()) {
        bytes = ReadBytes(PicturePath(name + ".rgba16"));
        step = 2;
    }
    const auto channel = [&](size_t at) -> uint32_t {
        if (step == 1) {
            return bytes[at];
        }
        const uint32_t value = uint32_t{bytes[2 * at]} << 8 | bytes[2 * at + 1];
        return (value * 255 + 32767) / 65535;
    };
    Pixels pixels(bytes.size() / 4 / step);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = channel(4 * i + 3) << 24 | channel(4 * i) << 16 | channel(4 * i + 1) << 8 |
                    channel(4 * i + 2);
    }
    return pixels;
}

// Every row, band rows at a time (the last band shorter).
bool ReadAll(PictureReader& reader, int32_t band, Pixels& pixels, std::string& message) {
    pixels.assign(static_cast<size_t>(reader.width) * reader.height, 0);
    while (reader.nextRow < reader.height) {
        const int32_t count = std::min(band, reader.height - reader.nextRow);
        uint32_t* out = pixels.data() + static_cast<size_t>(reader.nextRow) * reader.width;
        if (!ReadPictureRows(reader, count, out, message)) {
            return false;
        }
    }
    return true;
}

// Opens the file (or its bytes) and reads it whole; fails the test on a refusal.
Pixels Decode(const std::string& path, const Bytes* bytes = nullptr, int32_t band = 5) {
    PictureReader reader;
    PictureError error = PictureError::None;
    std::string message;
    const bool opened = bytes != nullptr
                            ? OpenPictureBytes(bytes->data(), bytes->size(), reader, error, message)
                            : OpenPicture(path, reader, error, message);
    EXPECT_TRUE(opened) << path << ": " << message;
    Pixels pixels;
    if (opened) {
        EXPECT_TRUE(ReadAll(reader, band, pixels, message)) << path << ": " << message;
    }
    return pixels;
}

int LargestDifference(const Pixels& a, const Pixels& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int difference = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                            static_cast<int>((b[i] >> shift) & 0xFF));
            largest = std::max(largest, difference);
        }
    }
    return largest;
}

using PictureFiles = texture_test::PictureFolderTest;

// Every lossless kind gives exactly ImageMagick's pixels, from a file and
// from memory: 16-bit channels rounded to nearest, grey and palettes widened,
// tRNS as alpha, interlaced rows in order, BMP rows top first.
TEST(PictureReader, ReadsEveryLosslessKindExactly) {
    const char* names[] = {"rgb8",  "rgba8",  "grey8",       "greyalpha8", "grey2",       "palette",
                           "rgb16", "rgba16", "greyalpha16", "interlaced", "interlaced16"};
    std::vector<std::string> files;
    for (const char* name : names) {
        files.push_back(std::string(name) + ".png");
    }
    for (const char* name : {"bmp8", "bmp24", "bmp32"}) {
        files.push_back(std::string(name) + ".bmp");
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string name = file.substr(0, file.find('.'));
        const Pixels expected = Expected(name);
        ASSERT_EQ(expected.size(), 24u * 16u);
        const Bytes bytes = ReadBytes(PicturePath(file));
        EXPECT_EQ(Decode(PicturePath(file)), expected);
        EXPECT_EQ(Decode(file, &bytes), expected);
    }
    // The fixtures do hold what they are meant to: alpha, grey, colour.
    EXPECT_NE(Expected("rgba16")[0] >> 24, Expected("rgba16")[23] >> 24);
    EXPECT_EQ(Expected("palette")[0] >> 24, 0u);
}

// libjpeg's and ImageMagick's decodings differ at most by the rounding of the
// inverse DCT (and of the CMYK conversion).
TEST(PictureReader, ReadsJpegAsImageMagickDoes) {
    for (const char* name : {"baseline", "progressive", "grey", "cmyk"}) {
        SCOPED_TRACE(name);
        const Pixels pixels = Decode(PicturePath(std::string(name) + ".jpg"));
        const Pixels expected = Expected(name);
        ASSERT_EQ(pixels.size(), expected.size());
        EXPECT_LE(LargestDifference(pixels, expected), 1);
    }
}

// Bands of any size give the same rows, also for the formats that decode more
// than a row at a time (interlaced PNG, progressive JPEG).
TEST(PictureReader, BandsOfAnySizeGiveTheSameRows) {
    for (const char* file :
         {"rgba16.png", "interlaced.png", "progressive.jpg", "bmp24.bmp", "bmp32.bmp"}) {
        SCOPED_TRACE(file);
        const Pixels whole = Decode(PicturePath(file), nullptr, 16);
        ASSERT_EQ(whole.size(), 24u * 16u);
        for (int32_t band : {1, 3, 7, 15}) {
            EXPECT_EQ(Decode(PicturePath(file), nullptr, band), whole) << band << " rows a band";
        }
    }
}

// A TIFF is read by the system on Windows, and named as no picture natively.
TEST(PictureReader, ReadsTiffOnlyThroughTheSystem) {
    const std::string path = PicturePath("rgb8.tif");
#ifdef _WIN32
    EXPECT_EQ(Decode(path), Expected("rgb8"));
#else
    PictureReader reader;
    PictureError error = PictureError::None;
    std::string message;
    EXPECT_FALSE(OpenPicture(path, reader, error, message));
    EXPECT_EQ(error, PictureError::NotPicture);
    EXPECT_EQ(message, "is not a PNG, JPEG or BMP picture");
#endif
}

// BMP with its rows stored top-down (a negative height) reads the same.
TEST_F(PictureFiles, ReadsTopDownBmp) {
    const Bytes bottomUp = ReadBytes(PicturePath("bmp24.bmp"));
    Bytes topDown = bottomUp;
    const size_t offBits = 54;
    const size_t rowBytes = 24 * 3;
    for (size_t y = 0; y < 16; ++y) {
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(offBits + (15 - y) * rowBytes),
                    rowBytes, topDown.begin() + static_cast<ptrdiff_t>(offBits + y * rowBytes));
    }
    const uint32_t height = static_cast<uint32_t>(-16);
    for (int i = 0; i < 4; ++i) {
        topDown[22 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
    EXPECT_EQ(Decode(Write("top-down.bmp", topDown)), Expected("bmp24"));
}

// A picture 16 x 16 whose image data inflates to 8 MiB of zeros: its rows are
// there and the rest is never inflated.
TEST(PictureReader, TakesOnlyTheImageDataItNeeds) {
    EXPECT_EQ(Decode(PicturePath("inflating.png")), Pixels(16 * 16, 0xFF000000u));
}

void PutBig32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

void PutLittle32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The JPEG's frame header: height and width after the marker, length and precision.
size_t JpegFrameAt(const Bytes& jpeg) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            return i + 5;
        }
    }
    return 0;
}

struct RefusedCase {
    const char* what;
    Bytes bytes;
    PictureError error;
    std::string message; // exact, or a prefix ending in '('
};

// Bad input is refused when opened, before any pixel is decoded, with words
// that read after the path.
TEST_F(PictureFiles, RefusesBadInputWhenOpened) {
    const Bytes png = ReadBytes(PicturePath("rgb8.png"));
    const Bytes jpeg = ReadBytes(PicturePath("baseline.jpg"));
    const Bytes bmp = ReadBytes(PicturePath("bmp24.bmp"));
    Bytes hugePng = png;
    PutBig32(hugePng, 16, 70000);
    PutBig32(hugePng, 20, 70000);
    Bytes emptyPng = png;
    PutBig32(emptyPng, 16, 0);
    PutBig32(emptyPng, 20, 0);
    Bytes hugeBmp = bmp;
    PutLittle32(hugeBmp, 18, 70000);
    PutLittle32(hugeBmp, 22, 3);
    Bytes flatJpeg = jpeg;
    flatJpeg[JpegFrameAt(jpeg)] = 0;
    flatJpeg[JpegFrameAt(jpeg) + 1] = 0;
    const std::string text = "not a picture at all\n";

    const RefusedCase cases[] = {
        {"text", Bytes(text.begin(), text.end()), PictureError::NotPicture, "is not a "},
        {"empty", {}, PictureError::NotPicture, "is empty, not a picture"},
        {"huge PNG", hugePng, PictureError::BadSize,
         "is 70000 x 70000 pixels; a side may be at most 65536"},
        {"0 x 0 PNG", emptyPng, PictureError::BadSize, "has no pixels (0 x 0)"},
        {"huge BMP", hugeBmp, PictureError::BadSize,
         "is 70000 x 3 pixels; a side may be at most 65536"},
        {"JPEG without rows", flatJpeg, PictureError::BadSize, "has no pixels (24 x 0)"},
        {"PNG header only", Bytes(png.begin(), png.begin() + 20), PictureError::Damaged,
         "is cut short"},
        {"JPEG header only", Bytes(jpeg.begin(), jpeg.begin() + 12), PictureError::Damaged,
         "is cut short"},
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.what);
        const std::string path = Write("picture", refused.bytes);
        for (bool fromFile : {true, false}) {
            PictureReader reader;
            PictureError error = PictureError::None;
            std::string message;
            const bool opened = fromFile
                                    ? OpenPicture(path, reader, error, message)
                                    : OpenPictureBytes(refused.bytes.data(), refused.bytes.size(),
                                                       reader, error, message);
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, refused.error);
            EXPECT_EQ(message.substr(0, refused.message.size()), refused.message);
            EXPECT_EQ(reader.decoder, nullptr);
        }
    }
}

// A picture cut short in its pixel data fails when opened or when its rows
// are read, and no rows follow the failure.
TEST_F(PictureFiles, RefusesPicturesCutShort) {
    for (const char* file :
         {"rgb8.png", "interlaced.png", "baseline.jpg", "progressive.jpg", "bmp24.bmp"}) {
        SCOPED_TRACE(file);
        Bytes bytes = ReadBytes(PicturePath(file));
        bytes.resize(bytes.size() * 2 / 3);
        PictureReader reader;
        PictureError error = PictureError::None;
        std::string message;
        if (!OpenPicture(Write("cut", bytes), reader, error, message)) {
            EXPECT_EQ(error, PictureError::Damaged);
        } else {
            Pixels pixels;
            EXPECT_FALSE(ReadAll(reader, 4, pixels, message));
            const int32_t row = reader.nextRow;
            uint32_t one[24];
            std::string again;
            EXPECT_FALSE(ReadPictureRows(reader, 1, one, again));
            EXPECT_EQ(again, message);
            EXPECT_EQ(reader.nextRow, row);
        }
        EXPECT_TRUE(message == "is cut short" || message.rfind("is damaged (", 0) == 0) << message;
    }
}

// What is no regular file is refused without being opened for reading: a
// folder, a missing file and (on POSIX) a FIFO, whose open would wait.
TEST_F(PictureFiles, RefusesWhatIsNoFile) {
    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {{folder_.string(), "is a folder, not a picture"},
                               {(folder_ / "missing.png").string(), "does not exist"}};
#ifndef _WIN32
    const std::string fifo = (folder_ / "fifo.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "is not a regular file"});
#endif
    for (const Case& refused : cases) {
        PictureReader reader;
        PictureError error = PictureError::None;
        std::string message;
        EXPECT_FALSE(OpenPicture(refused.path, reader, error, message));
        EXPECT_EQ(error, PictureError::CannotOpen);
        EXPECT_EQ(message, refused.message) << refused.path;
    }
}

#ifndef _WIN32
// A progressive JPEG keeps its coefficients until the last scan, paged to the
// temporary file beyond the reader's memory: one that claims 65488 x 65488
// pixels (24 GiB of coefficients) but holds a few bytes of data fails at its
// first row, as damaged, without going on through made-up scans. (WIC's JPEG
// decoders hold the picture as they please.)
TEST(PictureReader, FailsHugeProgressiveJpegWithoutDataAtOnce) {
    Bytes jpeg = ReadBytes(PicturePath("progressive.jpg"));
    const uint8_t marker[] = {0xFF, 0xC2}; // SOF2: its height and width follow at 5
    const auto frame = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(frame, jpeg.end());
    std::fill_n(frame + 5, 4, uint8_t{0xFF});
    frame[6] = frame[8] = 0xD0;
    PictureReader reader;
    PictureError error = PictureError::None;
    std::string message;
    ASSERT_TRUE(OpenPictureBytes(jpeg.data(), jpeg.size(), reader, error, message)) << message;
    EXPECT_EQ(reader.width, 65488);
    Pixels row(65488);
    EXPECT_FALSE(ReadPictureRows(reader, 1, row.data(), message));
    EXPECT_TRUE(message == "is cut short" || message.rfind("is damaged (", 0) == 0) << message;
}
#endif

// Rows are handed out only within the picture.
TEST(PictureReader, RefusesRowsBeyondThePicture) {
    PictureReader reader;
    PictureError error = PictureError::None;
    std::string message;
    ASSERT_TRUE(OpenPicture(PicturePath("bmp8.bmp"), reader, error, message));
    EXPECT_EQ(reader.width, 24);
    EXPECT_EQ(reader.height, 16);
    Pixels pixels(24 * 17);
    EXPECT_FALSE(ReadPictureRows(reader, 17, pixels.data(), message));
    EXPECT_FALSE(ReadPictureRows(reader, 0, pixels.data(), message));
    EXPECT_EQ(reader.nextRow, 0);
    EXPECT_TRUE(ReadPictureRows(reader, 16, pixels.data(), message));
    EXPECT_FALSE(ReadPictureRows(reader, 1, pixels.data(), message));
    EXPECT_EQ(reader.nextRow, 16);
}

} // namespace
