/*
 * Builds the plain-text summary of one report by putting the report and its media check outcome
 * into a single snapshot, then passing that to the recovery or the turnover summary writer.
 */
#include "tools/velloc-report/ReportSummary.h"
#include "Velloc/report/text/InternetDateTime.h"

#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/summaries/RecoverySummary.h"
#include "Velloc/report/summaries/TurnoverSummary.h"

#include <unicode/unistr.h>

#include <memory>

namespace velloc {

std::string reportSummary(const ReportModel &model, const MediaCheckPayloadResult *check,
                          const std::string &preparerName, SummaryDate date, const std::string &timeZone,
                          const std::string &appVersion) {
    // Media check and findings are chosen by the same test, so both come from `check` or both from
    // the model; mixing them would list findings that belong to a different check.
    const ReportSnapshot snapshot{.model = model,
                                  .mediaCheck = check ? check->mediaCheck : model.mediaCheck,
                                  .findings = check ? check->findings : model.findings,
                                  .checkInProgress = false};
    if (model.reportKind == velloc::ReportKind::recovery)
        return recoverySummary(snapshot, preparerName, date, timeZone, appVersion);
    return turnoverSummary(snapshot, preparerName, date, timeZone, appVersion);
}

} // namespace velloc
