#pragma once
// The media a finished report asks the linked media check to look for: the
// linked sources of a standard report (with the smallest size a complete copy
// can have) and the linked media entries, or the sources a recovery report
// names. Pure value code.
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/ReportModel.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

// The references to check, in report order. Every id in the list is distinct:
// when two references would share an id (several channels of one source mob,
// or sources without a mob id), the first keeps it and each later one gets
// "#" and its occurrence number (2, 3, ...), skipping any text already taken,
// so the same report always gives the same ids. Never fails.
std::vector<MediaReference> mediaReferences(const ReportModel &model);

// The smallest size in bytes of a complete copy of a linked source mob
// entry's file: its payload (length × channels × whole bytes per sample) and
// room for the file's own header, more for MXF. Absent when the entry is not
// used on the timeline, lacks a length or bit depth, has fewer than 1 channel,
// or the size leaves the signed 64-bit range.
std::optional<std::int64_t> expectedMinimumBytes(const SourceMobEntry &entry);

// The payload alone (length × channels × whole bytes per sample): the least
// any file that holds the source's audio can be, whatever its format. Absent
// under the same conditions as `expectedMinimumBytes`.
std::optional<std::int64_t> expectedPayloadBytes(const SourceMobEntry &entry);

// For each source mob reference of `mediaReferences(model)`, its id and the
// `mob_id` of the entry it came from. Ids that are not in the map (linked
// media, recovery sources, ids made elsewhere) are their own source mob id.
std::map<std::string, std::string> referenceSourceMobIDs(const ReportModel &model);

// Where a linked media check looks besides the AAF's own folder: only there
// (`folderOnly`), or also the volumes mounted under `mountRoot`.
struct MediaCheckScope {
    bool folderOnly = true;
    std::filesystem::path mountRoot;
};

// The check of the media `model` links to, for the AAF at `aafURL`, searching
// `deliveryRoot` when given, within `budget` and `scope`; not cancellable
// until the caller sets its `isCancelled`.
MediaAvailabilityChecker mediaCheckerFor(const ReportModel &model, const std::filesystem::path &aafURL,
                                         const std::optional<std::filesystem::path> &deliveryRoot,
                                         const MediaCheckBudget &budget, const MediaCheckScope &scope);

// The source mob id `referenceID` stands for, by the map above.
const std::string &sourceMobIDOfReference(const std::map<std::string, std::string> &sourceMobIDs,
                                          const std::string &referenceID);

} // namespace velloc
