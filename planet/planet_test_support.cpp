/*
 * Makes a repeatable opaque test picture from a seed: each colour channel is 128 plus eight
 * products of a sine across and a sine down. The sines are tabulated per column and per row first,
 * so the pixel loop only multiplies and adds.
 */
#include "planet/planet_test_support.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace planet_test {

Pixels SineTexture(int32_t width, int32_t height, uint32_t seed) {
    constexpr int TERMS = 8; // a channel
    // Unsigned arithmetic wraps, so a seed gives the same draws each time; reordering the calls to
    // next() changes the picture.
    uint32_t random = seed * 2654435761u + 12345;
    const auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return static_cast<double>(random >> 8) / 16777216.0; // 0 .. 1
    };
    // across[x * 3 * TERMS + t] and down[y * 3 * TERMS + t], amplitude in down.
    std::vector<float> across(static_cast<size_t>(width) * 3 * TERMS);
    std::vector<float> down(static_cast<size_t>(height) * 3 * TERMS);
    for (int t = 0; t < 3 * TERMS; ++t) {
        // Spreads periods evenly by ratio: a draw of 0.5 gives 12 * 5 = 60.
        const double period = 12 * std::pow(25.0, next()); // 12 .. 300 pixels
        // Whole cycles make the right edge continue into the left; at least one keeps a narrow
        // picture varying.
        const double cycles = std::max(1.0, std::round(width / (period * (0.7 + 0.6 * next()))));
        const double fy = 2 * std::numbers::pi / (period * (0.7 + 0.6 * next()));
        const double phaseX = 2 * std::numbers::pi * next();
        const double phaseY = 2 * std::numbers::pi * next();
        // Longer waves are stronger: 34 at period 300, 6.8 at 12.
        const double amplitude = 34 * std::sqrt(period / 300);
        for (int32_t x = 0; x < width; ++x) {
            across[static_cast<size_t>(x) * 3 * TERMS + t] =
                static_cast<float>(std::sin(2 * std::numbers::pi * cycles * x / width + phaseX));
        }
        for (int32_t y = 0; y < height; ++y) {
            down[static_cast<size_t>(y) * 3 * TERMS + t] =
                static_cast<float>(amplitude * std::sin(fy * y + phaseY));
        }
    }
    Pixels picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    uint32_t* out = picture.data.data();
    for (int32_t y = 0; y < height; ++y) {
        const float* d = down.data() + static_cast<size_t>(y) * 3 * TERMS;
        for (int32_t x = 0; x < width; ++x, ++out) {
            const float* a = across.data() + static_cast<size_t>(x) * 3 * TERMS;
            uint32_t pixel = 0xFF000000;
            for (int channel = 0; channel < 3; ++channel, a += TERMS, d += TERMS) {
                float value = 128;
                for (int t = 0; t < TERMS; ++t) {
                    value += a[t] * d[t];
                }
                // Eight terms can reach 272 either side of 128, so clamp before the unsigned
                // conversion.
                pixel |= static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f))
                         << (16 - 8 * channel);
            }
            // Rewinds d to this row's first term for the next pixel; a is set afresh.
            d -= 3 * TERMS;
            *out = pixel;
        }
    }
    return picture;
}

} // namespace planet_test
