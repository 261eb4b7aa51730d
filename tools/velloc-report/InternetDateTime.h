#pragma once
// Reading the --now option: an internet date and time (ISO 8601).
#include <chrono>
#include <optional>
#include <string_view>

namespace velloc {

// "2026-12-13T18:06:32Z", with an optional fraction of a second (dropped)
// and "Z" or an offset "+01:00" / "-05:30"; nothing for any other text.
std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view text);

} // namespace velloc
