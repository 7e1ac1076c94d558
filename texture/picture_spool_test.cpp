// The pictures that go through the reader's temporary file: interlaced PNGs,
// progressive JPEGs and JPEGs turned by their Exif orientation.
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "map/heap_meter_test_util.h"
#include "texture/picture_orientation.h"
#include "texture/picture_reader.h"

#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

std::string PairPath(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/pictures/pairs/" + name;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture read whole, band rows at a time.
struct Read {
    bool opened = false;
    bool complete = false;
    int32_t width = 0;
    int32_t height = 0;
    Pixels pixels;
    std::string message;
};

Read ReadPicture(PictureReader& reader, int32_t band) {
    Read read;
    read.opened = true;
    read.width = reader.width;
    read.height = reader.height;
    read.pixels.assign(static_cast<size_t>(reader.width) * reader.height, 0);
    while (reader.nextRow < reader.height) {
        const int32_t count = std::min(band, reader.height - reader.nextRow);
        uint32_t* out = read.pixels.data() + static_cast<size_t>(reader.nextRow) * reader.width;
        if (!ReadPictureRows(reader, count, out, read.message)) {
            return read;
        }
    }
    read.complete = true;
    return read;
}

Read ReadFile(const std::string& path, int32_t band = 5, const PictureOptions& options = {}) {
    PictureReader reader;
    PictureError error = PictureError::None;
    Read read;
    if (!OpenPicture(path, reader, error, read.message, options)) {
        return read;
    }
    return ReadPicture(reader, band);
}

Read ReadMemory(const Bytes& bytes, int32_t band = 5, const PictureOptions& options = {}) {
    PictureReader reader;
    PictureError error = PictureError::None;
    Read read;
    if (!OpenPictureBytes(bytes.data(), bytes.size(), reader, error, read.message, options)) {
        return read;
    }
    return ReadPicture(reader, band);
}

// A scratch folder of the test's own, removed at the end; the temporary
// files go into it.
class PictureSpoolFiles : public texture_test::PictureFolderTest {
  protected:
    void SetUp() override {
        PictureFolderTest::SetUp();
        options_.temporaryPrefix = (folder_ / "out").string();
    }
    // A JPEG stored turned, orientation 6, in the folder: it goes through the
    // temporary file on every platform.
    std::string TurnedJpeg() const;

    // The pictures that go through the temporary file: natively an interlaced
    // PNG and a progressive JPEG too, which WIC decodes as it pleases.
    std::vector<std::string> SpooledPictures() const {
#ifdef _WIN32
        return {TurnedJpeg()};
#else
        return {TurnedJpeg(), PairPath("rgb8-i.png"), PairPath("big-p.jpg")};
#endif
    }

    // The temporary files in the folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("out", 0) == 0) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    PictureOptions options_;
};

// Every interlaced PNG gives exactly the rows of the same picture not
// interlaced, and every progressive JPEG those of its baseline twin, in
// bands of any size, with the coefficients all in memory or nearly all in
// the temporary file; the file is gone once the reader is.
TEST_F(PictureSpoolFiles, ReadsAsThePlainTwin) {
    struct Pair {
        const char* plain;
        const char* stored;
    };
    const Pair pairs[] = {
        {"grey8.png", "grey8-i.png"},         {"greyalpha8.png", "greyalpha8-i.png"},
        {"rgb8.png", "rgb8-i.png"},           {"rgba8.png", "rgba8-i.png"},
        {"palette.png", "palette-i.png"},     {"palette4.png", "palette4-i.png"},
        {"palette2.png", "palette2-i.png"},   {"palette1.png", "palette1-i.png"},
        {"grey16.png", "grey16-i.png"},       {"greyalpha16.png", "greyalpha16-i.png"},
        {"rgb16.png", "rgb16-i.png"},         {"rgba16.png", "rgba16-i.png"},
        {"tiny1x1.png", "tiny1x1-i.png"},     {"tiny3x5.png", "tiny3x5-i.png"},
        {"tiny9x2.png", "tiny9x2-i.png"},     {"colour.jpg", "colour-p.jpg"},
        {"colour444.jpg", "colour444-p.jpg"}, {"grey.jpg", "grey-p.jpg"},
        {"cmyk.jpg", "cmyk-p.jpg"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.stored);
        const Read plain = ReadFile(PairPath(pair.plain), 100);
        ASSERT_TRUE(plain.complete) << plain.message;
        for (const int64_t memory : {PICTURE_MEMORY_BYTES, int64_t{1}}) {
            PictureOptions options = options_;
            options.memoryBytes = memory;
            for (const int32_t band : {1, 4, 7, 100}) {
                const Read stored = ReadFile(PairPath(pair.stored), band, options);
                EXPECT_TRUE(stored.complete) << stored.message;
                EXPECT_EQ(stored.width, plain.width);
                EXPECT_EQ(stored.pixels, plain.pixels) << band << " rows a band, " << memory;
            }
            const Read fromMemory = ReadMemory(ReadBytes(PairPath(pair.stored)), 3, options);
            EXPECT_EQ(fromMemory.pixels, plain.pixels);
        }
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

// The temporary file is there while the rows are read, under the name the
// caller gave, and gone when the reader is freed.
TEST_F(PictureSpoolFiles, KeepsTheTemporaryFileOnlyWhileReading) {
    for (const std::string& path : SpooledPictures()) {
        SCOPED_TRACE(path);
        PictureOptions options = options_;
        options.memoryBytes = 1;
        {
            PictureReader reader;
            PictureError error = PictureError::None;
            std::string message;
            ASSERT_TRUE(OpenPicture(path, reader, error, message, options));
            EXPECT_EQ(Names(), std::vector<std::string>{}); // nothing before the rows
            Pixels row(static_cast<size_t>(reader.width));
            ASSERT_TRUE(ReadPictureRows(reader, 1, row.data(), message)) << message;
            EXPECT_EQ(Names(), std::vector<std::string>{"out.picture.tmp"});
        }
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

// A failing write (a full disk) fails the read with the file's name and the
// cause, leaves no file, and no rows follow; a place where no file can be
// made is named too.
TEST_F(PictureSpoolFiles, FailsClearlyWhenTheFileCannotBeWritten) {
    const auto full = [](std::FILE*, const void*, size_t) {
        RecordFileError(FileErrorKind::DiskFull);
        return false;
    };
    const std::string spool = options_.temporaryPrefix + ".picture.tmp";
    struct Case {
        std::string picture;
        std::string prefix;
        bool (*write)(std::FILE*, const void*, size_t);
        std::string message;
    };
    const std::string missing = (folder_ / "missing" / "out").string();
    std::vector<Case> cases;
    for (const std::string& picture : SpooledPictures()) {
        cases.push_back({picture, options_.temporaryPrefix, full,
                         "cannot write the temporary file " + spool + ": the disk is full"});
    }
    cases.push_back({TurnedJpeg(), missing, nullptr,
                     "cannot create the temporary file " + missing + ".picture.tmp: "});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.picture + " " + test.prefix);
        PictureOptions options = options_;
        options.temporaryPrefix = test.prefix;
        options.write = test.write;
        options.memoryBytes = 1;
        PictureReader reader;
        PictureError error = PictureError::None;
        std::string message;
        ASSERT_TRUE(OpenPicture(test.picture, reader, error, message, options));
        Pixels pixels(static_cast<size_t>(reader.width) * reader.height);
        EXPECT_FALSE(ReadPictureRows(reader, reader.height, pixels.data(), message));
        EXPECT_EQ(message.substr(0, test.message.size()), test.message);
        EXPECT_GT(message.size(), test.message.size() - 1);
        EXPECT_EQ(Names(), std::vector<std::string>{});
        std::string again;
        EXPECT_FALSE(ReadPictureRows(reader, 1, pixels.data(), again));
        EXPECT_EQ(again, message);
    }
}

#ifndef _WIN32
// Read whole, the 2048 x 2048 interlaced PNG takes 16 MiB and the
// progressive JPEG's coefficients 24 MiB; the reader keeps both within the
// budget it is given and a band.
TEST_F(PictureSpoolFiles, KeepsWithinItsMemory) {
    for (const char* name : {"big-i.png", "big-p.jpg"}) {
        SCOPED_TRACE(name);
        PictureOptions options = options_;
        options.memoryBytes = int64_t{1} << 20;
        Read read;
        const size_t peak = PeakHeapBytes([&] { read = ReadFile(PairPath(name), 16, options); });
        ASSERT_TRUE(read.complete) << read.message;
        const size_t picture = size_t{2048} * 2048 * 4;
        EXPECT_LT(peak, picture + (size_t{3} << 20)); // the rows read, and the budget
        // The rows are the picture's: a gradient top to bottom.
        EXPECT_NE(read.pixels.front(), read.pixels.back());
        EXPECT_EQ(read.pixels[0], read.pixels[2047]);
        // The same with no memory to speak of: the rows alone, in bands.
        const size_t banded = PeakHeapBytes([&] {
            PictureReader reader;
            PictureError error = PictureError::None;
            std::string message;
            ASSERT_TRUE(OpenPicture(PairPath(name), reader, error, message, options));
            Pixels band(size_t{2048} * 16);
            while (reader.nextRow < reader.height) {
                ASSERT_TRUE(ReadPictureRows(reader, 16, band.data(), message)) << message;
            }
        });
        EXPECT_LT(banded, size_t{4} << 20) << "bytes held at once";
    }
}

#endif

// --- Exif orientation ---

void PutTiff16(Bytes& bytes, bool big, uint32_t value) {
    const uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
    bytes.push_back(big ? high : low);
    bytes.push_back(big ? low : high);
}

void PutTiff32(Bytes& bytes, bool big, uint32_t value) {
    PutTiff16(bytes, big, big ? value >> 16 : value & 0xFFFF);
    PutTiff16(bytes, big, big ? value & 0xFFFF : value >> 16);
}

// An Exif payload whose IFD0 holds a Make entry and then the orientation
// (tag 0x0112, SHORT, one value).
Bytes ExifPayload(int orientation, bool big) {
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.push_back(big ? 'M' : 'I');
    payload.push_back(big ? 'M' : 'I');
    PutTiff16(payload, big, 42);
    PutTiff32(payload, big, 8); // IFD0 right after the header
    PutTiff16(payload, big, 2);
    PutTiff16(payload, big, 0x010F); // Make, ASCII, 4 bytes in place
    PutTiff16(payload, big, 2);
    PutTiff32(payload, big, 4);
    payload.insert(payload.end(), {'V', 'e', 'l', 0});
    PutTiff16(payload, big, 0x0112);
    PutTiff16(payload, big, 3);
    PutTiff32(payload, big, 1);
    PutTiff16(payload, big, static_cast<uint32_t>(orientation));
    PutTiff16(payload, big, 0);
    PutTiff32(payload, big, 0); // no next IFD
    return payload;
}

// The JPEG with an APP1 segment of payload right after its SOI.
Bytes WithApp1(Bytes jpeg, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    Bytes segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// ImageMagick's decoding of colour444.jpg, turned by ImageMagick as its
// -auto-orient turns it (make_pairs.sh).
Pixels Turned(int orientation) {
    const Bytes bytes = ReadBytes(PairPath("turned-" + std::to_string(orientation) + ".rgba"));
    Pixels pixels(bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return pixels;
}

int LargestDifference(const Pixels& a, const Pixels& b) {
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            largest = std::max(largest, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b[i] >> shift) & 0xFF)));
        }
    }
    return largest;
}

// Each of the eight orientations, in either byte order, baseline and
// progressive, from a file and from memory, gives the picture as ImageMagick
// turns it: the size as shown, and every pixel in its place.
TEST_F(PictureSpoolFiles, TurnsJpegsAsTheirExifSays) {
    const Bytes baseline = ReadBytes(PairPath("colour444.jpg"));
    const Bytes progressive = ReadBytes(PairPath("colour444-p.jpg"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Pixels expected = Turned(orientation);
        const bool sideways = orientation >= 5;
        for (const Bytes* jpeg : {&baseline, &progressive}) {
            const Bytes turned = WithApp1(*jpeg, ExifPayload(orientation, orientation % 2 == 0));
            const std::string path = (folder_ / "turned.jpg").string();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(turned.data()),
                       static_cast<std::streamsize>(turned.size()));
            PictureOptions options = options_;
            options.memoryBytes = 600; // a few rows at a time into the temporary file
            for (const Read& read : {ReadFile(path, 3, options), ReadMemory(turned, 64)}) {
                ASSERT_TRUE(read.complete) << read.message;
                EXPECT_EQ(read.width, sideways ? 23 : 37);
                EXPECT_EQ(read.height, sideways ? 37 : 23);
                EXPECT_LE(LargestDifference(read.pixels, expected), 1);
            }
            std::filesystem::remove(path);
        }
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Exif is outside data: a segment cut short, offsets and counts beyond it,
// an IFD that points back at itself, odd types and values all leave the
// picture as stored, neither refused nor read wrongly; an XMP segment before
// the Exif one is passed over.
TEST(PictureOrientation, TakesMalformedExifAsUpright) {
    const Bytes jpeg = ReadBytes(PairPath("colour444.jpg"));
    const Read upright = ReadMemory(jpeg);
    ASSERT_TRUE(upright.complete);
    const Bytes good = ExifPayload(6, false);
    const auto changed = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes payload = good;
        std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<ptrdiff_t>(at));
        return payload;
    };
    const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.'};
    struct Case {
        const char* what;
        Bytes payload;
        int orientation;
    };
    // The payload: "Exif\0\0" (6), TIFF header (8), IFD0 count at 14, the
    // orientation entry at 28: tag, type at 30, count at 32, value at 36.
    const Case cases[] = {
        {"good", good, 6},
        {"empty", {}, 1},
        {"only the mark", Bytes(good.begin(), good.begin() + 6), 1},
        {"cut in the header", Bytes(good.begin(), good.begin() + 11), 1},
        {"cut in the entry", Bytes(good.begin(), good.begin() + 37), 1},
        {"no byte order", changed(6, {'X', 'Y'}), 1},
        {"not 42", changed(8, {43, 0}), 1},
        {"IFD past the end", changed(10, {0xF0, 0xFF, 0xFF, 0xFF}), 1},
        {"IFD at the very end", changed(10, {static_cast<uint8_t>(good.size() - 6), 0, 0, 0}), 1},
        {"count past the end", changed(14, {0xFF, 0xFF}), 6},
        {"count of none", changed(14, {0, 0}), 1},
        {"IFD pointing at itself", changed(10, {0, 0, 0, 0}), 1},
        {"ASCII type", changed(30, {2, 0}), 1},
        {"no values", changed(32, {0, 0, 0, 0}), 1},
        {"value 0", changed(36, {0, 0}), 1},
        {"value 9", changed(36, {9, 0}), 1},
        {"value 0x0106", changed(36, {6, 1}), 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(ExifOrientation(test.payload.data(), test.payload.size()), test.orientation);
        const Read read = ReadMemory(WithApp1(jpeg, test.payload));
        ASSERT_TRUE(read.complete) << read.message;
        EXPECT_EQ(read.width, test.orientation == 6 ? 23 : 37);
        if (test.orientation == 1) {
            EXPECT_EQ(read.pixels, upright.pixels);
        }
    }
    // Only the first Exif segment counts, whatever APP1 comes before it.
    const Read afterXmp =
        ReadMemory(WithApp1(WithApp1(WithApp1(jpeg, ExifPayload(3, true)), good), xmp));
    EXPECT_EQ(afterXmp.width, 23);
}

// A stop request ends the decoding into the temporary file, which goes.
TEST_F(PictureSpoolFiles, StopsWhenAsked) {
    for (const std::string& path : SpooledPictures()) {
        SCOPED_TRACE(path);
        PictureOptions options = options_;
        options.memoryBytes = 4096;
        PictureReader reader;
        PictureError error = PictureError::None;
        std::string message;
        ASSERT_TRUE(OpenPicture(path, reader, error, message, options));
        Pixels row(static_cast<size_t>(reader.width));
        RequestStop();
        EXPECT_FALSE(ReadPictureRows(reader, 1, row.data(), message));
        ClearStopRequest();
        EXPECT_EQ(message, "was not read to the end: stopped");
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

std::string PictureSpoolFiles::TurnedJpeg() const {
    const Bytes turned = WithApp1(ReadBytes(PairPath("colour444.jpg")), ExifPayload(6, false));
    const std::string path = (folder_ / "turned6.jpg").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(turned.data()),
               static_cast<std::streamsize>(turned.size()));
    return path;
}

} // namespace
