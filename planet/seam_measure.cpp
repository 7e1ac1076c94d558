// Measuring and scoring one seam: how much its two edge lines differ against
// how much neighbouring lines differ inside the two tiles. Built at -O3: the
// sums of differences are the check's inner loops.
#include "planet/seam_layout.h"

#include <cmath>

namespace seams {

namespace {

// inside is taken as at least this, so that a smooth tile's tiny line to
// line differences do not turn a faint seam into a high score.
constexpr double INSIDE_MIN = 1.0;

// Differences are means per colour channel over the pixels that are opaque
// on both lines: a transparent pixel (in DXT1, transparent black) says
// nothing about where a tile belongs, so it never counts.

// Between line a of x and line b of y, both count samples of four floats
// (premultiplied R, G, B and alpha); a sample counts when both are mostly opaque.
double LineDifference(const std::vector<float>& x, int32_t a, const std::vector<float>& y,
                      int32_t b, int32_t count) {
    const float* p = &x[static_cast<size_t>(a) * count * 4];
    const float* q = &y[static_cast<size_t>(b) * count * 4];
    double sum = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < count; ++i, p += 4, q += 4) {
        if (p[3] >= 128 && q[3] >= 128) {
            sum += std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
            ++counted;
        }
    }
    return counted > 0 ? sum / (3.0 * counted) : 0;
}

// Between count pixels of p and q, written so that the compiler vectorises it.
double PixelDifference(const uint32_t* p, const uint32_t* q, int32_t count) {
    uint32_t sum = 0;
    uint32_t counted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t x = p[i];
        const uint32_t y = q[i];
        const uint32_t both = (x >> 24 != 0) & (y >> 24 != 0);
        uint32_t d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t c = static_cast<int32_t>((x >> shift) & 0xFF) -
                              static_cast<int32_t>((y >> shift) & 0xFF);
            d += static_cast<uint32_t>(c < 0 ? -c : c);
        }
        sum += both * d;
        counted += both;
    }
    return counted > 0 ? sum / (3.0 * counted) : 0;
}

// The mean of the differences between neighbouring lines inside both tiles,
// from FirstInsideLine on.
double InsideMean(double sum, int32_t lines) {
    const int32_t pairs = lines - 1 - FirstInsideLine(lines);
    return pairs > 0 ? sum / (2.0 * pairs) : 0;
}

const uint32_t* StripLine(const TileEdges& edges, TileSide side, int32_t line, int32_t length) {
    return &edges.strips[static_cast<size_t>(side)][static_cast<size_t>(line) * length];
}

bool WholeEdge(EdgeSpan span) {
    return span.start == 0 && span.end == 1;
}

// Edges of one length that meet whole: the pixels themselves.
Measure MeasureWholeSeam(const TileEdges& mine, const TileEdges& theirs, TileSide side,
                         int32_t length) {
    const TileSide back = OppositeSide(side);
    const int32_t lines = std::min(mine.depth, theirs.depth);
    Measure m;
    m.weight = length;
    m.across = PixelDifference(StripLine(mine, side, 0, length), StripLine(theirs, back, 0, length),
                               length);
    double inside = 0;
    for (int32_t line = FirstInsideLine(lines); line + 1 < lines; ++line) {
        inside += PixelDifference(StripLine(mine, side, line, length),
                                  StripLine(mine, side, line + 1, length), length) +
                  PixelDifference(StripLine(theirs, back, line, length),
                                  StripLine(theirs, back, line + 1, length), length);
    }
    m.inside = InsideMean(inside, lines);
    return m;
}

// Edges that share part of their length, or differ in it: only the lines
// compared are resampled, line 0, then the inside ones.
Measure MeasureSharedSeam(const TileEdges& mine, const TileNeighbour& n, const TileEdges& theirs) {
    const TileSide back = OppositeSide(n.side);
    const int32_t lines = std::min(mine.depth, theirs.depth);
    std::vector<int32_t> wanted = {0};
    for (int32_t line = std::max(1, FirstInsideLine(lines)); line < lines; ++line) {
        wanted.push_back(line);
    }
    const int32_t count = SharedSamples(mine, n.side, n.span, theirs, n.otherSpan);
    const std::vector<float> a = ResampleEdgeLines(mine, n.side, n.span, count, wanted);
    const std::vector<float> b = ResampleEdgeLines(theirs, back, n.otherSpan, count, wanted);
    Measure m;
    m.weight = count;
    m.across = LineDifference(a, 0, b, 0, count);
    const int32_t first = FirstInsideLine(lines) == 0 ? 0 : 1; // where the inside lines start
    const auto kept = static_cast<int32_t>(wanted.size());
    double inside = 0;
    for (int32_t k = first; k + 1 < kept; ++k) {
        inside += LineDifference(a, k, a, k + 1, count) + LineDifference(b, k, b, k + 1, count);
    }
    m.inside = InsideMean(inside, lines);
    return m;
}

} // namespace

double ScoreOf(double across, double inside) {
    return across / std::max(inside, INSIDE_MIN);
}

bool IsBad(double across, double inside) {
    return across > SEAM_DIFFERENCE_FLOOR && ScoreOf(across, inside) > SEAM_SCORE_LIMIT;
}

Measure MeasureSeam(const TileEdges& mine, const TileNeighbour& n, const TileEdges& theirs) {
    const bool northSouth = n.side == TileSide::North || n.side == TileSide::South;
    const int32_t length = northSouth ? mine.width : mine.height;
    if (WholeEdge(n.span) && WholeEdge(n.otherSpan) &&
        length == (northSouth ? theirs.width : theirs.height)) {
        return MeasureWholeSeam(mine, theirs, n.side, length);
    }
    return MeasureSharedSeam(mine, n, theirs);
}

SeamScore ScoreOfSeam(int32_t place, const TileNeighbour& n, const TileEdges& mine,
                      const TileEdges& theirs) {
    const Measure m = MeasureSeam(mine, n, theirs);
    SeamScore seam;
    seam.tile = place;
    seam.other = n.tile;
    seam.side = n.side;
    seam.across = m.across;
    seam.inside = m.inside;
    seam.score = ScoreOf(m.across, m.inside);
    seam.bad = IsBad(m.across, m.inside);
    return seam;
}

} // namespace seams
