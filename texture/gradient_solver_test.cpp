#include "texture/gradient_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using Colour = std::array<float, 3>;
using Picture = std::function<Colour(int32_t x, int32_t y)>;

enum Side { WEST = 1, EAST = 2, NORTH = 4, SOUTH = 8, ALL_SIDES = 15 };

// A picture with detail in every channel, as a photograph's tile has.
Colour Textured(int32_t x, int32_t y) {
    const auto wave = [](double v) { return static_cast<float>(v); };
    return {wave(120 + 60 * std::sin(x / 7.0 + y / 11.0) + (x * 7 + y * 13) % 9),
            wave(100 + 50 * std::cos(x / 5.0 - y / 9.0) + (x * 3 + y * 5) % 7),
            wave(90 + 40 * std::sin(x / 13.0) * std::cos(y / 3.0))};
}

BlendGrid Grid(int32_t width, int32_t height, const Picture& picture) {
    BlendGrid grid{width, height, {}, std::vector<uint8_t>(static_cast<size_t>(width * height), 1)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Colour colour = picture(x, y);
            grid.guide.insert(grid.guide.end(), colour.begin(), colour.end());
        }
    }
    return grid;
}

// One anchor of weight 1 on each pixel of the given sides of a grid, its
// value the picture's colour at that pixel.
void AnchorSides(BlendProblem& problem, int32_t grid, int sides, const Picture& picture) {
    const BlendGrid& g = problem.grids[static_cast<size_t>(grid)];
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            const bool on = ((sides & WEST) && x == 0) || ((sides & EAST) && x == g.width - 1) ||
                            ((sides & NORTH) && y == 0) || ((sides & SOUTH) && y == g.height - 1);
            if (on) {
                problem.anchors.push_back({grid, y * g.width + x, 1, picture(x, y)});
            }
        }
    }
}

// Links of weight 1 from grid a's east column to grid b's west column.
void LinkEastToWest(BlendProblem& problem, int32_t a, int32_t b) {
    const BlendGrid& from = problem.grids[static_cast<size_t>(a)];
    const BlendGrid& to = problem.grids[static_cast<size_t>(b)];
    for (int32_t y = 0; y < from.height; ++y) {
        problem.links.push_back({a, y * from.width + from.width - 1, b, y * to.width, 1});
    }
}

void LinkSouthToNorth(BlendProblem& problem, int32_t a, int32_t b) {
    const BlendGrid& from = problem.grids[static_cast<size_t>(a)];
    for (int32_t x = 0; x < from.width; ++x) {
        problem.links.push_back({a, (from.height - 1) * from.width + x, b, x, 1});
    }
}

// The largest difference of a solved grid from the expected picture.
float LargestDifference(const BlendGrid& grid, const std::vector<float>& solved,
                        const Picture& expected) {
    float largest = 0;
    for (int32_t y = 0; y < grid.height; ++y) {
        for (int32_t x = 0; x < grid.width; ++x) {
            const Colour colour = expected(x, y);
            for (size_t c = 0; c < 3; ++c) {
                const float value = solved[static_cast<size_t>(y * grid.width + x) * 3 + c];
                largest = std::max(largest, std::fabs(value - colour[c]));
            }
        }
    }
    return largest;
}

Picture Shifted(const Picture& picture, Colour offset) {
    return [=](int32_t x, int32_t y) {
        Colour colour = picture(x, y);
        for (size_t c = 0; c < 3; ++c) {
            colour[c] += offset[c];
        }
        return colour;
    };
}

Picture Flat(Colour colour) {
    return [=](int32_t, int32_t) { return colour; };
}

TEST(GradientSolver, AGridOffsetFromItsSurroundingsTakesTheirColours) {
    // The grid is the surroundings' picture plus a constant; the anchors are
    // that picture's pixels: the solution is the picture itself.
    struct Case {
        const char* name;
        int32_t width, height;
        Picture picture;
        Colour offset;
    };
    const Case cases[] = {
        {"textured tile", 256, 256, Textured, {25, -18, 7.5f}},
        {"flat tile among flat anchors", 256, 256, Flat({30, 200, 90}), {-20, 40, 0}},
        {"odd sizes", 37, 51, Textured, {-3, 12, 60}},
        {"one pixel", 1, 1, Textured, {10, 10, 10}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BlendProblem problem;
        problem.grids.push_back(Grid(test.width, test.height, Shifted(test.picture, test.offset)));
        AnchorSides(problem, 0, ALL_SIDES, test.picture);
        const auto solved = SolveBlend(problem);
        ASSERT_EQ(solved.size(), 1u);
        EXPECT_LT(LargestDifference(problem.grids[0], solved[0], test.picture), 0.5f);
    }
}

TEST(GradientSolver, AnchorsOnTwoOppositeSidesGiveALinearRamp) {
    // Each row (column) is a chain of unit links between two anchors of
    // weight 1: the correction runs linearly from one to the other, one step
    // of (b - a) / (n + 1) a pixel, the anchors one step beyond the ends.
    struct Case {
        int32_t width, height;
        int sides;
    };
    const Case cases[] = {{256, 256, WEST | EAST}, {40, 1, WEST | EAST}, {1, 33, NORTH | SOUTH}};
    const Colour west{10, -30, 0}, east{-20, 50, 5};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << " x " << test.height);
        const bool across = test.sides == (WEST | EAST);
        const int32_t n = across ? test.width : test.height;
        BlendProblem problem;
        problem.grids.push_back(Grid(test.width, test.height, Textured));
        AnchorSides(problem, 0, across ? WEST : NORTH, Shifted(Textured, west));
        AnchorSides(problem, 0, across ? EAST : SOUTH, Shifted(Textured, east));
        const Picture ramp = [&](int32_t x, int32_t y) {
            const float t = static_cast<float>((across ? x : y) + 1) / static_cast<float>(n + 1);
            Colour colour = Textured(x, y);
            for (size_t c = 0; c < 3; ++c) {
                colour[c] += west[c] + (east[c] - west[c]) * t;
            }
            return colour;
        };
        const auto solved = SolveBlend(problem);
        ASSERT_EQ(solved.size(), 1u);
        EXPECT_LT(LargestDifference(problem.grids[0], solved[0], ramp), 0.5f);
    }
}

TEST(GradientSolver, FractionalWeightsActInSeriesAndInParallel) {
    // An anchor of value a, a chain of pixels, an anchor of value b: the
    // weights are conductances, so the first pixel's correction lies a share
    // (1 / wa) / (1 / wa + 1 / w + 1 / wb) of the way from a to b. A pixel
    // linked twice to one pixel, at w / 2 each, is linked by w.
    struct Case {
        float westAnchor, link, eastAnchor;
        bool splitLink;
    };
    const Case cases[] = {{1, 1, 1, false},
                          {1, 0.25f, 1, false},
                          {0.5f, 2, 0.125f, false},
                          {1, 0.25f, 1, true},
                          {0.3f, 0.7f, 1.5f, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.westAnchor << " " << test.link << " "
                                        << test.eastAnchor << (test.splitLink ? " split" : ""));
        BlendProblem problem;
        problem.grids.push_back(Grid(1, 1, Flat({100, 100, 100})));
        problem.grids.push_back(Grid(1, 1, Flat({50, 60, 70})));
        problem.anchors.push_back({0, 0, test.westAnchor, {100, 110, 120}});
        problem.anchors.push_back({1, 0, test.eastAnchor, {80, 20, 70}});
        const int copies = test.splitLink ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            problem.links.push_back({0, 0, 1, 0, test.link / static_cast<float>(copies)});
        }
        const auto solved = SolveBlend(problem);
        ASSERT_EQ(solved.size(), 2u);
        const double resistance = 1 / test.westAnchor + 1 / test.link + 1 / test.eastAnchor;
        const double share = (1 / test.westAnchor) / resistance;
        const double westPull[3] = {0, 10, 20}, eastPull[3] = {30, -40, 0};
        const double secondGuide[3] = {50, 60, 70};
        for (size_t c = 0; c < 3; ++c) {
            const double first = westPull[c] + (eastPull[c] - westPull[c]) * share;
            const double second =
                eastPull[c] - (eastPull[c] - westPull[c]) * (1 / test.eastAnchor) / resistance;
            EXPECT_NEAR(solved[0][c], 100 + first, 0.01) << "channel " << c;
            EXPECT_NEAR(solved[1][c], secondGuide[c] + second, 0.01) << "channel " << c;
        }
    }
}

TEST(GradientSolver, LinkedGridsShiftTogetherFromTheAnchorsOfOne) {
    // A 3 x 3 patch of grids, each its picture plus one offset, linked edge to
    // edge, anchored only around the ring: the middle grid, which no anchor
    // touches, moves with the others. And two grids in a row anchored only at
    // the first one's west side keep their difference across the link.
    const Colour offset{-22, 15, 31};
    const int32_t side = 48;
    BlendProblem patch;
    for (int32_t i = 0; i < 9; ++i) {
        const Picture picture = [i](int32_t x, int32_t y) {
            return Textured(x + (i % 3) * 48, y + (i / 3) * 48);
        };
        patch.grids.push_back(Grid(side, side, Shifted(picture, offset)));
        const int sides = (i % 3 == 0 ? WEST : 0) | (i % 3 == 2 ? EAST : 0) |
                          (i / 3 == 0 ? NORTH : 0) | (i / 3 == 2 ? SOUTH : 0);
        AnchorSides(patch, i, sides, picture);
    }
    for (int32_t i = 0; i < 9; ++i) {
        if (i % 3 < 2) {
            LinkEastToWest(patch, i, i + 1);
        }
        if (i / 3 < 2) {
            LinkSouthToNorth(patch, i, i + 3);
        }
    }
    const auto solved = SolveBlend(patch);
    ASSERT_EQ(solved.size(), 9u);
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(testing::Message() << "grid " << i);
        const Picture picture = [i](int32_t x, int32_t y) {
            return Textured(x + (i % 3) * 48, y + (i / 3) * 48);
        };
        EXPECT_LT(LargestDifference(patch.grids[static_cast<size_t>(i)],
                                    solved[static_cast<size_t>(i)], picture),
                  0.5f);
    }

    BlendProblem pair;
    pair.grids.push_back(Grid(20, 12, Textured));
    pair.grids.push_back(Grid(9, 12, Flat({40, 50, 60})));
    AnchorSides(pair, 0, WEST, Shifted(Textured, offset));
    LinkEastToWest(pair, 0, 1);
    const auto shifted = SolveBlend(pair);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_LT(LargestDifference(pair.grids[0], shifted[0], Shifted(Textured, offset)), 0.5f);
    EXPECT_LT(LargestDifference(pair.grids[1], shifted[1], Shifted(Flat({40, 50, 60}), offset)),
              0.5f);
}

TEST(GradientSolver, GroupsWithoutAnchorsKeepTheirGuide) {
    // A wall of pixels that are not free splits the first grid in two; the
    // east part has no anchor. The second grid has none at all.
    BlendProblem problem;
    problem.grids.push_back(Grid(30, 20, Textured));
    problem.grids.push_back(Grid(8, 8, Flat({1, 2, 3})));
    for (int32_t y = 0; y < 20; ++y) {
        problem.grids[0].free[static_cast<size_t>(y * 30 + 12)] = 0;
    }
    AnchorSides(problem, 0, WEST, Flat({0, 0, 0}));
    problem.links.push_back({0, 5 * 30 + 20, 0, 9 * 30 + 25, 0.5f}); // inside the east part
    const auto solved = SolveBlend(problem);
    ASSERT_EQ(solved.size(), 2u);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 12; x < 30; ++x) {
            const size_t p = static_cast<size_t>(y * 30 + x) * 3;
            ASSERT_EQ(solved[0][p], problem.grids[0].guide[p]) << x << ", " << y;
        }
    }
    EXPECT_EQ(solved[1], problem.grids[1].guide);
    EXPECT_GT(std::fabs(solved[0][0] - problem.grids[0].guide[0]), 10); // the west part moved
}

TEST(GradientSolver, PixelsThatAreNotFreeStayAndDoNotPull) {
    // A hole of wild colours in an offset grid, with an anchor and links on
    // it: the hole keeps its colours and the rest still becomes the picture.
    const Colour offset{12, -9, 40};
    BlendProblem problem;
    problem.grids.push_back(Grid(64, 64, Shifted(Textured, offset)));
    AnchorSides(problem, 0, ALL_SIDES, Textured);
    BlendGrid& grid = problem.grids[0];
    for (int32_t y = 20; y < 30; ++y) {
        for (int32_t x = 10; x < 40; ++x) {
            const size_t p = static_cast<size_t>(y * 64 + x);
            grid.free[p] = 0;
            grid.guide[p * 3] = (x + y) % 2 ? 0.0f : 255.0f;
        }
    }
    problem.anchors.push_back({0, 25 * 64 + 20, 5, {255, 255, 255}});
    problem.links.push_back({0, 25 * 64 + 20, 0, 5 * 64 + 5, 3});
    const auto solved = SolveBlend(problem);
    ASSERT_EQ(solved.size(), 1u);
    const Picture expected = [&](int32_t x, int32_t y) {
        if (grid.free[static_cast<size_t>(y * 64 + x)]) {
            return Textured(x, y);
        }
        const float* guide = grid.guide.data() + static_cast<size_t>(y * 64 + x) * 3;
        return Colour{guide[0], guide[1], guide[2]};
    };
    EXPECT_LT(LargestDifference(grid, solved[0], expected), 0.5f);
}

// The minimum found the slow way: successive over-relaxation of u itself
// on every term of the energy, in double, until nothing changes. Pixels that
// are not free are fixed; u starts at the guide, so a group that no anchor
// reaches is a minimum already and stays.
std::vector<std::vector<double>> ReferenceMinimum(const BlendProblem& problem) {
    struct Term {
        size_t other; // the linked pixel, or SIZE_MAX for an anchor
        double weight;
        std::array<double, 3> target; // anchor: its value; link: g_self - g_other
    };
    std::vector<size_t> start;
    std::vector<double> u;
    for (const BlendGrid& grid : problem.grids) {
        start.push_back(u.size() / 3);
        u.insert(u.end(), grid.guide.begin(), grid.guide.end());
    }
    std::vector<std::vector<Term>> terms(u.size() / 3);
    const auto isFree = [&](int32_t g, int32_t p) {
        return problem.grids[static_cast<size_t>(g)].free[static_cast<size_t>(p)] != 0;
    };
    const auto link = [&](int32_t ga, int32_t pa, int32_t gb, int32_t pb, double w) {
        if (!isFree(ga, pa) || !isFree(gb, pb)) {
            return;
        }
        const size_t a = start[static_cast<size_t>(ga)] + static_cast<size_t>(pa);
        const size_t b = start[static_cast<size_t>(gb)] + static_cast<size_t>(pb);
        std::array<double, 3> difference{};
        for (size_t c = 0; c < 3; ++c) {
            difference[c] = u[a * 3 + c] - u[b * 3 + c];
        }
        terms[a].push_back({b, w, difference});
        terms[b].push_back({a, w, {-difference[0], -difference[1], -difference[2]}});
    };
    for (size_t g = 0; g < problem.grids.size(); ++g) {
        const BlendGrid& grid = problem.grids[g];
        const auto gi = static_cast<int32_t>(g);
        for (int32_t p = 0; p < grid.width * grid.height; ++p) {
            if ((p + 1) % grid.width != 0) {
                link(gi, p, gi, p + 1, 1);
            }
            if (p + grid.width < grid.width * grid.height) {
                link(gi, p, gi, p + grid.width, 1);
            }
        }
    }
    for (const BlendLink& l : problem.links) {
        link(l.gridA, l.pixelA, l.gridB, l.pixelB, l.weight);
    }
    for (const BlendAnchor& a : problem.anchors) {
        if (isFree(a.grid, a.pixel)) {
            terms[start[static_cast<size_t>(a.grid)] + static_cast<size_t>(a.pixel)].push_back(
                {SIZE_MAX, a.weight, {a.value[0], a.value[1], a.value[2]}});
        }
    }
    for (double change = 1; change > 1e-9;) {
        change = 0;
        for (size_t p = 0; p < terms.size(); ++p) {
            for (size_t c = 0; c < 3 && !terms[p].empty(); ++c) {
                double sum = 0, weights = 0;
                for (const Term& t : terms[p]) {
                    sum += t.weight *
                           (t.other == SIZE_MAX ? t.target[c] : u[t.other * 3 + c] + t.target[c]);
                    weights += t.weight;
                }
                const double step = 1.8 * (sum / weights - u[p * 3 + c]);
                u[p * 3 + c] += step;
                change = std::max(change, std::fabs(step));
            }
        }
    }
    std::vector<std::vector<double>> solved;
    for (size_t g = 0; g < problem.grids.size(); ++g) {
        const auto begin = u.begin() + static_cast<std::ptrdiff_t>(start[g] * 3);
        solved.emplace_back(begin,
                            begin + static_cast<std::ptrdiff_t>(problem.grids[g].guide.size()));
    }
    return solved;
}

// Grids of odd and even sizes with random colours, random holes, anchors
// of random weights and values along their sides (several on some pixels),
// and random links between any two pixels, some many to one.
BlendProblem RandomProblem(uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const auto below = [&](int32_t n) {
        return std::uniform_int_distribution<int32_t>(0, n - 1)(random);
    };
    BlendProblem problem;
    const int32_t grids = 1 + below(3);
    for (int32_t g = 0; g < grids; ++g) {
        const int32_t width = 1 + below(26), height = 1 + below(26);
        problem.grids.push_back(Grid(width, height, [&](int32_t, int32_t) {
            return Colour{uniform(0, 255), uniform(0, 255), uniform(0, 255)};
        }));
        for (uint8_t& free : problem.grids.back().free) {
            free = below(10) > 0 ? 1 : 0;
        }
        for (int32_t i = 0; i < width + height; ++i) {
            const bool vertical = below(2) == 1;
            const int32_t x = vertical ? below(2) * (width - 1) : below(width);
            const int32_t y = vertical ? below(height) : below(2) * (height - 1);
            problem.anchors.push_back({g,
                                       y * width + x,
                                       uniform(0.1f, 2),
                                       {uniform(0, 255), uniform(0, 255), uniform(0, 255)}});
        }
    }
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t a = below(grids), b = below(grids);
        const BlendGrid& ga = problem.grids[static_cast<size_t>(a)];
        const BlendGrid& gb = problem.grids[static_cast<size_t>(b)];
        problem.links.push_back(
            {a, below(ga.width * ga.height), b, below(gb.width * gb.height), uniform(0.05f, 1.5f)});
    }
    return problem;
}

TEST(GradientSolver, FindsTheMinimumOfRandomProblems) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const BlendProblem problem = RandomProblem(seed);
        const auto expected = ReferenceMinimum(problem);
        const auto solved = SolveBlend(problem);
        ASSERT_EQ(solved.size(), expected.size());
        double largest = 0;
        for (size_t g = 0; g < solved.size(); ++g) {
            ASSERT_EQ(solved[g].size(), expected[g].size());
            for (size_t i = 0; i < solved[g].size(); ++i) {
                largest = std::max(largest, std::fabs(solved[g][i] - expected[g][i]));
            }
        }
        EXPECT_LT(largest, 0.5);
    }
}

// The gradient of the energy at each solved pixel in each channel: zero at
// the exact minimum.
double LargestGradient(const BlendProblem& problem, const std::vector<std::vector<float>>& u) {
    const BlendGrid& grid = problem.grids[0];
    std::vector<double> gradient(grid.guide.size(), 0);
    const auto value = [&](int32_t p, size_t c) {
        return static_cast<double>(u[0][static_cast<size_t>(p) * 3 + c]) -
               grid.guide[static_cast<size_t>(p) * 3 + c];
    };
    for (int32_t p = 0; p < grid.width * grid.height; ++p) {
        for (int32_t q : {p + 1, p + grid.width}) {
            if ((q == p + 1 && q % grid.width == 0) || q >= grid.width * grid.height) {
                continue;
            }
            for (size_t c = 0; c < 3; ++c) {
                gradient[static_cast<size_t>(p) * 3 + c] += value(p, c) - value(q, c);
                gradient[static_cast<size_t>(q) * 3 + c] += value(q, c) - value(p, c);
            }
        }
    }
    for (const BlendAnchor& a : problem.anchors) {
        for (size_t c = 0; c < 3; ++c) {
            gradient[static_cast<size_t>(a.pixel) * 3 + c] +=
                a.weight * (u[0][static_cast<size_t>(a.pixel) * 3 + c] - a.value[c]);
        }
    }
    double largest = 0;
    for (const double g : gradient) {
        largest = std::max(largest, std::fabs(g));
    }
    return largest;
}

// A tile whose anchors on its four sides are another picture, pixel by
// pixel: nothing in closed form, the solution as a real blend has it.
BlendProblem TileAmongOthers() {
    BlendProblem problem;
    problem.grids.push_back(Grid(256, 256, Textured));
    AnchorSides(problem, 0, ALL_SIDES, [](int32_t x, int32_t y) {
        const Colour colour = Textured(y + 3, x * 2);
        return Colour{colour[1] * 1.2f, colour[2] + 20, colour[0] * 0.8f};
    });
    return problem;
}

TEST(GradientSolver, ConvergesOnATileAmongOtherPictures) {
    const BlendProblem problem = TileAmongOthers();
    const auto solved = SolveBlend(problem);
    ASSERT_EQ(solved.size(), 1u);
    // At the start the anchors pull by up to 200 levels; what is left is the
    // remaining error of the iterations, which stop once it is well inside
    // half a level (a quarter of a level in one pixel alone gives 1 here).
    EXPECT_LT(LargestGradient(problem, solved), 1.0);
}

TEST(GradientSolver, StopsWhenAsked) {
    const BlendProblem problem = TileAmongOthers();
    for (const int polls : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << polls << " polls before the stop");
        int polled = 0;
        const auto solved = SolveBlend(problem, [&] { return polled++ >= polls; });
        EXPECT_TRUE(solved.empty());
        EXPECT_GT(polled, polls);
    }
    EXPECT_EQ(SolveBlend(problem, [] { return false; }).size(), 1u);
}

} // namespace
