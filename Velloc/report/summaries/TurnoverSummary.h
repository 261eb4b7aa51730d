#pragma once
// The turnover summary: a standard report as plain text for an e-mail or a
// ticket, with fixed labels in a fixed order.
#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/summaries/SummaryText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// The whole summary. `preparerName` is shown unchanged (see
// `summaryPreparerName`); the line is left out when it is empty.
std::string turnoverSummary(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                            std::string_view timeZone, std::string_view appVersion);

// The read status line, then the findings block.
SummaryBlock readStatusLine(const std::vector<Finding> &findings);

// "29.97 fps drop" as "29.97 DF", "25 fps non-drop" as "25 ND"; any other
// text cleaned but otherwise as it is. None for a missing or blank text.
std::optional<std::string> frameRateLine(const std::optional<std::string> &timecodeFormat);

// "8 audio, 1 video"; "0" for an empty list.
std::optional<std::string> tracksLine(const std::optional<std::vector<TrackEntry>> &tracks);

// "6 mono, 2 stereo": audio tracks counted by channel format, in order of
// first appearance. None without audio tracks.
std::optional<std::string> channelFormatsLine(const std::optional<std::vector<TrackEntry>> &tracks);

// "57 (55 linked, 2 unknown); 3 of these are rendered versions".
std::optional<std::string> sourceFilesLine(const std::optional<SourceFilesSummary> &sourceFiles);

// "Linked-file availability: " and what the check found, part by part.
std::string linkedFileAvailabilityLine(const MediaCheck &mediaCheck, std::string_view timeZone);

// The linked-media block; none when the report links no media.
std::optional<SummaryBlock> linkedMediaLines(const ReportSnapshot &snapshot, std::string_view timeZone);

} // namespace velloc
