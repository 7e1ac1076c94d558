// The map at another DPI than 96: every map coordinate scaled by dpi / 96,
// and client pixels mapped back to the map pixel drawn there.
#pragma once

#include <cstdint>

// A map coordinate at dpi, rounded up: a client pixel x then lies in the map
// pixel MapFromDpi(x) exactly when it lies in that pixel's scaled span, so
// that the tile under the mouse is the tile drawn there.
constexpr int32_t ScaleToDpi(int32_t v, int32_t dpi) {
    return (v * dpi + 95) / 96;
}
// The map pixel under a client coordinate at dpi (rounded down).
constexpr int32_t MapFromDpi(int32_t v, int32_t dpi) {
    return v * 96 / dpi;
}
// Width of a one-pixel line of the map at dpi: dpi / 96 rounded, at least 1.
constexpr int32_t LineWidthAtDpi(int32_t dpi) {
    return (dpi + 48) / 96 < 1 ? 1 : (dpi + 48) / 96;
}
