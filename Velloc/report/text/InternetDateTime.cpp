/*
 * Turns an internet date and time into an instant, and shows the last identification's date as
 * local time. The parser walks the text once from left to right; two small readers share its
 * position, and the first mismatch ends the parse with nothing. The local text builds on that
 * parser and leaves the zone conversion to the C library, while the zone identifier comes from
 * ICU.
 */
#include "Velloc/report/text/InternetDateTime.h"

#include <unicode/timezone.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>

namespace velloc {

namespace {

// Reads exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> number(std::string_view text, std::size_t &at, std::size_t digits) {
    // The position is compared first because the sizes are unsigned: a position past the end would
    // make the subtraction wrap to a huge count.
    if (at > text.size() || text.size() - at < digits)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

// Moves past the character only on a match, so a caller can try another one at the same place, as
// the parser does with "T" and then "t".
bool expect(std::string_view text, std::size_t &at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view text,
                                                                           DateTimeLetters letters) {
    using namespace std::chrono;
    const bool lowerToo = letters == DateTimeLetters::eitherCase;
    std::size_t at = 0;
    auto year = number(text, at, 4);
    if (!year || !expect(text, at, '-'))
        return std::nullopt;
    auto month = number(text, at, 2);
    if (!month || !expect(text, at, '-'))
        return std::nullopt;
    auto day = number(text, at, 2);
    if (!day || !(expect(text, at, 'T') || (lowerToo && expect(text, at, 't'))))
        return std::nullopt;
    auto hour = number(text, at, 2);
    if (!hour || !expect(text, at, ':'))
        return std::nullopt;
    auto minute = number(text, at, 2);
    if (!minute || !expect(text, at, ':'))
        return std::nullopt;
    auto second = number(text, at, 2);
    if (!second)
        return std::nullopt;
    milliseconds fraction{0};
    if (expect(text, at, '.')) {
        const std::size_t first = at;
        // Each digit weighs a tenth of the one before, and from the fourth on the weight is 0, so
        // further digits are accepted but cut off, not rounded: ".1239" gives 100 + 20 + 3 + 0 =
        // 123 ms.
        int scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += milliseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        // A point must be followed by at least one digit.
        if (at == first)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (!(expect(text, at, 'Z') || (lowerToo && expect(text, at, 'z')))) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
            return std::nullopt;
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        auto offsetHours = number(text, at, 2);
        if (!offsetHours || !expect(text, at, ':'))
            return std::nullopt;
        auto offsetMinutesPart = number(text, at, 2);
        if (!offsetMinutesPart || *offsetHours > 23 || *offsetMinutesPart > 59)
            return std::nullopt;
        offsetMinutes = sign * (*offsetHours * 60 + *offsetMinutesPart);
    }
    // Anything left over, even a trailing space, rejects the text.
    if (at != text.size())
        return std::nullopt;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // The readers check only digits, so the ranges are settled here: 30 February fails through the
    // calendar check, and a leap second written as :60 is refused.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const auto local = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} + fraction;
    // The written time is ahead of UTC by the offset, so the offset is taken away: 18:06:32+01:00
    // becomes 17:06:32 UTC.
    return time_point_cast<system_clock::duration>(local - minutes{offsetMinutes});
}

std::string currentTimeZoneID() {
    // ICU hands over ownership of the zone object, so the pointer must free it.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

std::optional<std::string>
createdAtText(const std::vector<corvane::AAFParsedIdentification> &identifications) {
    if (identifications.empty() || !identifications.back().date)
        return std::nullopt;
    const auto instant = parseInternetDateTime(*identifications.back().date, DateTimeLetters::upperOnly);
    if (!instant)
        return std::nullopt;
    // The C library's local time follows TZ, as the process's time zone.
    tzset();
    // Rounds down rather than toward zero, so half a second before 1970 stays at second -1 and
    // shows the minute it belongs to.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(*instant).time_since_epoch().count();
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d, %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return std::string(buffer);
}

} // namespace velloc
