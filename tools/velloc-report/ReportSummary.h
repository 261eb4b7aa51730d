#pragma once
// The --summary output of velloc-report: the plain-text summary the report
// window's copy-summary action would put on the clipboard for the same run.
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"
#include "Velloc/report/summaries/SummaryText.h"

#include <string>

namespace velloc {

// The recovery summary for a recovery report, else the turnover summary, of
// a report with the media check's outcome when one ran (`check`), else as it
// stands before any check.
std::string reportSummary(const ReportModel &model, const MediaCheckPayloadResult *check,
                          const std::string &preparerName, SummaryDate date, const std::string &timeZone,
                          const std::string &appVersion);

} // namespace velloc
