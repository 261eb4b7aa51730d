#pragma once
// The identity every report carries: the request that made it, when, and
// the application version and engine revision that made it.
#include "Velloc/report/model/ReportModel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velloc {

// `appVersion` is the program's own version text, passed in by the program
// ("unknown" in the identity when it has none). The engine revision is the
// trimmed text of "corvane-revision.txt" in `webResourceFolder`, the folder
// of the report page's resources; when that file is missing, unreadable, not
// UTF-8 or blank, it is `fallbackRevision`. Never fails.
ReportIdentity makeReportIdentity(std::uint64_t requestID, const std::string &fallbackRevision,
                                  const std::optional<std::string> &appVersion,
                                  const std::filesystem::path &webResourceFolder);

// An instant as an internet date-time in UTC with whole seconds (the fraction
// dropped) and a "Z": "2026-12-13T18:06:32Z".
std::string internetDateTimeUTC(std::chrono::system_clock::time_point instant);

} // namespace velloc
