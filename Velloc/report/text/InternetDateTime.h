#pragma once
// Reading an internet date and time (ISO 8601), as the --now option and a
// media check's time give it; the zone the summaries' times are shown in.
#include "Corvane/parser/document/AAFParsedHeader.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// Whether the "T" and "Z" letters may also be written in lower case.
enum class DateTimeLetters { upperOnly, eitherCase };

// "2026-12-13T18:06:32Z", with an optional fraction of a second (kept to the
// millisecond) and "Z" or an offset "+01:00" / "-05:30"; nothing for any
// other text.
std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view text,
                                                                           DateTimeLetters letters);

// The date of the last identification as local "yyyy-MM-dd, HH:mm" in the
// process's time zone; nothing when the list is empty, the date is absent,
// or it is not an internet date and time (`parseInternetDateTime`, upper-case
// letters).
std::optional<std::string>
createdAtText(const std::vector<corvane::AAFParsedIdentification> &identifications);

// The identifier of this machine's time zone ("Europe/Berlin"); ICU reads TZ,
// then the system's zone setting.
std::string currentTimeZoneID();

} // namespace velloc
