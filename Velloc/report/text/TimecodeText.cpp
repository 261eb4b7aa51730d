#include "Velloc/report/text/TimecodeText.h"

#include "Velloc/report/text/CheckedArithmetic.h"

#include <cmath>
#include <numeric>

namespace velloc {

using corvane::AAFParsedRational;

namespace {

using U128 = unsigned __int128;
using I128 = __int128;

// A short text built in place: every time text of the report fits (a sign,
// two fields of at most 39 digits each and the fixed ones), so it is made
// into a std::string once, without growing. The cursor is a local pointer,
// so that writing a character does not make the compiler read it again.
struct ShortText {
    char text[128];
    char *end = text;

    std::string str() const { return std::string(text, static_cast<std::size_t>(end - text)); }
};

char *put(char *at, char c) {
    *at = c;
    return at + 1;
}

// The fixed fields of a time: minutes and seconds (below 100), milliseconds
// (below 1000).
inline char *putTwoDigits(char *at, std::uint64_t v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
    return at + 2;
}

inline char *putThreeDigits(char *at, std::uint64_t v) {
    at[0] = static_cast<char>('0' + v / 100);
    return putTwoDigits(at + 1, v % 100);
}

// Decimal digits, zero-padded to at least `width` (at most 3).
char *putDecimal(char *at, std::uint64_t v, std::size_t width) {
    if (width == 2 && v < 100)
        return putTwoDigits(at, v);
    char digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (std::size_t padded = n; padded < width; ++padded)
        *at++ = '0';
    while (n)
        *at++ = digits[--n];
    return at;
}

char *putDecimal(char *at, U128 v, std::size_t width) {
    if (v <= UINT64_MAX)
        return putDecimal(at, static_cast<std::uint64_t>(v), width);
    // Past 2^64 a count has 20 digits, more than any width asks for.
    char digits[40]; // 2^128 has 39 digits
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    while (n)
        *at++ = digits[--n];
    return at;
}

// sign hh:mm:ss<separator>ff, from whole seconds and the frame remainder.
template <class Count> std::string timecodeText(bool negative, Count seconds, Count frame, char separator) {
    ShortText out;
    char *at = out.text;
    if (negative)
        at = put(at, '-');
    at = putDecimal(at, seconds / 3600, 2);
    at = put(at, ':');
    at = putTwoDigits(at, static_cast<std::uint64_t>(seconds / 60 % 60));
    at = put(at, ':');
    at = putTwoDigits(at, static_cast<std::uint64_t>(seconds % 60));
    at = put(at, separator);
    out.end = putDecimal(at, frame, 2);
    return out.str();
}

// The same from a frame count and a frame base above 0, in 64 bits when the
// count fits them (nearly always: the wide division is many times slower).
std::string timecodeFromFrames(bool negative, U128 count, U128 base, char separator) {
    if (count <= UINT64_MAX && base <= UINT64_MAX) {
        const auto narrowCount = static_cast<std::uint64_t>(count);
        const auto narrowBase = static_cast<std::uint64_t>(base);
        return timecodeText(negative, narrowCount / narrowBase, narrowCount % narrowBase, separator);
    }
    return timecodeText(negative, count / base, count % base, separator);
}

// The quotient of a wide product by a 64-bit divisor above 0.
U128 dividedWide(U128 product, std::uint64_t divisor) {
    if (product <= UINT64_MAX)
        return static_cast<std::uint64_t>(product) / divisor;
    return product / divisor;
}

// The drop-frame renumbering on a wide count, so that no step can overflow.
I128 dropFrameAdjustedWide(I128 f, std::int64_t fps) {
    const I128 drop = saturatingRound(static_cast<double>(fps) * 0.066666);
    const I128 perMinute = I128{fps} * 60 - drop;
    const I128 perTenMinutes = I128{fps} * 600 - drop * 9;
    if (perMinute <= 0 || perTenMinutes <= 0)
        return f;
    const I128 t = f / perTenMinutes;
    const I128 m = f - t * perTenMinutes;
    I128 adjusted = f + drop * 9 * t;
    if (m >= drop)
        adjusted += drop * ((m - drop) / perMinute);
    return adjusted;
}

} // namespace

namespace {

ReducedRatio computedRatio(std::int64_t a, std::int64_t b) {
    if (a == 0 && b == 0)
        return {0, 0};
    if (b == 0)
        return {a > 0 ? 1 : -1, 0};
    const std::uint64_t g = std::gcd(magnitude(a), magnitude(b));
    if (a != int64Min && b != int64Min) {
        // Neither quotient nor its negation can leave the range.
        std::int64_t num = a / static_cast<std::int64_t>(g);
        std::int64_t den = b / static_cast<std::int64_t>(g);
        if (den < 0) {
            num = -num;
            den = -den;
        }
        return {num, den};
    }
    I128 num = I128{a} / static_cast<I128>(g);
    I128 den = I128{b} / static_cast<I128>(g);
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return {saturated(num), saturated(den)};
}

} // namespace

ReducedRatio reducedRatio(std::int64_t a, std::int64_t b) {
    // A report reduces its few rates (a track's and the timecode's) again for
    // every time it writes; the last two asked for are kept. Both start as
    // (0, 0), which reduces to itself.
    struct Kept {
        std::int64_t a, b;
        ReducedRatio reduced;
    };
    thread_local Kept kept[2] = {};
    if (kept[0].a == a && kept[0].b == b)
        return kept[0].reduced;
    if (kept[1].a == a && kept[1].b == b)
        return kept[1].reduced;
    kept[1] = kept[0];
    kept[0] = {a, b, computedRatio(a, b)};
    return kept[0].reduced;
}

bool isValidRate(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    return r.num > 0 && r.den > 0;
}

std::int64_t convertEditUnits(std::int64_t editUnits, const AAFParsedRational &from,
                              const AAFParsedRational &to) {
    const ReducedRatio a = reducedRatio(from.num, from.den);
    const ReducedRatio c = reducedRatio(to.num, to.den);
    if (a.num <= 0 || a.den <= 0 || c.num <= 0 || c.den <= 0)
        return 0;
    // Reduced 32-bit rates keep every factor below 2^32, so the product of the
    // count and two factors stays below 2^127.
    const I128 numerator = I128{editUnits} * c.num * a.den;
    const I128 denominator = I128{a.num} * c.den;
    if (denominator == 0)
        return 0;
    return saturated(numerator / denominator);
}

std::string timecodeString(std::int64_t frames, std::int64_t fps, bool dropFrame) {
    const bool negative = frames < 0;
    I128 f = magnitude(frames);
    char separator = ':';
    if (dropFrame) {
        // Drop-frame numbering belongs to the rates of the 30-frame family
        // (29.97, 59.94, 119.88): fps/15 numbers a minute, 2 at 30, 8 at 120.
        if (fps > 0 && fps % 30 == 0)
            f = dropFrameAdjustedWide(f, fps);
        separator = ';';
    }
    const U128 base = fps < 2 ? 1 : static_cast<U128>(fps);
    return timecodeFromFrames(negative, static_cast<U128>(f), base, separator);
}

std::int64_t dropFrameAdjusted(std::int64_t frames, std::int64_t fps) {
    return saturated(dropFrameAdjustedWide(frames, fps));
}

std::string timecodeFromEditUnits(std::int64_t editUnits, const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    if (r.num <= 0 || r.den <= 0)
        return "00:00:00:00";
    const U128 n = static_cast<U128>(r.num);
    const U128 d = static_cast<U128>(r.den);
    U128 base = (n + d - 1) / d;
    if (base < 2)
        base = 1;
    const U128 frames = U128{magnitude(editUnits)} * base * d / n;
    return timecodeFromFrames(editUnits < 0, frames, base, ':');
}

std::string clockFromEditUnits(std::int64_t editUnits, const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    if (r.num <= 0 || r.den <= 0)
        return "00:00:00.000";
    const U128 ms = dividedWide(U128{magnitude(editUnits)} * static_cast<U128>(r.den) * 1000,
                                static_cast<std::uint64_t>(r.num));
    ShortText out;
    char *at = out.text;
    if (editUnits < 0)
        at = put(at, '-');
    // |edit units| * den * 1000 is at most 2^63 * 2^31 * 1000 < 2^104 (the
    // rate is a reduced 32-bit one), so the product cannot wrap; the hours need
    // the wide division only past 2^64 milliseconds.
    const U128 hours = ms <= UINT64_MAX ? U128{static_cast<std::uint64_t>(ms) / 3600000} : ms / 3600000;
    const auto rest = static_cast<std::uint64_t>(ms - hours * 3600000);
    at = putDecimal(at, hours, 2);
    at = put(at, ':');
    at = putTwoDigits(at, rest / 60000);
    at = put(at, ':');
    at = putTwoDigits(at, rest / 1000 % 60);
    at = put(at, '.');
    out.end = putThreeDigits(at, rest % 1000);
    return out.str();
}

std::string clockFromSeconds(double seconds) {
    if (!std::isfinite(seconds))
        return "00:00:00.000";
    // Beyond about 292 million years the milliseconds saturate.
    return clockFromEditUnits(saturatingRound(seconds * 1000), AAFParsedRational(1000, 1));
}

} // namespace velloc
