#pragma once
// How a date and a time are written, in every text the system writes them in
// (the parse's records, the values' text, the MXF headers, the report): ISO
// 8601 in the proleptic Gregorian calendar, "2026-12-13T18:06:32Z", the year in
// four digits, in UTC. The parts are written as given, so a caller that holds
// stored fields rather than an instant writes them without any rolling over.
#include <chrono>
#include <string>

namespace corvane {

// "yyyy-mm-dd", the year padded to four digits.
std::string isoDate(std::chrono::year_month_day date);

// "hh:mm:ss".
std::string isoTime(std::chrono::hh_mm_ss<std::chrono::seconds> time);

// "yyyy-mm-ddThh:mm:ssZ" of `instant` in UTC.
std::string isoDateTimeUTC(std::chrono::sys_seconds instant);

} // namespace corvane
