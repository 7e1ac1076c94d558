#include "map/bmp_file.h"

#include "fileio/file_io.h"
#include "fileio/little_endian.h"
#include "fileio/read_ahead.h"
#include "grid/tile_grid.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_BMP_SSE2 1
#endif

namespace {

// Offsets of the fields used, within the file header and within the info block.
constexpr size_t BF_OFF_BITS = 10;
constexpr size_t BI_SIZE = 0;
constexpr size_t BI_WIDTH = 4;
constexpr size_t BI_HEIGHT = 8;
constexpr size_t BI_PLANES = 12;
constexpr size_t BI_BIT_COUNT = 14;
constexpr size_t BI_COMPRESSION = 16;
constexpr size_t BI_CLR_USED = 32;
constexpr size_t BI_MASKS = 40; // red, green, blue, alpha
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Whole picture rows inside one map row are summed in 16 bits: at most
// BMP_MAX_SIDE / MAP_HEIGHT of them, each adding up to 255.
static_assert(BMP_MAX_SIDE / MAP_HEIGHT * 255 <= 0xFFFF);
// A column sum holds at most height * 255; so do the column sums of one map
// pixel added up, (width / MAP_WIDTH + 1) of them, in 32 bits. Their weighted
// total, at most width * height * 255, needs 64.
static_assert(BMP_MAX_SIDE * 255 <= 0xFFFFFFFFll);
static_assert((BMP_MAX_SIDE / MAP_WIDTH + 1) * BMP_MAX_SIDE * 255 <= 0xFFFFFFFFll);
// Weights go into 16-bit multiplies: a straddling row's overlap is below MAP_HEIGHT.
static_assert(MAP_HEIGHT < 0x10000);
// Even the widest row fits one chunk.
static_assert(BmpRowBytes(BMP_MAX_SIDE, 24) <= BMP_CHUNK_BYTES);

int32_t ReadI32(const uint8_t* bytes) {
    return static_cast<int32_t>(ReadLittleUint32(bytes));
}

// Where the bytes of a BMP come from: an open file, read through the C
// stream, or a picture already in memory. Only the headers' small reads and
// seeks and the one pass over the pixel rows differ.
struct BmpSource {
    std::FILE* file = nullptr;      // a file, or
    const uint8_t* bytes = nullptr; // the bytes in memory
    int64_t size = 0;
    int64_t position = 0; // in memory

    bool Read(void* out, size_t count) {
        if (file != nullptr) {
            return ReadExact(file, out, count);
        }
        if (static_cast<int64_t>(count) > size - position) {
            return false;
        }
        std::memcpy(out, bytes + position, count);
        position += static_cast<int64_t>(count);
        return true;
    }

    bool Seek(int64_t offset) {
        if (file != nullptr) {
            return SeekTo(file, offset);
        }
        if (offset < 0 || offset > size) {
            return false;
        }
        position = offset;
        return true;
    }

    // Hands totalBytes from the current position to consume in chunks of
    // chunkBytes: a file's read ahead on a second thread, memory's in place.
    bool ReadChunks(size_t chunkBytes, uint64_t totalBytes, const ChunkConsumer& consume) {
        if (file != nullptr) {
            return ReadAhead(file, chunkBytes, totalBytes, consume);
        }
        if (totalBytes > static_cast<uint64_t>(size - position)) {
            return false;
        }
        for (uint64_t done = 0; done < totalBytes;) {
            const size_t count =
                static_cast<size_t>(std::min<uint64_t>(chunkBytes, totalBytes - done));
            if (!consume(bytes + position, count)) {
                return false;
            }
            position += static_cast<int64_t>(count);
            done += count;
        }
        return true;
    }
};

// Reads and checks both headers for the map: 8 or 24 bits, bottom-up.
BmpError ReadHeader(BmpSource& source, BmpHeader& bmp) {
    uint8_t head[BMP_HEAD_BYTES];
    const size_t headSize = static_cast<size_t>(std::min(source.size, BMP_HEAD_BYTES));
    if (source.size < BMP_FILE_HEADER_BYTES || !source.Read(head, headSize)) {
        return BmpError::ShortFileHeader;
    }
    return CheckBmpHead(head, headSize, source.size, BmpKinds{}, bmp);
}

// How one map column takes its colour from picture columns first..last: the
// end columns by their overlap, those between wholly.
struct ColumnSpan {
    int32_t first = 0;
    int32_t last = 0;
    uint32_t firstWeight = 0;
    uint32_t lastWeight = 0; // 0 when last == first
};

// Lengths are measured in units where a picture pixel is MAP_WIDTH long and a
// map pixel width long, so every overlap is a whole number.
std::vector<ColumnSpan> ColumnSpans(int64_t width) {
    std::vector<ColumnSpan> spans(MAP_WIDTH);
    for (int64_t tx = 0; tx < MAP_WIDTH; ++tx) {
        const int64_t begin = tx * width;
        const int64_t end = begin + width;
        ColumnSpan& span = spans[static_cast<size_t>(tx)];
        span.first = static_cast<int32_t>(begin / MAP_WIDTH);
        span.last = static_cast<int32_t>((end - 1) / MAP_WIDTH);
        span.firstWeight =
            static_cast<uint32_t>(std::min<int64_t>((span.first + 1) * MAP_WIDTH, end) - begin);
        span.lastWeight = span.last == span.first
                              ? 0
                              : static_cast<uint32_t>(end - int64_t{span.last} * MAP_WIDTH);
    }
    return spans;
}

#ifdef VELMORA_BMP_SSE2
// The 16-bit sums of each block of 16 columns lie as the 8 even columns, then
// the 8 odd ones: splitting bytes so takes a mask and a shift, cheaper than
// unpacking. CombineSums puts them back in order.
inline void AddBytes(__m128i& even, __m128i& odd, const uint8_t* bytes) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    even = _mm_add_epi16(even, _mm_and_si128(value, _mm_set1_epi16(0xFF)));
    odd = _mm_add_epi16(odd, _mm_srli_epi16(value, 8));
}

// Adds Rows rows to the sums sixteen columns at a time, so the sums are loaded
// and stored once per batch rather than once per row. Returns the columns
// done; the last n % 16 are left, in plain order.
template <int Rows>
size_t AddRowBatch(uint16_t* sums, const uint8_t* rows, size_t stride, size_t n) {
    static_assert(Rows >= 1 && Rows <= 4);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8));
        // Written out: the compiler does not always unroll the loop over rows.
        AddBytes(even, odd, rows + i);
        if constexpr (Rows >= 2) {
            AddBytes(even, odd, rows + stride + i);
        }
        if constexpr (Rows >= 3) {
            AddBytes(even, odd, rows + 2 * stride + i);
        }
        if constexpr (Rows >= 4) {
            AddBytes(even, odd, rows + 3 * stride + i);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), even);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), odd);
    }
    return i;
}
#endif

// Adds count rows of n bytes, stride bytes apart, to the 16-bit sums.
void AddWholeRows(uint16_t* sums, const uint8_t* rows, size_t stride, int64_t count, size_t n) {
    while (count > 0) {
        const int batch = static_cast<int>(std::min<int64_t>(count, 4));
        size_t i = 0;
#ifdef VELMORA_BMP_SSE2
        switch (batch) {
        case 4:
            i = AddRowBatch<4>(sums, rows, stride, n);
            break;
        case 3:
            i = AddRowBatch<3>(sums, rows, stride, n);
            break;
        case 2:
            i = AddRowBatch<2>(sums, rows, stride, n);
            break;
        default:
            i = AddRowBatch<1>(sums, rows, stride, n);
            break;
        }
#endif
        for (; i < n; ++i) {
            uint32_t sum = sums[i];
            for (int r = 0; r < batch; ++r) {
                sum += rows[r * stride + i];
            }
            sums[i] = static_cast<uint16_t>(sum);
        }
        rows += static_cast<size_t>(batch) * stride;
        count -= batch;
    }
}

#ifdef VELMORA_BMP_SSE2
// low, high (4 + 4 32-bit sums) += values * factor, both 8 x 16 bits.
inline void AddProducts(__m128i& low, __m128i& high, __m128i values, __m128i factor) {
    const __m128i productLow = _mm_mullo_epi16(values, factor);
    const __m128i productHigh = _mm_mulhi_epu16(values, factor);
    low = _mm_add_epi32(low, _mm_unpacklo_epi16(productLow, productHigh));
    high = _mm_add_epi32(high, _mm_unpackhi_epi16(productLow, productHigh));
}
#endif

// One pass over the 32-bit column sums, n of them:
//   sums = (Keep ? sums : 0) + MAP_HEIGHT * whole + rowWeight * row,
// whole then emptied; the HasWhole and HasRow parts only when asked for.
// Writing rather than adding (Keep false) spares clearing the sums first.
template <bool Keep, bool HasWhole, bool HasRow>
void CombineSums(uint32_t* sums, uint16_t* whole, const uint8_t* row, uint32_t rowWeight,
                 size_t n) {
    size_t i = 0;
#ifdef VELMORA_BMP_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i wholeFactor = _mm_set1_epi16(static_cast<short>(MAP_HEIGHT));
    const __m128i rowFactor = _mm_set1_epi16(static_cast<short>(rowWeight));
    for (; i + 16 <= n; i += 16) {
        __m128i* out = reinterpret_cast<__m128i*>(sums + i);
        __m128i s0 = Keep ? _mm_loadu_si128(out) : zero;
        __m128i s1 = Keep ? _mm_loadu_si128(out + 1) : zero;
        __m128i s2 = Keep ? _mm_loadu_si128(out + 2) : zero;
        __m128i s3 = Keep ? _mm_loadu_si128(out + 3) : zero;
        if constexpr (HasWhole) {
            __m128i* words = reinterpret_cast<__m128i*>(whole + i);
            const __m128i even = _mm_loadu_si128(words);
            const __m128i odd = _mm_loadu_si128(words + 1);
            AddProducts(s0, s1, _mm_unpacklo_epi16(even, odd), wholeFactor);
            AddProducts(s2, s3, _mm_unpackhi_epi16(even, odd), wholeFactor);
            _mm_storeu_si128(words, zero);
            _mm_storeu_si128(words + 1, zero);
        }
        if constexpr (HasRow) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            AddProducts(s0, s1, _mm_unpacklo_epi8(bytes, zero), rowFactor);
            AddProducts(s2, s3, _mm_unpackhi_epi8(bytes, zero), rowFactor);
        }
        _mm_storeu_si128(out, s0);
        _mm_storeu_si128(out + 1, s1);
        _mm_storeu_si128(out + 2, s2);
        _mm_storeu_si128(out + 3, s3);
    }
#endif
    for (; i < n; ++i) {
        uint32_t sum = Keep ? sums[i] : 0;
        if constexpr (HasWhole) {
            sum += uint32_t{whole[i]} * MAP_HEIGHT;
            whole[i] = 0;
        }
        if constexpr (HasRow) {
            sum += rowWeight * row[i];
        }
        sums[i] = sum;
    }
}

// Per component, the sum of the column sums of count columns (B, G, R each).
void SumColumns(const uint32_t* columns, size_t count, uint64_t sum[3]) {
    const size_t n = 3 * count;
    size_t i = 0;
    uint32_t parts[3] = {0, 0, 0};
#ifdef VELMORA_BMP_SSE2
    // Twelve values, four columns, at a time: lane l of the k-th vector always
    // holds component (4 * k + l) % 3. Every total fits 32 bits (see above).
    __m128i lanes[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (; i + 12 <= n; i += 12) {
        const __m128i* twelve = reinterpret_cast<const __m128i*>(columns + i);
        lanes[0] = _mm_add_epi32(lanes[0], _mm_loadu_si128(twelve));
        lanes[1] = _mm_add_epi32(lanes[1], _mm_loadu_si128(twelve + 1));
        lanes[2] = _mm_add_epi32(lanes[2], _mm_loadu_si128(twelve + 2));
    }
    uint32_t values[12];
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 4 * k), lanes[k]);
    }
    parts[0] += values[0] + values[3] + values[6] + values[9];
    parts[1] += values[1] + values[4] + values[7] + values[10];
    parts[2] += values[2] + values[5] + values[8] + values[11];
#endif
    for (; i < n; i += 3) {
        parts[0] += columns[i];
        parts[1] += columns[i + 1];
        parts[2] += columns[i + 2];
    }
    for (int c = 0; c < 3; ++c) {
        sum[c] = parts[c];
    }
}

// (sum + area / 2) / area: a quotient through the floating-point inverse of
// area, then made exact. sum + area / 2 < 2^41, so it is off by one at most
// (and signed conversions, which are cheaper, will do).
uint32_t RoundedMean(int64_t sum, int64_t area, double inverse) {
    const int64_t x = sum + area / 2;
    int64_t q = static_cast<int64_t>(static_cast<double>(x) * inverse);
    if (q * area > x) {
        --q;
    } else if ((q + 1) * area <= x) {
        ++q;
    }
    return static_cast<uint32_t>(q);
}

// Scales picture rows, fed bottom row first, into the map. Vertically, rows
// wholly inside one map row go into 16-bit sums; a row that straddles two map
// rows (or, enlarging, covers several) counts in each with its overlap as
// weight, in 32-bit sums. When a map row is complete, one pass adds it all up
// per column and the horizontal reduction follows.
struct MapScaler {
    int64_t width = 0;
    int64_t height = 0;
    size_t n = 0;                   // bytes of one BGR row: 3 * width
    std::vector<uint16_t> whole;    // per column and component: sum of whole rows
    std::vector<uint32_t> weighted; // sum of the others times their overlap
    bool weightedDone = true;       // weighted still holds the last map row's sums
    std::vector<ColumnSpan> spans;
    MapPixels* map = nullptr;
    int64_t nextRow = 0;   // next picture row, from the bottom
    int64_t targetRow = 0; // map row being summed, from the bottom

    // The map row and picture row ranges, in units where a picture row is
    // MAP_HEIGHT long and a map row height long.
    int64_t TargetEnd() const { return (targetRow + 1) * height; }

    void AddWeightedRow(const uint8_t* row, uint32_t weight) {
        if (weightedDone) {
            CombineSums<false, false, true>(weighted.data(), nullptr, row, weight, n);
        } else {
            CombineSums<true, false, true>(weighted.data(), nullptr, row, weight, n);
        }
        weightedDone = false;
    }

    // Completes the map row with the whole rows and, when given, a last row
    // that reaches its end with the weight overlap.
    void FinishTargetRow(const uint8_t* lastRow, uint32_t overlap) {
        uint32_t* sums = weighted.data();
        if (lastRow == nullptr && weightedDone) {
            CombineSums<false, true, false>(sums, whole.data(), nullptr, 0, n);
        } else if (lastRow == nullptr) {
            CombineSums<true, true, false>(sums, whole.data(), nullptr, 0, n);
        } else if (weightedDone) {
            CombineSums<false, true, true>(sums, whole.data(), lastRow, overlap, n);
        } else {
            CombineSums<true, true, true>(sums, whole.data(), lastRow, overlap, n);
        }
        const int64_t area = width * height;
        const double inverse = 1.0 / static_cast<double>(area);
        uint32_t* out = map->data() + static_cast<size_t>(MAP_HEIGHT - 1 - targetRow) * MAP_WIDTH;
        for (size_t tx = 0; tx < MAP_WIDTH; ++tx) {
            const ColumnSpan& span = spans[tx];
            const uint32_t* first = sums + 3 * static_cast<size_t>(span.first);
            uint64_t sum[3];
            for (int c = 0; c < 3; ++c) {
                sum[c] = uint64_t{span.firstWeight} * first[c];
            }
            if (span.last != span.first) {
                uint64_t middle[3];
                SumColumns(first + 3, static_cast<size_t>(span.last - span.first - 1), middle);
                const uint32_t* last = sums + 3 * static_cast<size_t>(span.last);
                for (int c = 0; c < 3; ++c) {
                    sum[c] += middle[c] * MAP_WIDTH + uint64_t{span.lastWeight} * last[c];
                }
            }
            uint32_t colour = 0;
            for (int c = 0; c < 3; ++c) {
                // B, G, R in the row; 0x00RRGGBB in the map.
                colour |= RoundedMean(static_cast<int64_t>(sum[c]), area, inverse) << (8 * c);
            }
            out[tx] = colour;
        }
        weightedDone = true;
        ++targetRow;
    }

    // count BGR rows, stride bytes apart.
    void AddRows(const uint8_t* rows, size_t stride, int64_t count) {
        while (count > 0) {
            // Rows that end inside or at the end of the current map row are whole.
            const int64_t wholeRows = std::min(count, TargetEnd() / MAP_HEIGHT - nextRow);
            if (wholeRows > 0) {
                AddWholeRows(whole.data(), rows, stride, wholeRows, n);
                rows += stride * static_cast<size_t>(wholeRows);
                count -= wholeRows;
                nextRow += wholeRows;
                if (nextRow * MAP_HEIGHT == TargetEnd()) {
                    FinishTargetRow(nullptr, 0);
                }
                continue;
            }
            // This row reaches past the current map row: it gives each map row
            // it touches its overlap.
            const int64_t begin = nextRow * MAP_HEIGHT;
            const int64_t end = begin + MAP_HEIGHT;
            while (targetRow < MAP_HEIGHT) {
                const int64_t overlap =
                    std::min(end, TargetEnd()) - std::max(begin, targetRow * height);
                if (end < TargetEnd()) {
                    AddWeightedRow(rows, static_cast<uint32_t>(overlap));
                    break;
                }
                const bool endsHere = end == TargetEnd();
                FinishTargetRow(rows, static_cast<uint32_t>(overlap));
                if (endsHere) {
                    break;
                }
            }
            rows += stride;
            --count;
            ++nextRow;
        }
    }
};

// Checks the headers, then scales the pixel rows into map (see ReadBmpMap).
bool DecodeBmp(BmpSource& source, MapPixels& map, BmpError& error) {
    BmpHeader bmp;
    error = ReadHeader(source, bmp);
    if (error != BmpError::None) {
        return false;
    }

    // Entries past a short table stay black.
    uint32_t palette[BMP_MAX_COLOURS] = {};
    if (bmp.colours > 0) {
        uint8_t table[BMP_MAX_COLOURS * BMP_COLOUR_ENTRY_BYTES];
        const size_t tableBytes = static_cast<size_t>(bmp.colours * BMP_COLOUR_ENTRY_BYTES);
        if (!source.Seek(bmp.tableOffset) || !source.Read(table, tableBytes)) {
            error = BmpError::BadInfoBlock;
            return false;
        }
        for (int64_t i = 0; i < bmp.colours; ++i) {
            palette[i] = ReadLittleUint32(table + 4 * i) & 0xFFFFFF; // RGBQUAD: blue, green, red, 0
        }
    }
    if (!source.Seek(bmp.offBits)) {
        error = BmpError::ShortPixelData;
        return false;
    }

    MapScaler scaler;
    scaler.width = bmp.width;
    scaler.height = bmp.height;
    scaler.n = static_cast<size_t>(3 * bmp.width);
    scaler.whole.assign(scaler.n, 0);
    scaler.weighted.assign(scaler.n, 0);
    scaler.spans = ColumnSpans(bmp.width);
    MapPixels result(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT);
    scaler.map = &result;

    const int64_t chunkRows = std::max<int64_t>(1, BMP_CHUNK_BYTES / bmp.rowBytes);
    // 8-bit rows become BGR rows through the colour table before they are summed.
    std::vector<uint8_t> expanded(bmp.bitCount == 8 ? static_cast<size_t>(chunkRows) * scaler.n
                                                    : 0);
    const auto addChunk = [&](const uint8_t* chunk, size_t size) {
        const int64_t count = static_cast<int64_t>(size) / bmp.rowBytes;
        if (bmp.bitCount == 24) {
            scaler.AddRows(chunk, static_cast<size_t>(bmp.rowBytes), count);
            return true;
        }
        for (int64_t r = 0; r < count; ++r) {
            const uint8_t* indices = chunk + r * bmp.rowBytes;
            uint8_t* bgr = expanded.data() + static_cast<size_t>(r) * scaler.n;
            for (int64_t x = 0; x < bmp.width; ++x, bgr += 3) {
                const uint32_t colour = palette[indices[x]];
                bgr[0] = static_cast<uint8_t>(colour);
                bgr[1] = static_cast<uint8_t>(colour >> 8);
                bgr[2] = static_cast<uint8_t>(colour >> 16);
            }
        }
        scaler.AddRows(expanded.data(), scaler.n, count);
        return true;
    };
    // From a file, reading the next rows overlaps with scaling these.
    if (!source.ReadChunks(static_cast<size_t>(chunkRows * bmp.rowBytes),
                           static_cast<uint64_t>(bmp.rowBytes * bmp.height), addChunk)) {
        error = BmpError::ShortPixelData;
        return false;
    }
    map.swap(result);
    error = BmpError::None;
    return true;
}

} // namespace

BmpError CheckBmpHead(const uint8_t* head, size_t headSize, int64_t fileSize, BmpKinds kinds,
                      BmpHeader& bmp) {
    if (fileSize < BMP_FILE_HEADER_BYTES ||
        headSize < static_cast<size_t>(std::min(fileSize, BMP_HEAD_BYTES))) {
        return BmpError::ShortFileHeader;
    }
    if (head[0] != 'B' || head[1] != 'M') {
        return BmpError::NotBmp;
    }

    // The info block must hold a whole BITMAPINFOHEADER and lie inside the file.
    bmp.offBits = ReadLittleUint32(head + BF_OFF_BITS);
    if (bmp.offBits < BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES || bmp.offBits > fileSize) {
        return BmpError::BadInfoBlock;
    }
    const int64_t infoBytes = bmp.offBits - BMP_FILE_HEADER_BYTES;
    // Only the 40 bytes of BITMAPINFOHEADER are used, and the masks of a
    // 32-bit picture; a longer header's other fields (colour space) do not
    // apply to uncompressed pictures.
    const uint8_t* header = head + BMP_FILE_HEADER_BYTES;

    // The colour table begins biSize bytes into the block: a size below 40 is
    // another header layout, one beyond the block leaves no room for it.
    int64_t headerSize = ReadLittleUint32(header + BI_SIZE);
    if (headerSize < BMP_INFO_HEADER_BYTES || headerSize > infoBytes) {
        return BmpError::BadInfoBlock;
    }

    bmp.bitCount = ReadLittleUint16(header + BI_BIT_COUNT);
    const uint32_t compression = ReadLittleUint32(header + BI_COMPRESSION);
    const bool taken =
        bmp.bitCount == 8 || bmp.bitCount == 24 || (kinds.bits32 && bmp.bitCount == 32);
    const bool masked = bmp.bitCount == 32 && compression == BI_BITFIELDS;
    if (!taken || (compression != BI_RGB && !masked) || ReadLittleUint16(header + BI_PLANES) != 1) {
        return BmpError::UnsupportedFormat;
    }
    bmp.alpha = false;
    if (masked) {
        // The masks follow a 40-byte header, before the colour table, or are
        // its next fields; only a longer header has room for alpha's.
        if (headerSize == BMP_INFO_HEADER_BYTES) {
            headerSize += 12;
            if (headerSize > infoBytes) {
                return BmpError::BadInfoBlock;
            }
        }
        const uint32_t alphaMask =
            headerSize >= BMP_INFO_HEADER_BYTES + 16 ? ReadLittleUint32(header + BI_MASKS + 12) : 0;
        if (ReadLittleUint32(header + BI_MASKS) != 0xFF0000 ||
            ReadLittleUint32(header + BI_MASKS + 4) != 0xFF00 ||
            ReadLittleUint32(header + BI_MASKS + 8) != 0xFF ||
            (alphaMask != 0 && alphaMask != 0xFF000000)) {
            return BmpError::UnsupportedFormat;
        }
        bmp.alpha = alphaMask != 0;
    }

    // A negative height means top-down rows, taken only when kinds says so.
    bmp.width = ReadI32(header + BI_WIDTH);
    bmp.height = ReadI32(header + BI_HEIGHT);
    bmp.topDown = kinds.topDown && bmp.height < 0;
    if (bmp.topDown) {
        bmp.height = -bmp.height;
    }
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.width > BMP_MAX_SIDE ||
        bmp.height > BMP_MAX_SIDE) {
        return BmpError::BadDimensions;
    }

    // The colour table the header calls for must be in the block: biClrUsed
    // entries, or at 8 bits 256 when it is 0. No more than 256 make sense.
    const int64_t coloursUsed = ReadLittleUint32(header + BI_CLR_USED);
    if (coloursUsed > BMP_MAX_COLOURS) {
        return BmpError::BadInfoBlock;
    }
    const int64_t colours =
        coloursUsed != 0 ? coloursUsed : (bmp.bitCount == 8 ? BMP_MAX_COLOURS : 0);
    if (headerSize + colours * BMP_COLOUR_ENTRY_BYTES > infoBytes) {
        return BmpError::BadInfoBlock;
    }
    bmp.tableOffset = BMP_FILE_HEADER_BYTES + headerSize;
    bmp.colours = bmp.bitCount == 8 ? colours : 0; // others use no table

    // Both sides are capped at 2^16, so the sizes stay far below 2^63.
    bmp.rowBytes = BmpRowBytes(bmp.width, bmp.bitCount);
    if (bmp.rowBytes * bmp.height > fileSize - bmp.offBits) {
        return BmpError::ShortPixelData;
    }
    return BmpError::None;
}

bool ReadBmpMap(const std::string& path, MapPixels& map, BmpError& error) {
    // A folder or a device is no bitmap; opening a pipe could even block.
    FileHandle file = OpenRegularFile(path);
    const int64_t fileSize = file ? FileSize(file.get()) : -1;
    if (fileSize < 0) {
        error = BmpError::CannotOpen;
        return false;
    }
    BmpSource source;
    source.file = file.get();
    source.size = fileSize;
    return DecodeBmp(source, map, error);
}

bool DecodeBmpMap(const uint8_t* bytes, size_t size, MapPixels& map, BmpError& error) {
    if (bytes == nullptr && size > 0) {
        error = BmpError::CannotOpen;
        return false;
    }
    BmpSource source;
    source.bytes = bytes;
    source.size = static_cast<int64_t>(size);
    return DecodeBmp(source, map, error);
}
