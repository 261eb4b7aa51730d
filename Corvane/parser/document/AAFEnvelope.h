#pragma once
// Control-point curves: a list of (time, value) points with optional tangent
// handles, joined by one of four interpolations, evaluated at any time.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

// One control point. The tangent fields are offsets from the point: the
// in-handle lies at (time + inTangentPos, value + inTangentVal), the out-handle
// at (time + outTangentPos, value + outTangentVal).
struct AAFEnvelopePoint {
    double time = 0;
    double value = 0;
    double inTangentPos = 0;
    double inTangentVal = 0;
    double outTangentPos = 0;
    double outTangentVal = 0;

    friend bool operator==(const AAFEnvelopePoint &, const AAFEnvelopePoint &) = default;
};

enum class AAFEnvelopeInterpolation { constant, linear, bezier, cubic };

// The interpolation named by an AAF InterpolationDefinition name: the first of
// "Constant", "Linear", "Bezier", "Cubic" that the name contains (case-sensitive);
// absent when it contains none.
std::optional<AAFEnvelopeInterpolation> aafEnvelopeInterpolation(std::string_view interpolationDefName);

// Curve evaluation over a point list in ascending time (the list is not sorted here).
struct AAFEnvelope {
    AAFEnvelope() = delete;

    // The curve's value at time x: the first value before the first point, the
    // last value after the last point. At an instant jump (several points with
    // the same time) the latest of them holds from that time on. Absent for an
    // empty list, when a Bezier or cubic segment has no parameter for x, and
    // whenever the result would not be a number.
    static std::optional<double> value(double at, std::span<const AAFEnvelopePoint> points,
                                       AAFEnvelopeInterpolation interpolation);

    // Helpers of value(), public for their tests.
    // Index of a point whose time equals x, else of the last point whose time is
    // below x; never below 0 (0 also for an empty list).
    static std::size_t segmentIndex(std::span<const AAFEnvelopePoint> points, double x);
    // The real roots in [-1e-10, 1.0000000001] of the cubic Bezier polynomial
    // with control values a, b, c, d, in the order found.
    static std::vector<double> solveBezierParameter(double a, double b, double c, double d);
};

} // namespace corvane
