// Fixtures for the texture tests: tile images with a chosen DDS header and
// chosen blocks, ImageMagick's golden files from testdata/, and a reference
// area average computed the slow way from a whole decoded picture, and a
// scratch folder of each test's own for the picture files it writes.
#pragma once

#include "texture/dxt1.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace texture_test {

// ImageMagick as an independent judge, natively where it is installed: the
// Windows build, run under Wine, has none to call.
inline bool HaveImageMagick() {
#ifdef _WIN32
    return false;
#else
    return std::system("command -v convert > /dev/null 2>&1") == 0;
#endif
}

using Bytes = std::vector<uint8_t>;

inline void PutUint32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct HeaderFields {
    uint32_t magic = DDS_MAGIC;
    uint32_t size = DDS_HEADER_SIZE;
    uint32_t width = 256;
    uint32_t height = 256;
    uint32_t fourCC = FOURCC_DXT1;
    uint32_t mipMapCount = 1;
};

// A tile image with that header whose every block is block (8 bytes).
inline Bytes MakeTileImage(const HeaderFields& fields, const Bytes& block) {
    Bytes image(TILE_IMAGE_BYTES, 0);
    PutUint32(image, 0, fields.magic);
    PutUint32(image, 4, fields.size);
    PutUint32(image, 12, fields.height);
    PutUint32(image, 16, fields.width);
    PutUint32(image, 28, fields.mipMapCount);
    PutUint32(image, 84, fields.fourCC);
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        std::copy(block.begin(), block.end(), image.begin() + TILE_HEADER_BYTES + n * 8);
    }
    return image;
}

// The 8 bytes of a block: colours and the 16 indices, pixel 0 first.
inline Bytes MakeBlock(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
    uint32_t bits = 0;
    for (int p = 0; p < 16; ++p) {
        bits |= static_cast<uint32_t>(indices[p]) << (2 * p);
    }
    return {static_cast<uint8_t>(c0),         static_cast<uint8_t>(c0 >> 8),
            static_cast<uint8_t>(c1),         static_cast<uint8_t>(c1 >> 8),
            static_cast<uint8_t>(bits),       static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef VELMORA_SOURCE_DIR
inline std::string TestDataPath(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/" + name;
}
#endif

inline int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// A picture in doubles, colours premultiplied by alpha (0..1), for references.
struct Premultiplied {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

// The decoded picture in doubles; along an axis marked coarse every pixel
// holds the mean of the four pixels of its block along that axis, as the
// thumbnail takes an axis whose target has no more pixels than the picture
// has blocks.
inline std::vector<Premultiplied> ReferencePicture(const std::vector<uint32_t>& picture,
                                                   PictureSize size, bool coarseX, bool coarseY) {
    std::vector<Premultiplied> out(picture.size());
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            const int32_t x0 = coarseX ? x / 4 * 4 : x;
            const int32_t y0 = coarseY ? y / 4 * 4 : y;
            const int32_t nx = coarseX ? 4 : 1;
            const int32_t ny = coarseY ? 4 : 1;
            Premultiplied& p = out[static_cast<size_t>(y) * size.width + x];
            for (int32_t v = y0; v < y0 + ny; ++v) {
                for (int32_t u = x0; u < x0 + nx; ++u) {
                    const uint32_t pixel = picture[static_cast<size_t>(v) * size.width + u];
                    const double alpha = Channel(pixel, 24) / 255.0 / (nx * ny);
                    p.r += alpha * Channel(pixel, 16);
                    p.g += alpha * Channel(pixel, 8);
                    p.b += alpha * Channel(pixel, 0);
                    p.a += alpha;
                }
            }
        }
    }
    return out;
}

// The exact alpha-weighted area average of the picture over target pixel
// (tx, ty) of a width x height rectangle, as 0xAARRGGBB.
inline uint32_t ReferenceAverage(const std::vector<Premultiplied>& picture, PictureSize size,
                                 int32_t width, int32_t height, int32_t tx, int32_t ty) {
    const double x0 = static_cast<double>(tx) * size.width / width;
    const double x1 = static_cast<double>(tx + 1) * size.width / width;
    const double y0 = static_cast<double>(ty) * size.height / height;
    const double y1 = static_cast<double>(ty + 1) * size.height / height;
    Premultiplied sum;
    for (int32_t y = static_cast<int32_t>(y0); y < size.height && y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int32_t x = static_cast<int32_t>(x0); x < size.width && x < x1; ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            const Premultiplied& p = picture[static_cast<size_t>(y) * size.width + x];
            sum.r += w * p.r;
            sum.g += w * p.g;
            sum.b += w * p.b;
            sum.a += w * p.a;
        }
    }
    if (sum.a <= 0) {
        return 0;
    }
    const double area = (x1 - x0) * (y1 - y0);
    return static_cast<uint32_t>(std::lround(255 * sum.a / area)) << 24 |
           static_cast<uint32_t>(std::lround(sum.r / sum.a)) << 16 |
           static_cast<uint32_t>(std::lround(sum.g / sum.a)) << 8 |
           static_cast<uint32_t>(std::lround(sum.b / sum.a));
}

// A scratch folder of the test's own, "velmora-<suite>-<test>" in the
// temp folder, made empty before the test and removed after it.
class PictureFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string("velmora-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes bytes to name in the folder; returns its path.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = (folder_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

} // namespace texture_test
