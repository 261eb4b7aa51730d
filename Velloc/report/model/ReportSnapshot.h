#pragma once
// What the copy-summary action hands to the summaries: the report on screen,
// with the result of the latest finished media check when there is one.
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/ReportModel.h"

#include <vector>

namespace velloc {

struct ReportSnapshot {
    ReportModel model;
    // The latest finished check's summary, else the model's own `mediaCheck`.
    MediaCheck mediaCheck;
    // The latest finished check's findings, else the model's own `findings`.
    std::vector<Finding> findings;
    // A media check is running right now.
    bool checkInProgress = false;
};

} // namespace velloc
