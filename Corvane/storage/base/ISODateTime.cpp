/*
 * Formats dates and times of day as zero-padded fields; isoDateTimeUTC splits an instant into the
 * two and joins their texts.
 */
#include "Corvane/storage/base/ISODateTime.h"

#include <cstdio>

namespace corvane {

std::string isoDate(std::chrono::year_month_day date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string isoTime(std::chrono::hh_mm_ss<std::chrono::seconds> time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

std::string isoDateTimeUTC(std::chrono::sys_seconds instant) {
    // floor rounds towards the past, so the time of day is never negative: one second before the
    // epoch gives 1969-12-31T23:59:59Z, where truncation would give the wrong day.
    const auto day = std::chrono::floor<std::chrono::days>(instant);
    return isoDate(std::chrono::year_month_day{day}) + "T" +
           isoTime(std::chrono::hh_mm_ss<std::chrono::seconds>{instant - day}) + "Z";
}

} // namespace corvane
