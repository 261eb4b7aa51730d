#pragma once
// The recovery summary: for a file that could not be reported normally, what
// happened, what could still be read, what could not be verified and what to
// do next, as plain text.
#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/summaries/SummaryText.h"

#include <string>
#include <string_view>

namespace velloc {

// Takes the same inputs as the turnover summary. Without a recovery payload
// the summary is the title and the footer alone.
std::string recoverySummary(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                            std::string_view timeZone, std::string_view appVersion);

} // namespace velloc
