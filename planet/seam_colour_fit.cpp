#include "planet/seam_colour_fit.h"

#include <algorithm>
#include <cmath>

namespace seams {

namespace {

// A fitted gain outside this range is no colour change of the same picture:
// an unrelated tile's pixels fit its neighbours' by a gain near 0.
constexpr double GAIN_MIN = 0.4;
constexpr double GAIN_MAX = 2.5;

// Levels of the group's edge pixels taken as cut off at black or white by
// the change of colour, and left out of the fit.
constexpr double CUT_OFF_LOW = 1.5;
constexpr double CUT_OFF_HIGH = 253.5;

// A ring with fewer samples opaque on both sides than this is not fitted.
constexpr double SAMPLES_MIN = 16;

// Below this variance (levels squared) of the neighbours' edge pixels a
// channel holds too little to fit a gain: only the offset is fitted.
constexpr double VARIANCE_MIN = 4.0;

// Sums for the least squares line and parabola of the group's edge pixels
// (y) on the neighbours' facing ones (x), per channel.
struct FitSums {
    double count[3] = {};
    double x[3] = {};
    double y[3] = {};
    double xx[3] = {};
    double xy[3] = {};
    double xxx[3] = {}; // x in 0..1 from here on, for the parabola
    double xxxx[3] = {};
    double xxy[3] = {};
};

// Adds the samples of one ring seam that are opaque on both sides, resampled
// over the span the two edges share, colours taken back from premultiplied.
void AddSeamSamples(const Layout& layout, const RingSeam& seam, FitSums& sums) {
    const TileEdges& mine = EdgesAt(layout, seam.place);
    const TileEdges& theirs = EdgesAt(layout, seam.n.tile);
    const int32_t count = SharedSamples(mine, seam.n.side, seam.n.span, theirs, seam.n.otherSpan);
    const std::vector<float> a = ResampleEdge(mine, seam.n.side, seam.n.span, count, 1);
    const std::vector<float> b =
        ResampleEdge(theirs, OppositeSide(seam.n.side), seam.n.otherSpan, count, 1);
    for (size_t i = 0; i < a.size(); i += 4) {
        if (a[i + 3] < 128 || b[i + 3] < 128) {
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            const double y = a[i + c] * 255.0 / a[i + 3];
            const double x = b[i + c] * 255.0 / b[i + 3];
            if (y < CUT_OFF_LOW || y > CUT_OFF_HIGH) {
                continue; // cut off at black or white: its true level is unknown
            }
            sums.count[c] += 1;
            sums.x[c] += x;
            sums.y[c] += y;
            sums.xx[c] += x * x;
            sums.xy[c] += x * y;
            const double u = x / 255.0;
            sums.xxx[c] += u * u * u;
            sums.xxxx[c] += u * u * u * u;
            sums.xxy[c] += u * u * y;
        }
    }
}

// The least squares parabola of channel c, or the line when the samples
// cannot tell one (determinant near 0).
std::array<double, 3> ParabolaOf(const FitSums& sums, size_t c, double gain, double offset) {
    const double n = sums.count[c];
    const double s1 = sums.x[c] / 255.0;
    const double s2 = sums.xx[c] / (255.0 * 255.0);
    const double s3 = sums.xxx[c];
    const double s4 = sums.xxxx[c];
    const double t0 = sums.y[c];
    const double t1 = sums.xy[c] / 255.0;
    const double t2 = sums.xxy[c];
    // Normal equations [n s1 s2; s1 s2 s3; s2 s3 s4] (a b c) = (t0 t1 t2), by Cramer.
    const auto det = [](double a, double b, double c, double d, double e, double f, double g,
                        double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det(n, s1, s2, s1, s2, s3, s2, s3, s4);
    if (std::abs(d) < 1e-9 * n * n * n) {
        return {offset, gain * 255.0, 0};
    }
    return {det(t0, s1, s2, t1, s2, s3, t2, s3, s4) / d, det(n, t0, s2, s1, t1, s3, s2, t2, s4) / d,
            det(n, s1, t0, s1, s2, t1, s2, s3, t2) / d};
}

} // namespace

// The line per channel through the ring's samples; false when there are too
// few of them or a gain is implausible.
bool FitRing(const Layout& layout, const std::vector<RingSeam>& ring, ColourFit& fit) {
    FitSums sums;
    for (const RingSeam& seam : ring) {
        AddSeamSamples(layout, seam, sums);
    }
    for (size_t c = 0; c < 3; ++c) {
        const double count = sums.count[c];
        if (count < SAMPLES_MIN) {
            return false;
        }
        const double meanX = sums.x[c] / count;
        const double meanY = sums.y[c] / count;
        const double varX = sums.xx[c] / count - meanX * meanX;
        const double covXY = sums.xy[c] / count - meanX * meanY;
        fit.gain[c] = varX < VARIANCE_MIN ? 1.0 : covXY / varX;
        if (fit.gain[c] < GAIN_MIN || fit.gain[c] > GAIN_MAX) {
            return false;
        }
        fit.offset[c] = meanY - fit.gain[c] * meanX;
        fit.curve[c] = varX < VARIANCE_MIN
                           ? std::array<double, 3>{fit.offset[c], fit.gain[c] * 255.0, 0}
                           : ParabolaOf(sums, c, fit.gain[c], fit.offset[c]);
    }
    return true;
}

// The edges with every pixel's colour put through fit's curve, cut off at black and
// white: the neighbours as they would be in the group's colours.
TileEdges MappedForward(const TileEdges& edges, const ColourFit& fit) {
    TileEdges mapped = edges;
    for (std::vector<uint32_t>& strip : mapped.strips) {
        for (uint32_t& pixel : strip) {
            uint32_t out = pixel & 0xFF000000;
            for (size_t c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * static_cast<int>(c);
                const double value = ((pixel >> shift) & 0xFF);
                const double u = value / 255.0;
                const std::array<double, 3>& k = fit.curve[c];
                const double forward = k[0] + u * (k[1] + u * k[2]);
                out |= static_cast<uint32_t>(std::lround(std::clamp(forward, 0.0, 255.0))) << shift;
            }
            pixel = out;
        }
    }
    return mapped;
}

} // namespace seams
