/*
 * Maps between a whole picture and its seven Adam7 passes by a start and a step per pass in each
 * direction. Adam7LayoutOf places the passes one after another from offset 0 and leaves base for
 * the caller to set once room in the spool is reserved. The passes must be written there before
 * ReadAdam7Rows gathers a band from them.
 */
#include "texture/picture_passes.h"

#include <algorithm>

namespace {

constexpr int64_t X_START[ADAM7_PASSES] = {0, 4, 0, 2, 0, 1, 0};
constexpr int64_t X_STEP[ADAM7_PASSES] = {8, 8, 4, 4, 2, 2, 1};
constexpr int64_t Y_START[ADAM7_PASSES] = {0, 0, 4, 0, 2, 0, 1};
constexpr int64_t Y_STEP[ADAM7_PASSES] = {8, 8, 8, 4, 4, 2, 2};

// How many of 0 .. size - 1 are start + k * step.
int64_t Count(int64_t size, int64_t start, int64_t step) {
    // Rounds up: size 10, start 1 and step 2 give (9 + 1) / 2 = 5, for 1, 3, 5, 7 and 9.
    return size > start ? (size - start + step - 1) / step : 0;
}

// The first pass row at or below picture row y.
int64_t FirstPassRow(int pass, int64_t y) {
    // In pass 2, y = 5 gives (1 + 7) / 8 = 1, which is picture row 12.
    return y <= Y_START[pass] ? 0 : (y - Y_START[pass] + Y_STEP[pass] - 1) / Y_STEP[pass];
}

} // namespace

Adam7Layout Adam7LayoutOf(int64_t width, int64_t height) {
    Adam7Layout layout;
    layout.width = width;
    layout.height = height;
    int64_t at = 0;
    for (int pass = 0; pass < ADAM7_PASSES; ++pass) {
        layout.passWidth[pass] = Count(width, X_START[pass], X_STEP[pass]);
        layout.passHeight[pass] = Count(height, Y_START[pass], Y_STEP[pass]);
        // A pass without columns has no rows either: the file stores none.
        if (layout.passWidth[pass] == 0) {
            layout.passHeight[pass] = 0;
        }
        layout.offset[pass] = at;
        at += layout.passWidth[pass] * layout.passHeight[pass] * 4;
    }
    return layout;
}

int64_t Adam7Column(int pass, int64_t k) {
    return X_START[pass] + k * X_STEP[pass];
}

int64_t Adam7Row(int pass, int64_t r) {
    return Y_START[pass] + r * Y_STEP[pass];
}

bool ReadAdam7Rows(PictureSpool& spool, const Adam7Layout& layout, int32_t first, int32_t count,
                   uint32_t* pixels, std::vector<uint32_t>& scratch, std::string& message) {
    const int64_t width = layout.width;
    for (int pass = 0; pass < ADAM7_PASSES; ++pass) {
        const int64_t from = FirstPassRow(pass, first);
        // One past the band's last pass row. passHeight is 0 for a pass without columns, so the
        // cap makes the loop skip it.
        const int64_t to =
            std::min(FirstPassRow(pass, int64_t{first} + count), layout.passHeight[pass]);
        const int64_t passWidth = layout.passWidth[pass];
        if (from >= to) {
            continue;
        }
        scratch.resize(static_cast<size_t>((to - from) * passWidth));
        const int64_t at = layout.base + layout.offset[pass] + from * passWidth * 4;
        if (!ReadSpool(spool, at, scratch.data(), scratch.size() * 4, message)) {
            return false;
        }
        for (int64_t r = from; r < to; ++r) {
            // from was rounded up, so Adam7Row never gives a row before first and the difference
            // is not negative.
            uint32_t* row = pixels + (Adam7Row(pass, r) - first) * width;
            const uint32_t* passRow = scratch.data() + (r - from) * passWidth;
            for (int64_t k = 0; k < passWidth; ++k) {
                row[Adam7Column(pass, k)] = passRow[k];
            }
        }
    }
    return true;
}
