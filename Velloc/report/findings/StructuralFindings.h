#pragma once
// The findings a standard report draws from the parsed document alone,
// without touching the disk: source descriptions that are missing or could
// not be read, parts of the file that could not be read, embedded media
// without a location, embedded audio that is empty or too short, and clips
// whose source resolves to nothing. Their order, and what they affect, are
// the ones every kind of finding shares (FindingOrderAndAffects.h). Pure
// value code.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Velloc/report/findings/FindingOrderAndAffects.h"
#include "Velloc/report/model/ClipKey.h"
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/ReportEntries.h"
#include "Velloc/report/projection/ClipSourceEntries.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velloc {

namespace Findings {

// The clips that depend on a source whose format description is missing
// (`missing`) and on one whose description could not be read
// (`unreadable`); a part counts as present when its clip count is 1 or more.
//
// The other members let each diagnostic claim only the clips and the source
// of its own source mob: the clips of each part and the report's source mob
// entries (the report's own list, not a copy: it must outlive the scope). A
// part without its clips is applied whole.
struct Scope {
    FindingAffects missing{};
    FindingAffects unreadable{};
    std::vector<ClipEntry> missingClips;
    std::vector<ClipEntry> unreadableClips;
    const std::vector<SourceMobEntry> *sourceMobs = nullptr;
};

} // namespace Findings

// The scope of a standard report: `missing` from the missing clip keys with
// no source names, `unreadable` from the unreadable clip keys with the
// trimmed names of the essences whose sample size or channel count is below
// 1, and every member that lets each diagnostic claim only its own source.
Findings::Scope findingsScope(const ClipKeySets &keySets, const std::vector<ClipEntry> &clips,
                              const std::vector<SourceMobEntry> &sourceMobs,
                              const std::vector<corvane::AAFParsedEssence> &essences);

// Measured byte sizes of embedded essences, by essence index.
using EssenceByteSizes = std::map<std::int64_t, std::int64_t>;

// One finding per group of diagnostics that share a kind and a location, and
// one for all walker errors together; sorted.
std::vector<Finding> diagnosticFindings(const std::vector<corvane::AAFParsedDiagnostic> &diagnostics,
                                        const std::vector<corvane::AAFParsedWalkerError> &walkerErrors,
                                        const Findings::Scope &scope);

// The finding of one non-empty group of diagnostics sharing a kind and a
// location. A description finding affects the clips of its own source mob
// (the detail's "source_mob_id") within its scope part, and always names the
// source it is about: by the diagnostic's "name" or "source", else by its
// master mob's name, else as "Source".
Finding sourceDescriptionFinding(const std::vector<corvane::AAFParsedDiagnostic> &group,
                                 const Findings::Scope &scope);

// Up to three findings, in this order: used linked media without a recorded
// location, used embedded media of zero bytes, embedded media shorter than
// its recorded length.
std::vector<Finding> embeddedMediaFindings(const std::vector<corvane::AAFParsedEssence> &essences,
                                           const EssenceByteSizes &essenceSizes,
                                           const std::vector<SourceMobEntry> &sourceMobs,
                                           const std::vector<ClipEntry> &clips);

// One finding for the clips of `unresolvedKeys` that are not rendered
// versions; none when there are no such clips.
std::vector<Finding> unresolvedReferenceFindings(const ClipKeySet &unresolvedKeys,
                                                 const std::vector<ClipEntry> &clips);

} // namespace velloc
