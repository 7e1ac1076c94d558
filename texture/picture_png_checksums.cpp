// The checksums of a PNG's critical chunks, walked chunk by chunk: for the
// system's decoders, which stop reading once they have the rows and so let a
// wrong checksum of the last image data pass, where libspng is asked to check
// every one (picture_png.cpp).
#include "texture/picture_reader_internal.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int64_t SIGNATURE_BYTES = 8;
constexpr size_t PIECE_BYTES = size_t{1} << 16;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = MakeCrcTable();

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint32_t Big32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The CRC of the chunk at `at` (its type and data, length bytes of it) is
// the one stored after it; false when it is not, or the input ends first.
bool ChunkCrcMatches(const PictureInput& input, int64_t at, int64_t length, bool& cut) {
    std::vector<uint8_t> piece(PIECE_BYTES);
    uint32_t crc = 0xFFFFFFFFu;
    for (int64_t done = 0; done < 4 + length;) {
        const size_t count = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(PIECE_BYTES), 4 + length - done));
        if (!ReadPictureInput(input, at + 4 + done, piece.data(), count)) {
            cut = true;
            return false;
        }
        crc = UpdateCrc(crc, piece.data(), count);
        done += static_cast<int64_t>(count);
    }
    uint8_t stored[4];
    if (!ReadPictureInput(input, at + 8 + length, stored, sizeof stored)) {
        cut = true;
        return false;
    }
    return Big32(stored) == ~crc;
}

} // namespace

bool CheckPngChecksums(const PictureInput& input, std::string& message) {
    for (int64_t at = SIGNATURE_BYTES;;) {
        uint8_t head[8]; // length, type
        if (!ReadPictureInput(input, at, head, sizeof head)) {
            if (at == input.size) {
                return true; // whole chunks without IEND: read, as natively
            }
            message = CUT_SHORT_MESSAGE;
            return false;
        }
        const int64_t length = Big32(head);
        const bool critical = (head[4] & 0x20) == 0;
        bool cut = false;
        if (critical && !ChunkCrcMatches(input, at, length, cut)) {
            message = cut ? CUT_SHORT_MESSAGE : DamagedMessage("invalid chunk checksum");
            return false;
        }
        if (head[4] == 'I' && head[5] == 'E' && head[6] == 'N' && head[7] == 'D') {
            return true;
        }
        at += 12 + length;
    }
}
