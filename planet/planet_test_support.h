// Shared by the planet tests: pictures made in memory, and ImageMagick as an
// independent judge of resampling and encoding (natively, where it is installed).
#pragma once

#include "grid/tile_grid.h"
#include "planet/make_tile_set.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace planet_test {

struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> data; // 0xAARRGGBB, top row first

    uint32_t At(int32_t x, int32_t y) const { return data[static_cast<size_t>(y) * width + x]; }
};

inline int32_t Channel(uint32_t pixel, int shift) {
    return static_cast<int32_t>((pixel >> shift) & 0xFF);
}

// Deterministic noise over a smooth gradient: every pixel differs, so a
// sample from the wrong place shows.
inline Pixels NoisePicture(int32_t width, int32_t height, uint32_t seed) {
    Pixels picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    uint32_t random = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            random = random * 1664525u + 1013904223u;
            const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, height - 1));
            const uint32_t b = random >> 24;
            picture.data[static_cast<size_t>(y) * width + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    return picture;
}

// A smooth texture with detail at every scale from 12 to 300 pixels, everywhere:
// each channel a sum of products of sines in x and y with random phases (the
// same for the same seed). Whole cycles fit the width, so a whole-world
// picture continues across its left and right edges.
// (planet_test_support.cpp, built optimised: it is a few million pixels.)
Pixels SineTexture(int32_t width, int32_t height, uint32_t seed);

// The picture's rows as the maker reads them; picture must outlive them.
inline PictureRows RowsOf(const Pixels& picture) {
    PictureRows rows;
    rows.width = picture.width;
    rows.height = picture.height;
    auto next = std::make_shared<int32_t>(0);
    rows.read = [&picture, next](int32_t count, uint32_t* pixels, std::string&) {
        std::copy_n(picture.data.begin() + static_cast<ptrdiff_t>(*next) * picture.width,
                    static_cast<ptrdiff_t>(count) * picture.width, pixels);
        *next += count;
        return true;
    };
    return rows;
}

// Peak signal-to-noise ratio of b against a over the colour channels, in dB.
inline double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            const double d = Channel(a[i], shift) - Channel(b[i], shift);
            squares += d * d;
        }
    }
    const double mean = squares / (3.0 * static_cast<double>(a.size()));
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

#ifndef _WIN32
inline bool HaveImageMagick() {
    return std::system("command -v convert > /dev/null 2>&1") == 0;
}

// Raw RGBA bytes, as ImageMagick's rgba: format holds them.
inline void WriteRgba(const std::string& path, const Pixels& picture) {
    std::ofstream out(path, std::ios::binary);
    for (uint32_t p : picture.data) {
        const char bytes[4] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                               static_cast<char>(p), static_cast<char>(p >> 24)};
        out.write(bytes, 4);
    }
}

inline Pixels ReadRgba(const std::string& path, int32_t width, int32_t height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    Pixels picture{width, height, {}};
    if (bytes.size() != static_cast<size_t>(width) * height * 4) {
        ADD_FAILURE() << path << " holds " << bytes.size() << " bytes";
        return picture;
    }
    for (size_t i = 0; i < bytes.size(); i += 4) {
        picture.data.push_back(uint32_t{bytes[i + 3]} << 24 | uint32_t{bytes[i]} << 16 |
                               uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return picture;
}

// Runs convert with the arguments; false (and a failure) when it fails.
inline bool Convert(const std::string& arguments) {
    const int status = std::system(("convert " + arguments + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << "convert " << arguments;
    return status == 0;
}
#endif

} // namespace planet_test
