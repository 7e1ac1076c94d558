// The BMP map reader on hostile bytes: decoded from memory and read from a
// file, which share their checks through one source, so both must come to the
// same answer (success, error and pixels) for every input. A picture taken
// is also scaled here the slow, plain way: every map pixel must be exactly
// its rounded area-weighted mean.
#include "fileio/little_endian.h"
#include "fuzz/fuzz_support.h"
#include "grid/tile_grid.h"
#include "map/bmp_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The map of a file that the reader took, from the header fields as they
// stand: picture row y (from the top) covers [y * MAP_HEIGHT, (y + 1) *
// MAP_HEIGHT) and map row ty [ty * height, (ty + 1) * height), and likewise
// across, so every overlap is a whole number and a map pixel's weights add
// up to width * height.
MapPixels ReferenceMap(const uint8_t* data) {
    const int64_t offBits = ReadLittleUint32(data + 10);
    const int64_t headerSize = ReadLittleUint32(data + 14);
    const int64_t width = static_cast<int32_t>(ReadLittleUint32(data + 18));
    const int64_t height = static_cast<int32_t>(ReadLittleUint32(data + 22));
    const int64_t bitCount = ReadLittleUint16(data + 28);
    const int64_t coloursUsed = ReadLittleUint32(data + 46);
    const int64_t colours = bitCount == 8 ? (coloursUsed != 0 ? coloursUsed : 256) : 0;
    std::array<uint32_t, 256> palette{}; // entries past the table are black
    for (int64_t i = 0; i < colours; ++i) {
        palette[static_cast<size_t>(i)] = ReadLittleUint32(data + 14 + headerSize + 4 * i);
    }
    const int64_t rowBytes = BmpRowBytes(width, bitCount);
    // Component c (blue, green, red) of picture pixel (x, y), y from the top.
    const auto component = [&](int64_t x, int64_t y, int c) -> int64_t {
        const uint8_t* row = data + offBits + (height - 1 - y) * rowBytes;
        if (bitCount == 24) {
            return row[3 * x + c];
        }
        return (palette[row[x]] >> (8 * c)) & 0xFF;
    };

    MapPixels map(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT);
    const int64_t area = width * height;
    std::vector<int64_t> rowSums(static_cast<size_t>(3 * width));
    for (int64_t ty = 0; ty < MAP_HEIGHT; ++ty) {
        std::fill(rowSums.begin(), rowSums.end(), 0);
        const int64_t top = ty * height;
        const int64_t bottom = top + height;
        for (int64_t y = top / MAP_HEIGHT; y * MAP_HEIGHT < bottom; ++y) {
            const int64_t weight =
                std::min((y + 1) * MAP_HEIGHT, bottom) - std::max(y * MAP_HEIGHT, top);
            for (int64_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    rowSums[static_cast<size_t>(3 * x + c)] += weight * component(x, y, c);
                }
            }
        }
        for (int64_t tx = 0; tx < MAP_WIDTH; ++tx) {
            const int64_t left = tx * width;
            const int64_t right = left + width;
            int64_t sum[3] = {0, 0, 0};
            for (int64_t x = left / MAP_WIDTH; x * MAP_WIDTH < right; ++x) {
                const int64_t weight =
                    std::min((x + 1) * MAP_WIDTH, right) - std::max(x * MAP_WIDTH, left);
                for (int c = 0; c < 3; ++c) {
                    sum[c] += weight * rowSums[static_cast<size_t>(3 * x + c)];
                }
            }
            uint32_t colour = 0;
            for (int c = 0; c < 3; ++c) {
                colour |= static_cast<uint32_t>((sum[c] + area / 2) / area) << (8 * c);
            }
            map[static_cast<size_t>(ty * MAP_WIDTH + tx)] = colour;
        }
    }
    return map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Untouched on failure: a marker shows whether a refusal left the map alone.
    const MapPixels untouched = {0x123456};

    MapPixels fromMemory = untouched;
    BmpError memoryError = BmpError::None;
    const bool decoded = DecodeBmpMap(data, size, fromMemory, memoryError);

    MapPixels fromFile = untouched;
    BmpError fileError = BmpError::None;
    const bool read =
        ReadBmpMap(fuzz::WriteScratchFile("map.bmp", data, size), fromFile, fileError);

    fuzz::Check(decoded == (memoryError == BmpError::None), "decode: result matches error");
    fuzz::Check(read == (fileError == BmpError::None), "read: result matches error");
    fuzz::Check(decoded == read, "decode and read agree on success");
    fuzz::Check(memoryError == fileError, "decode and read give the same error");
    fuzz::Check(memoryError != BmpError::CannotOpen, "bytes in memory can always be opened");
    if (!decoded) {
        fuzz::Check(fromMemory == untouched && fromFile == untouched,
                    "a refused file leaves the map as it was");
        return 0;
    }
    fuzz::Check(fromMemory.size() == static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT,
                "a decoded map is MAP_WIDTH x MAP_HEIGHT");
    fuzz::Check(fromMemory == fromFile, "decode and read give the same pixels");
    fuzz::Check(fromMemory == ReferenceMap(data), "every map pixel is its area-weighted mean");
    return 0;
}
