// Test helpers: builds BMP files byte by byte (so that tests can damage any
// field) and keeps them in a temporary folder that removes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Colour as 0x00RRGGBB.
using PixelFunction = std::function<uint32_t(int32_t x, int32_t y)>;

struct BmpLayout {
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t headerSize = 40;  // biSize; bytes beyond 40 are written as zeros
    uint32_t coloursUsed = 0;  // biClrUsed
    int32_t tableEntries = -1; // colour table entries written; -1: 256 at 8 bits, else 0
};

// Colour of palette entry i in the 8-bit files made here.
inline uint32_t TestPaletteColour(int32_t i) {
    return (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(255 - i) << 8) |
           static_cast<uint32_t>((i * 7) & 0xFF);
}

inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Offsets within the whole file of the fields tests damage.
constexpr size_t AT_OFF_BITS = 10;
constexpr size_t AT_BI_SIZE = 14;
constexpr size_t AT_WIDTH = 18;
constexpr size_t AT_HEIGHT = 22;
constexpr size_t AT_PLANES = 26;
constexpr size_t AT_BIT_COUNT = 28;
constexpr size_t AT_COMPRESSION = 30;
constexpr size_t AT_CLR_USED = 46;

// A bottom-up uncompressed BMP. y counts from the picture's top; at 8 bits the
// pixel function returns the palette index, at 24 bits the colour.
inline std::vector<uint8_t> EncodeBmp(const BmpLayout& layout, const PixelFunction& pixel) {
    const int32_t entries =
        layout.tableEntries >= 0 ? layout.tableEntries : (layout.bitCount == 8 ? 256 : 0);
    const size_t offBits = 14 + layout.headerSize + 4 * static_cast<size_t>(entries);
    const size_t rowBytes = (static_cast<size_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
    std::vector<uint8_t> bytes(offBits + rowBytes * layout.height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    PutU32(bytes, AT_OFF_BITS, static_cast<uint32_t>(offBits));
    PutU32(bytes, AT_BI_SIZE, layout.headerSize);
    PutU32(bytes, AT_WIDTH, static_cast<uint32_t>(layout.width));
    PutU32(bytes, AT_HEIGHT, static_cast<uint32_t>(layout.height));
    PutU16(bytes, AT_PLANES, 1);
    PutU16(bytes, AT_BIT_COUNT, layout.bitCount);
    PutU32(bytes, AT_CLR_USED, layout.coloursUsed);
    for (int32_t i = 0; i < entries; ++i) {
        PutU32(bytes, 14 + layout.headerSize + 4 * static_cast<size_t>(i), TestPaletteColour(i));
    }
    for (int32_t y = 0; y < layout.height; ++y) {
        uint8_t* row = bytes.data() + offBits + rowBytes * (layout.height - 1 - y);
        for (int32_t x = 0; x < layout.width; ++x) {
            const uint32_t value = pixel(x, y);
            if (layout.bitCount == 8) {
                row[x] = static_cast<uint8_t>(value);
            } else {
                row[3 * x] = static_cast<uint8_t>(value);           // blue
                row[3 * x + 1] = static_cast<uint8_t>(value >> 8);  // green
                row[3 * x + 2] = static_cast<uint8_t>(value >> 16); // red
            }
        }
    }
    return bytes;
}

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        do {
            path_ = base / ("velmora-map-" + std::to_string(seed()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

  private:
    std::filesystem::path path_;
};
