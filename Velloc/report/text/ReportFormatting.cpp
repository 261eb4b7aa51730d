#include "Velloc/report/text/ReportFormatting.h"

#include "Velloc/media/URLReader.h"
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/UnicodeText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace velloc {

using corvane::AAFParsedIdentification;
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

std::string formatted(const char *format, double value) {
    char buffer[400]; // "%.2f" of the largest double is 312 characters
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::optional<std::string> trimmedOrNil(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string trimmed = trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

std::string fileNameFromRecordedPath(std::string_view recorded) {
    if (recorded.find('\\') != std::string_view::npos) {
        std::string_view last;
        std::size_t start = 0;
        while (start <= recorded.size()) {
            const auto end = recorded.find('\\', start);
            const std::string_view piece =
                recorded.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (!piece.empty())
                last = piece;
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return last.empty() ? std::string(recorded) : std::string(last);
    }
    if (const auto url = readURL(recorded); url && url->scheme && !url->scheme->empty()) {
        const std::string path = percentDecoded(url->path);
        if (!path.empty())
            return lastPathComponent(path);
    }
    return lastPathComponent(recorded);
}

std::string displayPath(std::string_view recorded) {
    if (recorded.find('\\') != std::string_view::npos)
        return std::string(recorded);
    const auto url = readURL(recorded);
    if (!url || !url->scheme || url->scheme->empty() || url->path.empty())
        return std::string(recorded);
    const std::string path = percentDecoded(url->path);
    if (url->host && !url->host->empty()) {
        const std::string host = percentDecoded(*url->host);
        if (lowercased(host) != "localhost") {
            if (lowercased(*url->scheme) == "file")
                return "//" + host + path;
            return std::string(recorded);
        }
    }
    return path;
}

std::string channelFormatName(std::int64_t channelCount) {
    switch (channelCount) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 5:
        return "5.0";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return "multi";
    }
}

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

std::string rationalText(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    return std::to_string(r.num) + "/" + std::to_string(r.den);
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

std::string frameRateText(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    if (r.den == 1)
        return std::to_string(r.num) + " fps";
    const double value = r.den == 0 ? 0.0 : static_cast<double>(r.num) / static_cast<double>(r.den);
    if (r.den == 1001 && (r.num == 60000 || r.num == 30000))
        return formatted("%.2f", value) + " fps";
    std::string text = formatted("%.2f", value);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " fps";
}

std::optional<std::string> audioFileTypeName(std::string_view essenceType) {
    const std::string type = uppercased(essenceType);
    if (type == "PCM" || type == "WAVE" || type == "WAV")
        return "WAV";
    if (type == "AIFC" || type == "AIFF")
        return "AIFF";
    return std::nullopt;
}

std::string kilohertzText(std::int64_t hertz) {
    // Exact decimals: 22,050 Hz is 22.05, not 22.1; 11,025 Hz is 11.025.
    std::string text = (hertz < 0 ? "-" : "") + std::to_string(magnitude(hertz) / 1000);
    std::uint64_t rest = magnitude(hertz) % 1000;
    if (rest != 0) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(rest));
        std::string fraction = digits;
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

std::optional<std::string> formatSummary(const std::optional<std::string> &typeName,
                                         std::int64_t bitsPerSample, std::int64_t sampleRateHz) {
    if (!typeName || bitsPerSample < 1 || sampleRateHz < 1)
        return std::nullopt;
    return *typeName + " " + std::to_string(bitsPerSample) + "/" + kilohertzText(sampleRateHz);
}

std::optional<std::string> joinedNonNil(const std::optional<std::string> &first,
                                        const std::optional<std::string> &second) {
    if (first && second)
        return *first + " - " + *second;
    if (first)
        return first;
    return second;
}

namespace {

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos > text.size() || width > text.size() - pos)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "yyyy-MM-ddTHH:mm:ss" then "Z" or "+hh:mm" / "-hh:mm": seconds since the
// epoch.
std::optional<std::int64_t> internetDateTime(std::string_view text) {
    const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    const std::string_view zone = text.substr(19);
    std::int64_t offsetSeconds = 0;
    if (zone != "Z") {
        const auto zoneHours = digitsAt(zone, 1, 2), zoneMinutes = digitsAt(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !zoneHours ||
            !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*zoneHours * 3600 + *zoneMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day);
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
}

} // namespace

std::optional<std::string> createdAtText(const std::vector<AAFParsedIdentification> &identifications) {
    if (identifications.empty() || !identifications.back().date)
        return std::nullopt;
    const auto seconds = internetDateTime(*identifications.back().date);
    if (!seconds)
        return std::nullopt;
    // The C library's local time follows TZ, as the process's time zone.
    tzset();
    const std::time_t t = static_cast<std::time_t>(*seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d, %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return std::string(buffer);
}

} // namespace velloc
