#pragma once
// Files the media check found and opened that still cannot serve the edit:
// cut short against their own header ("media.truncated"), or complete but
// holding fewer sample frames than the source the AAF uses
// ("media.shorter_than_declared"). Pure value code.
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/ReportModel.h"

#include <vector>

namespace velloc {

// Zero, one or two findings, the truncated one first. Only results of clip
// media found readable (at its place or by name) with a size are measured:
// against their header, or, when no header could be read, against the
// payload the source needs, which a smaller file cannot hold. A header whose
// numbers leave the 64-bit range is not measurable and yields nothing.
std::vector<Finding> incompleteMediaFindings(const MediaCheckOutcome &outcome, const ReportModel &model);

} // namespace velloc
