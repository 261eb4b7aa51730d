#pragma once
// One plain sentence per finding for the plain-text summaries: what is wrong
// and what needs to happen, for a reader who has not seen the report.
#include "Velloc/report/model/Finding.h"

#include <string>

namespace velloc {

// Counted by the finding's affected sources ("One source file", "N source
// files"), or by its Clip count for an unresolved source reference. A code
// without a sentence of its own gets one that points at this copy of the AAF.
std::string mediaIssueLines(const Finding &finding);

} // namespace velloc
