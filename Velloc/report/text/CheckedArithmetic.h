#pragma once
// Arithmetic on counts that come from a file (edit units, samples, bytes,
// timecode fields): every sum and product is checked, so a hostile value
// gives a defined result instead of signed overflow. A required count that
// would leave the 64-bit range saturates at its limit; an optional one becomes
// absent.
#include <cstdint>
#include <limits>
#include <optional>

namespace velloc {

inline constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

inline std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

inline std::optional<std::int64_t> checkedSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

inline std::optional<std::int64_t> checkedMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// A 128-bit intermediate clamped into the 64-bit range.
inline std::int64_t saturated(__int128 v) {
    if (v > int64Max)
        return int64Max;
    if (v < int64Min)
        return int64Min;
    return static_cast<std::int64_t>(v);
}

// n ÷ d rounded down (toward negative infinity), d above 0: the whole units
// that begin at or before n ÷ d, on either side of zero.
inline __int128 flooredQuotient(__int128 n, __int128 d) {
    const __int128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    return saturated(static_cast<__int128>(a) + b);
}

inline std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    return saturated(static_cast<__int128>(a) - b);
}

inline std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    return saturated(static_cast<__int128>(a) * b);
}

// |v| without overflow: the magnitude of INT64_MIN is 2^63, which only an
// unsigned type holds.
inline std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// x rounded to the nearest integer, halves away from zero, when x is finite
// and the result lies in the 64-bit range; nothing otherwise.
std::optional<std::int64_t> roundedToInt64(double x);

// The same rounding with non-finite and out-of-range values clamped: NaN gives
// 0, and the infinities and values beyond the range give the nearer limit.
std::int64_t saturatingRound(double x);

} // namespace velloc
