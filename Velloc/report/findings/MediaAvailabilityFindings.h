#pragma once
// How a linked media check's results are told to the user: a short note
// beside each checked file, and findings that group the files by what went
// wrong (not found, could not be opened, more than one match, not checked),
// followed by the findings on files that are present but incomplete. Pure
// value code; every text reaches the user unchanged.
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/ReportModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc {

// The note shown beside one checked reference, or none.
std::optional<std::string> availabilityNote(const MediaCheckResult &result);

// The recorded locations of the results, each distinct description once: ""
// for none, the one, "A and B" for two, "other drives and servers" for more.
std::string locationPhrase(const std::vector<MediaCheckResult> &results);

// A recorded location's file name and its folder, split as `readLocation`
// shows the location (at its last backslash when it shows one, else at its
// last "/"; the folder absent when empty). An absent or empty text gives ""
// and no folder; a text without a separator is all name.
std::pair<std::string, std::optional<std::string>> splitRecordedPath(const std::optional<std::string> &text);

// The same for a path found on this machine, taken as it is.
std::pair<std::string, std::optional<std::string>> splitFoundPath(const std::optional<std::string> &path);

// One entry per distinct file name, in result order: the name from the
// recorded path (else the reference's name), the recorded folder and the
// folder of the file found.
std::vector<FindingFile> findingFiles(const std::vector<MediaCheckResult> &results);

struct UncheckableTexts {
    std::string title;
    std::string consequence;
    std::string action;
};

// Title, consequence and action of the finding on `count` sources that could
// not be checked for `reason`; `subject` is "1 source file" or "N source files".
UncheckableTexts uncheckableTexts(const std::string &subject, const std::string &reason, std::size_t count);

// The grouped findings of the check's results that clips use, in the order
// their groups first occur, then the incomplete-file findings. Unsorted.
std::vector<Finding> mediaCheckFindings(const MediaCheckOutcome &outcome, const ReportModel &model);

// What the sources of the results affect: each result's reference id taken
// back to its source mob id (see `referenceSourceMobIDs`), the reference
// names as fallback names.
FindingAffects affectsForMediaResults(const std::vector<MediaCheckResult> &results, const ReportModel &model);

// The scope lines joined with ", then ".
std::string searchedText(const std::vector<std::string> &scope);

} // namespace velloc
