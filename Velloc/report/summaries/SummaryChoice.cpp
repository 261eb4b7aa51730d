/*
 * Picks the summary by the report's kind alone, so a recovery report whose payload is absent still
 * goes to recoverySummary, which copes with that, and not to the turnover text.
 */
#include "Velloc/report/summaries/SummaryChoice.h"

#include "Velloc/report/summaries/RecoverySummary.h"
#include "Velloc/report/summaries/TurnoverSummary.h"

namespace velloc {

std::string summaryFor(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                       std::string_view timeZone, std::string_view appVersion) {
    if (snapshot.model.reportKind == ReportKind::recovery)
        return recoverySummary(snapshot, preparerName, date, timeZone, appVersion);
    return turnoverSummary(snapshot, preparerName, date, timeZone, appVersion);
}

} // namespace velloc
