#pragma once
// The orders of the report's lists. Every sort is stable: elements that
// compare equal keep their input order.
#include "Velloc/report/model/ReportEntries.h"

#include <string>
#include <vector>

namespace velloc {

// By `mob_id`, in text order.
void sortSourceMobEntries(std::vector<SourceMobEntry> &entries);

// By `track_index`, then `in_edit_units`.
void sortClipEntries(std::vector<ClipEntry> &entries);

// In text order (canonically equivalent texts keep their input order).
void sortTexts(std::vector<std::string> &texts);

} // namespace velloc
