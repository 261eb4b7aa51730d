// Integration of a speed curve into an offset map over half frames.
#include "Corvane/parser/document/AAFOffsetMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using namespace corvane;

namespace {

using Interp = AAFEnvelopeInterpolation;
constexpr double kTolerance = 1e-12;

AAFEnvelopePoint pt(double time, double value) {
    return {time, value, 0, 0, 0, 0};
}

} // namespace

// Each case's expected offset is a closed form of the time; the trapezoids are
// exact for the piecewise linear speeds used here.
TEST(OffsetMap, TableOfMaps) {
    struct Case {
        const char *what;
        std::vector<AAFEnvelopePoint> points;
        Interp interpolation;
        double baseFrame;
        std::int64_t start;
        std::optional<std::int64_t> end;
        double firstTime, lastTime;
        std::function<double(double)> offset;
    };
    // Speed 1 + x / 10 from frame 0 to 10: offset = base + x + x^2 / 20.
    auto ramp = [](double t) { return 7 + t + t * t / 20; };
    const Case cases[] = {
        {"one point holds speed 1",
         {pt(0, 1)},
         Interp::linear,
         100,
         0,
         2,
         0,
         2,
         [](double t) { return 100 + t; }},
        {"first point at frame 10, map from 0",
         {pt(10, 1), pt(30, 1)},
         Interp::linear,
         50,
         0,
         20,
         0,
         20,
         [](double t) { return 50 + (t - 10); }},
        {"end absent takes the last point's frame",
         {pt(0, 2), pt(6.75, 2)},
         Interp::constant,
         0,
         0,
         std::nullopt,
         0,
         6,
         [](double t) { return 2 * t; }},
        {"start = end = f0 + 1", {pt(4, 3)}, Interp::cubic, 10, 5, 5, 5, 5, [](double) { return 13.0; }},
        {"linear ramp", {pt(0, 1), pt(10, 2)}, Interp::linear, 7, 0, 10, 0, 10, ramp},
        {"linear ramp, window", {pt(0, 1), pt(10, 2)}, Interp::linear, 7, 3, 8, 3, 8, ramp},
        {"bezier with zero tangents is the same ramp",
         {pt(0, 1), pt(10, 2)},
         Interp::bezier,
         7,
         0,
         10,
         0,
         10,
         ramp},
        // Speed 1 up to frame 5, then 2: only the half frame ending at 5 has a
        // trapezoid across the jump (its last sample already reads the later value).
        {"instant jump",
         {pt(0, 1), pt(5, 1), pt(5, 2), pt(10, 2)},
         Interp::linear,
         0,
         0,
         10,
         0,
         10,
         [](double t) { return t <= 4.5 ? t : 5.05 + 2 * (t - 5); }},
    };
    for (const Case &c : cases) {
        std::optional<std::vector<AAFOffsetMap::Entry>> map =
            AAFOffsetMap::generate(c.points, c.interpolation, c.baseFrame, c.start, c.end);
        ASSERT_TRUE(map.has_value()) << c.what;
        ASSERT_EQ(map->size(), static_cast<std::size_t>(2 * (c.lastTime - c.firstTime) + 1)) << c.what;
        for (std::size_t i = 0; i < map->size(); ++i) {
            double t = c.firstTime + 0.5 * static_cast<double>(i);
            EXPECT_EQ((*map)[i].time, t) << c.what;
            EXPECT_NEAR((*map)[i].offset, c.offset(t), kTolerance) << c.what << " at " << t;
        }
    }
}

TEST(OffsetMap, RangesWithoutAMap) {
    const std::vector<AAFEnvelopePoint> atTen{pt(10, 1), pt(20, 1)};
    const std::vector<AAFEnvelopePoint> none;
    struct Case {
        const char *what;
        const std::vector<AAFEnvelopePoint> &points;
        std::int64_t start;
        std::optional<std::int64_t> end;
    };
    const Case cases[] = {
        {"no points", none, 0, 10},
        {"end before start", atTen, 12, 11},
        {"end before the first point's frame", atTen, 0, 5},
        {"one-frame range at the first point", atTen, 10, 10},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(AAFOffsetMap::generate(c.points, Interp::linear, 0, c.start, c.end).has_value())
            << c.what;
}

// A damaged control-point time must not cost an entry per half frame of a
// billion-frame span, nor overflow the frame arithmetic.
TEST(OffsetMap, HugeOrDamagedRangesReturnAtOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t limit = AAFOffsetMap::maxSpanFrames;
    struct Case {
        const char *what;
        std::vector<AAFEnvelopePoint> points;
        std::int64_t start;
        std::optional<std::int64_t> end;
    };
    const Case cases[] = {
        {"last point far out, end absent", {pt(0, 1), pt(4e9, 1)}, 0, std::nullopt},
        {"first point far before start", {pt(-4e9, 1), pt(10, 1)}, 0, 10},
        {"one frame past the limit", {pt(0, 1)}, 0, limit + 1},
        {"whole 64-bit range", {pt(0, 1)}, min, max},
        {"end at the largest frame", {pt(0, 1)}, max - 1, max},
        {"first point beyond 64 bits", {pt(1e300, 1)}, 0, 10},
        {"last point beyond 64 bits, end absent", {pt(0, 1), pt(-1e300, 1)}, 0, std::nullopt},
        {"first point not a number", {pt(nan, 1), pt(10, 1)}, 0, 10},
        {"infinite speed", {pt(0, std::numeric_limits<double>::infinity())}, 0, 10},
        {"speeds whose integral overflows", {pt(0, 1.7e308), pt(10, 1.7e308)}, 0, 10},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(AAFOffsetMap::generate(c.points, Interp::linear, 0, c.start, c.end).has_value())
            << c.what;
    EXPECT_FALSE(AAFOffsetMap::generate({{pt(0, 1)}}, Interp::linear, nan, 0, 2).has_value());
}

// The cubic curve through points on a line follows it on interior segments; the
// map is based at the first point, so compare offsets from frame 0 on.
TEST(OffsetMap, CubicOnALineIntegratesTheLine) {
    const std::vector<AAFEnvelopePoint> points{pt(-10, 0), pt(0, 1), pt(10, 2), pt(20, 3)};
    auto map = AAFOffsetMap::generate(points, Interp::cubic, 7, 0, 10);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 21u);
    const double at0 = map->front().offset;
    for (const AAFOffsetMap::Entry &entry : *map)
        EXPECT_NEAR(entry.offset - at0, entry.time + entry.time * entry.time / 20, kTolerance) << entry.time;
}

TEST(OffsetMap, FramesAtTheEdgesOfTheIntegerRange) {
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    auto map = AAFOffsetMap::generate({{pt(-9223372036854775808.0, 1)}}, Interp::linear, 0, min, min + 1);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 3u);
    EXPECT_EQ(map->front().offset, 0.0);
}

TEST(OffsetMap, LongProgrammeIsStillMapped) {
    // Three hours at 60 frames per second, windowed to its last frames.
    const std::vector<AAFEnvelopePoint> points{pt(0, 1)};
    const std::int64_t frames = 3 * 3600 * 60;
    auto map = AAFOffsetMap::generate(points, Interp::constant, 0, frames - 1, frames);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 3u);
    EXPECT_EQ(map->back().time, static_cast<double>(frames));
    EXPECT_NEAR(map->back().offset, static_cast<double>(frames), 1e-6);
}
