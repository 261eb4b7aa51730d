// Control-point curves: interpolation names, the segment search, the Bezier
// parameter solver and curve values for each interpolation.
#include "Corvane/parser/document/AAFEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace corvane;

namespace {

using Interp = AAFEnvelopeInterpolation;
// Used for curve values. The solver test allows 1e-9 instead, since its roots are compared
// directly.
constexpr double kTolerance = 1e-12;

// A point without handles. The last four fields are the in-handle and then the out-handle, each a
// time and value offset from the point itself.
AAFEnvelopePoint pt(double time, double value) {
    return {time, value, 0, 0, 0, 0};
}

} // namespace

// The word is searched for anywhere in the name, which is why "LinearConstant" depends on the
// order of the tests and "LogInterp" matches nothing.
TEST(EnvelopeInterpolation, NameMatchesFirstWordInOrder) {
    struct Case {
        const char *name;
        std::optional<Interp> expected;
    };
    const Case cases[] = {
        {"LinearInterp", Interp::linear},
        {"CubicInterpolator", Interp::cubic},
        {"ConstantInterp", Interp::constant},
        {"BezierInterpolator", Interp::bezier},
        {"LinearConstant", Interp::constant}, // "Constant" is tested first
        {"LogInterp", std::nullopt},
        {"BSplineInterp", std::nullopt},
        {"constant", std::nullopt}, // case-sensitive
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(aafEnvelopeInterpolation(c.name), c.expected) << c.name;
}

// An x before the first point gives 0, the same as an x inside the first segment, so a caller must
// compare x with the first time to tell them apart.
TEST(EnvelopeSegmentIndex, FindsEqualOrLastBelow) {
    const std::vector<AAFEnvelopePoint> points{pt(0, 0), pt(10, 0), pt(20, 0)};
    const std::pair<double, std::size_t> cases[] = {{-1, 0}, {0, 0},  {5, 0}, {10, 1},
                                                    {15, 1}, {20, 2}, {25, 2}};
    for (auto [x, index] : cases)
        EXPECT_EQ(AAFEnvelope::segmentIndex(points, x), index) << x;
    // Index 0 comes back even without points, so it is not a valid subscript until the caller has
    // checked for an empty list.
    EXPECT_EQ(AAFEnvelope::segmentIndex({}, 3), 0u);
}

// The four inputs are Bernstein coefficients of a cubic in s, and only roots between 0 and 1 are
// returned. The roots are not sorted: the expected lists follow the order in which the solver
// finds them, so changing its formulas can break this test even if the roots are right.
TEST(EnvelopeSolver, RootsInRangeInOrderFound) {
    struct Case {
        const char *what;
        double a, b, c, d;
        std::vector<double> roots;
    };
    // (s - 0.2)(s - 0.5)(s - 0.8) = s^3 - 1.5 s^2 + 0.66 s - 0.08 in Bernstein form.
    const double a3 = -0.08, b3 = a3 + 0.66 / 3, c3 = (-1.5 - 3 * a3 + 6 * b3) / 3,
                 d3 = 1 + a3 - 3 * b3 + 3 * c3;
    // s^2 - s + 0.1875 = (s - 0.25)(s - 0.75), no cubic term.
    const double a2 = 0.1875, b2 = a2 - 1.0 / 3, c2 = (1 - 3 * a2 + 6 * b2) / 3, d2 = a2 - 3 * b2 + 3 * c2;
    // The straight lines are control values 0, 1/3, 2/3 and 1 less a target, the form a curve
    // takes when asked where it reaches that target: 0.25 is met at s = 0.25, while 2 would need s
    // = 2 and gives no root. The triple root is reported twice, so callers must accept duplicates.
    const Case cases[] = {
        {"straight line", 0 - 0.25, 1.0 / 3 - 0.25, 2.0 / 3 - 0.25, 1 - 0.25, {0.25}},
        {"straight line, root outside", -2, 1.0 / 3 - 2, 2.0 / 3 - 2, -1, {}},
        {"constant, no root", 1, 1, 1, 1, {}},
        {"quadratic", a2, b2, c2, d2, {0.75, 0.25}},
        {"three real roots", a3, b3, c3, d3, {0.8, 0.2, 0.5}},
        // 3((s - 1)^3 + 1/8): one real root.
        {"one real root", -2.625, 0.375, 0.375, 0.375, {0.5}},
        // (s - 0.5)^3: the discriminant is exactly zero.
        {"triple root", -0.125, 0.125, -0.125, 0.125, {0.5, 0.5}},
    };
    for (const Case &c : cases) {
        std::vector<double> roots = AAFEnvelope::solveBezierParameter(c.a, c.b, c.c, c.d);
        // The counts must match before the loop indexes both lists.
        ASSERT_EQ(roots.size(), c.roots.size()) << c.what;
        for (std::size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-9) << c.what << " root " << i;
    }
}

// Outside the points the curve holds the value of the nearest end. Between them each expected
// number is worked out by hand from the points, so a failure shows a changed formula and not mere
// rounding.
TEST(EnvelopeValue, TableOfCurveValues) {
    const std::vector<AAFEnvelopePoint> ramp{pt(0, 0), pt(10, 100)};
    const std::vector<AAFEnvelopePoint> three{pt(0, 0), pt(10, 100), pt(20, 40)};
    // Handles at a third of the span each: time runs linearly with the parameter,
    // so s = x / 3 and y = 9 s (1 - s)^2 + 3 s^3.
    const std::vector<AAFEnvelopePoint> thirds{{0, 0, 0, 0, 1, 3}, {3, 3, -1, -3, 0, 0}};
    // The out-handle (6, 12) reaches past the next point and is pulled back to
    // (3, 6); with the in-handle on the point, x = 3 (1 - (1 - s)^3).
    const std::vector<AAFEnvelopePoint> longHandle{{0, 0, 0, 0, 6, 12}, {3, 3, 0, 0, 0, 0}};
    const std::vector<AAFEnvelopePoint> line{pt(0, 0), pt(1, 1), pt(2, 2), pt(3, 3)};
    // Symmetric about time 1, so a value on the falling side must equal the one at the mirrored
    // time on the rising side.
    const std::vector<AAFEnvelopePoint> peak{pt(0, 0), pt(1, 1), pt(2, 0)};
    struct Case {
        const char *what;
        const std::vector<AAFEnvelopePoint> &points;
        Interp interpolation;
        double x;
        double expected;
    };
    const Case cases[] = {
        {"linear inside", ramp, Interp::linear, 5, 50},
        {"linear before the first point", ramp, Interp::linear, -3, 0},
        {"linear after the last point", ramp, Interp::linear, 12, 100},
        {"linear at a point", three, Interp::linear, 10, 100},
        {"linear second segment", three, Interp::linear, 15, 70},
        {"constant below the next point", ramp, Interp::constant, 9.999, 0},
        {"constant at the next point", ramp, Interp::constant, 10, 100},
        {"constant before the first point", ramp, Interp::constant, -1, 0},
        {"bezier, zero tangents: straight line", ramp, Interp::bezier, 2.5, 25},
        {"bezier, zero tangents: straight line", ramp, Interp::bezier, 7, 70},
        {"bezier, handles at thirds, s = 1/2", thirds, Interp::bezier, 1.5, 1.5},
        {"bezier, handles at thirds, s = 1/3", thirds, Interp::bezier, 1, 13.0 / 9},
        {"bezier, clamped out-handle, s = 1/2", longHandle, Interp::bezier, 2.625, 3.75},
        {"cubic, interior segment of a line", line, Interp::cubic, 1.25, 1.25},
        {"cubic, interior segment of a line", line, Interp::cubic, 1.9, 1.9},
        {"cubic, rising to a peak, s = 1/2", peak, Interp::cubic, 0.5, 0.5},
        // Flat handles on both ends: h1 = (0.4, 0), h2 = (0.6, 1); s = 3/4.
        {"cubic, rising to a peak, s = 3/4", peak, Interp::cubic, 0.73125, 0.84375},
        {"cubic, falling from a peak, mirror", peak, Interp::cubic, 2 - 0.73125, 0.84375},
    };
    for (const Case &c : cases) {
        std::optional<double> v = AAFEnvelope::value(c.x, c.points, c.interpolation);
        ASSERT_TRUE(v.has_value()) << c.what << " at " << c.x;
        EXPECT_NEAR(*v, c.expected, kTolerance) << c.what << " at " << c.x;
    }
    EXPECT_FALSE(AAFEnvelope::value(0, {}, Interp::linear).has_value());
}

// An instant jump is two or more points with one time: the latest of them holds
// from that time on, and no segment of zero length is ever divided by.
TEST(EnvelopeValue, InstantJumpHoldsLaterValueAndGivesNoNaN) {
    // Between times 0 and 5 the curve heads for the first point at 5, and from 5 on it starts at
    // the last one there.
    const std::vector<AAFEnvelopePoint> jump{pt(0, 0), pt(5, 10), pt(5, 20), pt(10, 30)};
    const std::vector<AAFEnvelopePoint> tripleJump{pt(0, 1), pt(5, 1), pt(5, 7), pt(5, 2), pt(10, 2)};
    for (Interp interpolation : {Interp::constant, Interp::linear, Interp::bezier, Interp::cubic}) {
        // Compared exactly: at a point's own time its stored value is expected, whatever the
        // interpolation.
        EXPECT_EQ(AAFEnvelope::value(5, jump, interpolation), 20.0);
        EXPECT_EQ(AAFEnvelope::value(5, tripleJump, interpolation), 2.0);
        // The step 0.125 is exact in binary, so the loop lands on 5 itself, and it runs one unit
        // past either end.
        for (double x = -1; x <= 11; x += 0.125) {
            for (const auto *points : {&jump, &tripleJump}) {
                std::optional<double> v = AAFEnvelope::value(x, *points, interpolation);
                ASSERT_TRUE(v.has_value()) << x;
                EXPECT_TRUE(std::isfinite(*v)) << x;
            }
        }
    }
    // On the way to (5, 10), time 4 is four fifths of the span, giving 8; below, 7.5 lies halfway
    // from (5, 20) to (10, 30), giving 25.
    EXPECT_NEAR(*AAFEnvelope::value(4, jump, Interp::linear), 8, kTolerance);
    EXPECT_NEAR(*AAFEnvelope::value(7.5, jump, Interp::linear), 25, kTolerance);
    const std::vector<AAFEnvelopePoint> allAtOne{pt(3, 1), pt(3, 2)};
    EXPECT_EQ(AAFEnvelope::value(3, allAtOne, Interp::linear), 2.0);
    // Before a group of points at one time the first of them counts, and at that time the last.
    EXPECT_EQ(AAFEnvelope::value(2, allAtOne, Interp::linear), 1.0);
}

// NaN or infinity in a time, value, handle or the asked x must end in no value or a finite one,
// never in a non-finite result.
TEST(EnvelopeValue, DamagedNumbersGiveNoValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<AAFEnvelopePoint> ramp{pt(0, 0), pt(10, 100)};
    const std::vector<AAFEnvelopePoint> infiniteValue{pt(0, inf), pt(10, 100)};
    const std::vector<AAFEnvelopePoint> nanTime{pt(0, 0), pt(nan, 100), pt(10, 5)};
    const std::vector<AAFEnvelopePoint> nanHandle{{0, 0, 0, 0, nan, 1}, {10, 100, 0, 0, 0, 0}};
    for (Interp interpolation : {Interp::constant, Interp::linear, Interp::bezier, Interp::cubic}) {
        for (double x : {nan, -1.0, 0.0, 3.0, 10.0}) {
            for (const auto *points : {&ramp, &infiniteValue, &nanTime, &nanHandle}) {
                std::optional<double> v = AAFEnvelope::value(x, *points, interpolation);
                // Both outcomes are accepted, because whether the damaged number is used at all
                // depends on x and the interpolation.
                if (v) {
                    EXPECT_TRUE(std::isfinite(*v)) << x;
                }
            }
        }
        if (interpolation != Interp::constant) { // a step curve never reads x past the search
            EXPECT_FALSE(AAFEnvelope::value(nan, ramp, interpolation).has_value());
        }
        // The first point itself is infinite, so even the step curve, which does no arithmetic on
        // it, must refuse to return it.
        EXPECT_FALSE(AAFEnvelope::value(0, infiniteValue, interpolation).has_value());
    }
}
