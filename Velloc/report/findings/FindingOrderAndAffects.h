#pragma once
// What the finding kinds share: the one order every list of findings is shown
// in, and what sources, tracks, clips and time ranges a finding affects, told
// from clip keys or from source mob ids. Pure value code.
#include "Velloc/report/model/ClipKey.h"
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/ReportEntries.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velloc {

// True when `a` (a finding with its position in the input) is listed before
// `b`: "action-needed" with a host note, then "action-needed", then
// "caution", then any other severity; at equal rank, input order.
bool findingPrecedes(const std::pair<std::size_t, const Finding *> &a,
                     const std::pair<std::size_t, const Finding *> &b);

// The findings in listing order (a stable sort by rank).
std::vector<Finding> sortFindings(std::vector<Finding> findings);

// A finding that affects nothing it can name.
FindingAffects noAffects();

// The clips of `keys` in list order, rendered versions left out.
std::vector<const ClipEntry *> clipsWithKeys(const ClipKeySet &keys, const std::vector<ClipEntry> &clips);

// Tracks, clip count and the first three time ranges of the kept clips,
// with `sources` as given.
FindingAffects affectsOfClips(const std::vector<const ClipEntry *> &kept, std::vector<std::string> sources);

// What the clips of `keys` (rendered versions left out) affect, with
// `sources` as the source names.
FindingAffects affectsForClipKeys(const ClipKeySet &keys, const std::vector<ClipEntry> &clips,
                                  const std::vector<std::string> &sources);

// What the sources with the given source mob ids affect. `fallbackNames`
// runs parallel to `sourceMobIDs` and names an id that is empty or that no
// entry carries.
FindingAffects affectsForSourceMobs(const std::vector<std::string> &sourceMobIDs,
                                    const std::vector<SourceMobEntry> &sourceMobs,
                                    const std::vector<ClipEntry> &clips,
                                    const std::vector<std::string> &fallbackNames);

} // namespace velloc
