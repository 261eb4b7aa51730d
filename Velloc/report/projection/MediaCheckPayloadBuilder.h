#pragma once
// The media-check payload: what the page applies on top of a report once a
// linked media check has run (the check's summary, an availability state and
// note per reference, the report's findings with this check's media findings
// merged in, and a recovery report's media facts), as JSON bytes together
// with the summary and findings it holds. Built from a snapshot of the
// report, on the check's own thread.
#include "Velloc/media/MediaCheckModel.h"
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/ReportModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

struct MediaCheckPayloadResult {
    std::string json; // the payload as the page gets it
    MediaCheck mediaCheck;
    std::vector<Finding> findings; // in listing order
};

// Throws only what the JSON writer throws (ReportJSONError).
MediaCheckPayloadResult buildMediaCheckPayload(const MediaCheckOutcome &outcome, const ReportModel &model,
                                               std::uint64_t requestID);
// The same from a shared, immutable snapshot that the caller may drop while
// the payload is built; a null snapshot is an empty report.
MediaCheckPayloadResult buildMediaCheckPayload(const MediaCheckOutcome &outcome,
                                               std::shared_ptr<const ReportModel> snapshot,
                                               std::uint64_t requestID);

// The payload record itself, before it is written.
MediaCheckPayload mediaCheckPayload(const MediaCheckOutcome &outcome, const ReportModel &model,
                                    std::uint64_t requestID);

// "none" (or "none · N audio files embedded") when no clip media was checked;
// else the total, how many were found, each kind of problem, and how many of
// the files are picture files (`pictureCount`, counted in `counts` too).
std::string mediaUsedLine(const MediaCheckCounts &counts, const std::vector<MediaCheckResult> &results,
                          std::int64_t embeddedCount, std::int64_t pictureCount = 0);
std::string mediaNotUsedLine(const NotInTimelineSummary &summary,
                             const std::vector<MediaCheckResult> &results);

// The media line of a recovery report; none when the check had no results.
std::optional<RecoveryMediaFacts> buildRecoveryMediaFacts(const MediaCheckOutcome &outcome,
                                                          const ReportModel &model);

// " (located on PHRASE)", or "" for an empty phrase.
std::string locatedOnSuffix(const std::string &phrase);
// Where or why the results were not checked, as a suffix; may be "".
std::string notCheckedSuffix(const std::vector<MediaCheckResult> &results);
// ". Note." when the results share exactly one non-empty availability note
// (its first character upper-cased); else ".".
std::string commonNoteSentence(const std::vector<MediaCheckResult> &results);

} // namespace velloc
