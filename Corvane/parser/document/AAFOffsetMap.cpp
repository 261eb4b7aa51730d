#include "Corvane/parser/document/AAFOffsetMap.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// A point time as a whole frame, truncated toward zero; absent when it is not
// a number or lies outside the 64-bit range.
std::optional<std::int64_t> wholeFrame(double time) {
    if (!std::isfinite(time))
        return std::nullopt;
    double whole = std::trunc(time);
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// The speed integrated over the half frame that ends at t: five trapezoids.
std::optional<double> halfFrameArea(double t, std::span<const AAFEnvelopePoint> points,
                                    AAFEnvelopeInterpolation interpolation) {
    const double g = t - 0.5;
    const double h = (t - g) / 5;
    double samples[6];
    for (int k = 0; k <= 5; ++k) {
        std::optional<double> y = AAFEnvelope::value(g + k * h, points, interpolation);
        if (!y)
            return std::nullopt;
        samples[k] = *y;
    }
    double area = 0.0;
    for (int k = 0; k < 5; ++k)
        area += h * (samples[k] + samples[k + 1]) * 0.5;
    return area;
}

} // namespace

std::optional<std::vector<AAFOffsetMap::Entry>>
AAFOffsetMap::generate(std::span<const AAFEnvelopePoint> points, AAFEnvelopeInterpolation interpolation,
                       double baseFrame, std::int64_t start, std::optional<std::int64_t> end) {
    if (points.empty() || !std::isfinite(baseFrame))
        return std::nullopt;
    std::optional<std::int64_t> f0 = wholeFrame(points.front().time);
    if (!f0)
        return std::nullopt;
    if (!end)
        end = wholeFrame(points.back().time);
    if (!end || *end < start)
        return std::nullopt;

    // A range that ends before the first point's frame never reaches the entry
    // the map is based on.
    if (*end < *f0)
        return std::nullopt;
    // Integrate from lo up to end; a one-frame range at the first point gives no map.
    const std::int64_t lo = std::min(start, *f0);
    const std::int64_t last = *end;
    if (lo >= last)
        return std::nullopt;
    // Compare the span in unsigned arithmetic: last - lo can exceed the signed range.
    const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(lo);
    if (span > static_cast<std::uint64_t>(maxSpanFrames))
        return std::nullopt;

    // One pass: keep only the entries inside [start, end], and the running sum at
    // the first point's frame, by which the kept entries are re-based at the end.
    const double startTime = static_cast<double>(start);
    const double f0Time = static_cast<double>(*f0);
    std::vector<Entry> entries;
    entries.reserve(
        2 * static_cast<std::size_t>(static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(start)) +
        1);
    std::optional<double> sumAtF0;
    double sum = 0.0;
    for (std::uint64_t n = 0; n <= span; ++n) {
        const double whole =
            static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + n));
        for (int half = 0; half < 2; ++half) {
            if (half == 1 && n == span)
                break;
            const double t = half == 0 ? whole : whole + 0.5;
            std::optional<double> area = halfFrameArea(t, points, interpolation);
            if (!area)
                return std::nullopt;
            sum += *area;
            if (!std::isfinite(sum))
                return std::nullopt;
            if (!sumAtF0 && t == f0Time)
                sumAtF0 = sum;
            if (t >= startTime)
                entries.push_back({t, sum});
        }
    }
    if (!sumAtF0)
        return std::nullopt;
    const double delta = *sumAtF0 - baseFrame;
    for (Entry &entry : entries)
        entry.offset -= delta;
    return entries;
}

} // namespace corvane
