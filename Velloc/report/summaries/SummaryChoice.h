#pragma once
// Which summary a report gets: the one choice the window's copy action and
// velloc-report's --summary share.
#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/summaries/SummaryText.h"

#include <string>
#include <string_view>

namespace velloc {

// The recovery summary of a recovery report; the turnover summary of any
// other.
std::string summaryFor(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                       std::string_view timeZone, std::string_view appVersion);

} // namespace velloc
