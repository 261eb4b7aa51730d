#include "Velloc/report/text/CheckedArithmetic.h"

#include <cmath>

namespace velloc {

namespace {

// 2^63 exactly; every double below it (and at or above -2^63) converts to a
// 64-bit integer without leaving the range.
constexpr double twoPow63 = 9223372036854775808.0;

} // namespace

std::optional<std::int64_t> roundedToInt64(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = std::round(x);
    if (r >= twoPow63 || r < -twoPow63)
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

std::int64_t saturatingRound(double x) {
    if (std::isnan(x))
        return 0;
    if (const auto r = roundedToInt64(x))
        return *r;
    return x > 0 ? int64Max : int64Min;
}

} // namespace velloc
