#include "Corvane/parser/document/AAFEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace corvane {

namespace {

// Cube root as the double power 1/3 of the magnitude, negated for a negative number.
double signedCubeRoot(double v) {
    constexpr double third = 0.3333333333333333;
    return v < 0 ? -std::pow(-v, third) : std::pow(v, third);
}

bool rising(double slope) {
    return slope >= 0;
}

// Only numbers leave this unit: a curve over damaged values (an infinite or
// non-number time or value) gives no value rather than a non-number.
std::optional<double> numberOrAbsent(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Handle {
    double t;
    double y;
};

// Evaluates the Bezier segment from (t0, y0) to (t1, y1) with handles h1, h2 at x.
std::optional<double> bezierSegment(double x, double t0, double y0, Handle h1, Handle h2, double t1,
                                    double y1) {
    // Keep the handles inside [t0, t1] so that time stays monotonic along the
    // segment; a handle reaching past the far end is pulled back along its own line.
    if (h1.t > t1) {
        h1.y = y0 + (h1.y - y0) * (t1 - t0) / (h1.t - t0);
        h1.t = t1;
    } else {
        h1.t = std::max(h1.t, t0);
    }
    if (h2.t < t0) {
        h2.y = y1 + (h2.y - y1) * (t0 - t1) / (h2.t - t1);
        h2.t = t0;
    } else {
        h2.t = std::min(h2.t, t1);
    }
    std::vector<double> roots = AAFEnvelope::solveBezierParameter(t0 - x, h1.t - x, h2.t - x, t1 - x);
    if (roots.empty())
        return std::nullopt;
    double s = roots.front();
    if (!(s >= 0))
        s = 0;
    else if (s > 1)
        s = 1;
    double r = 1 - s;
    return numberOrAbsent(y0 * r * r * r + 3 * h1.y * s * r * r + 3 * h2.y * s * s * r + y1 * s * s * s);
}

// Automatic handles for the segment i -> i + 1: at 0.4 of the span from each end,
// flat at a local extreme, otherwise along a slope that keeps the curve from
// overshooting its neighbours.
std::optional<double> cubicSegment(double x, std::span<const AAFEnvelopePoint> points, std::size_t i) {
    const AAFEnvelopePoint &p0 = points[i];
    const AAFEnvelopePoint &p1 = points[i + 1];
    double t0 = p0.time, y0 = p0.value, t1 = p1.time, y1 = p1.value;
    double span = t1 - t0;
    double tp = t0 - 0.5 * span, yp = y0;
    if (i > 0) {
        tp = points[i - 1].time;
        yp = points[i - 1].value;
    }
    double tn = t1 + 0.5 * span, yn = y1;
    if (i + 2 < points.size()) {
        tn = points[i + 2].time;
        yn = points[i + 2].value;
    }
    double sPrev = (y0 - yp) / (t0 - tp);
    double sSeg = (y1 - y0) / span;
    double sNext = (yn - y1) / (tn - t1);
    double sA = (y1 - yp) / (t1 - tp);
    double sB = (yn - y0) / (tn - t0);

    double o = 0;
    if (rising(sPrev) == rising(sSeg) && rising(sA) == rising(sSeg) && y1 != yp)
        o = 0.4 * span * sA * (2 * std::min(std::fabs(y0 - yp), std::fabs(y1 - y0)) / std::fabs(y1 - yp));
    double u = 0;
    if (rising(sSeg) == rising(sNext) && rising(sB) == rising(sNext) && yn != y0)
        u = -(0.4 * span * sB * (2 * std::min(std::fabs(y1 - y0), std::fabs(yn - y1)) / std::fabs(yn - y0)));
    if (t1 <= t0)
        return numberOrAbsent(y0);
    return bezierSegment(x, t0, y0, {t0 + 0.4 * span, y0 + o}, {t1 - 0.4 * span, y1 + u}, t1, y1);
}

} // namespace

std::optional<AAFEnvelopeInterpolation> aafEnvelopeInterpolation(std::string_view interpolationDefName) {
    if (interpolationDefName.find("Constant") != std::string_view::npos)
        return AAFEnvelopeInterpolation::constant;
    if (interpolationDefName.find("Linear") != std::string_view::npos)
        return AAFEnvelopeInterpolation::linear;
    if (interpolationDefName.find("Bezier") != std::string_view::npos)
        return AAFEnvelopeInterpolation::bezier;
    if (interpolationDefName.find("Cubic") != std::string_view::npos)
        return AAFEnvelopeInterpolation::cubic;
    return std::nullopt;
}

std::size_t AAFEnvelope::segmentIndex(std::span<const AAFEnvelopePoint> points, double x) {
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(points.size()) - 1;
    while (lo <= hi) {
        std::ptrdiff_t mid = lo + (hi - lo) / 2;
        double t = points[static_cast<std::size_t>(mid)].time;
        if (t < x)
            lo = mid + 1;
        else if (x < t)
            hi = mid - 1;
        else
            return static_cast<std::size_t>(mid);
    }
    return hi < 0 ? 0 : static_cast<std::size_t>(hi);
}

std::optional<double> AAFEnvelope::value(double x, std::span<const AAFEnvelopePoint> points,
                                         AAFEnvelopeInterpolation interpolation) {
    if (points.empty())
        return std::nullopt;
    std::size_t i = segmentIndex(points, x);
    // An instant jump is stored as several points with one time; the search may
    // land on any of them, and the latest holds from that time on. Going on from
    // an earlier one would make a segment of zero length.
    while (i + 1 < points.size() && points[i + 1].time == points[i].time && x >= points[i].time)
        ++i;
    const AAFEnvelopePoint &p0 = points[i];
    double t0 = p0.time, y0 = p0.value;
    if (x < t0 || i + 1 == points.size() || interpolation == AAFEnvelopeInterpolation::constant)
        return numberOrAbsent(y0);
    const AAFEnvelopePoint &p1 = points[i + 1];
    double t1 = p1.time, y1 = p1.value;
    double span = t1 - t0;
    switch (interpolation) {
    case AAFEnvelopeInterpolation::constant:
        break;
    case AAFEnvelopeInterpolation::linear:
        if (span == 0)
            return numberOrAbsent(y1);
        return numberOrAbsent(y0 + (y1 - y0) * ((x - t0) / span));
    case AAFEnvelopeInterpolation::bezier:
        if (t1 <= t0)
            return numberOrAbsent(y0);
        return bezierSegment(x, t0, y0, {t0 + p0.outTangentPos, y0 + p0.outTangentVal},
                             {t1 + p1.inTangentPos, y1 + p1.inTangentVal}, t1, y1);
    case AAFEnvelopeInterpolation::cubic:
        return cubicSegment(x, points, i);
    }
    return numberOrAbsent(y0);
}

std::vector<double> AAFEnvelope::solveBezierParameter(double a, double b, double c, double d) {
    const double A = -a + 3 * b - 3 * c + d;
    const double B = 3 * a - 6 * b + 3 * c;
    const double C = 3 * b - 3 * a;
    const double D = a;
    constexpr double eps = 1e-10;
    double candidates[3];
    int count = 0;
    if (std::fabs(A) < eps) {
        if (std::fabs(B) < eps) {
            if (std::fabs(C) >= eps)
                candidates[count++] = -D / C;
        } else {
            double disc = C * C - 4 * B * D;
            double root = std::sqrt(disc); // a negative discriminant gives non-numbers, rejected below
            candidates[count++] = (root - C) / (2 * B);
            candidates[count++] = (-C - root) / (2 * B);
        }
    } else {
        const double bp = B / A, cp = C / A, dp = D / A;
        const double p = (3 * cp - bp * bp) / 3;
        const double q = (27 * dp + 2 * bp * bp * bp - 9 * bp * cp) / 27;
        const double disc = (p / 3) * (p / 3) * (p / 3) + (q / 2) * (q / 2);
        const double shift = bp / 3;
        if (disc < 0) {
            double r = std::sqrt((-p / 3) * (-p / 3) * (-p / 3));
            double phi = std::acos(std::clamp(-q / (2 * r), -1.0, 1.0));
            double m = 2 * std::pow(r, 0.3333333333333333);
            candidates[count++] = m * std::cos(phi / 3) - shift;
            candidates[count++] = m * std::cos((phi + 2 * std::numbers::pi) / 3) - shift;
            candidates[count++] = m * std::cos((phi + 4 * std::numbers::pi) / 3) - shift;
        } else if (disc > 0) {
            double w = std::sqrt(disc);
            candidates[count++] = signedCubeRoot(w - q / 2) - signedCubeRoot(q / 2 + w) - shift;
        } else {
            double u = -signedCubeRoot(q / 2);
            candidates[count++] = 2 * u - shift;
            candidates[count++] = -u - shift;
        }
    }
    std::vector<double> roots;
    for (int k = 0; k < count; ++k)
        if (candidates[k] >= -eps && candidates[k] <= 1.0000000001)
            roots.push_back(candidates[k]);
    return roots;
}

} // namespace corvane
