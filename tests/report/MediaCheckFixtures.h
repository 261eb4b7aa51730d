/*
 * Builds reports and media check outcomes in memory, so that a test states just the values it
 * cares about. One group of functions makes source entries and clips, which mediaModel puts into a
 * report; the other makes single check results, which outcomeOf gathers into a finished check. A
 * test pairs a result with a source by giving both the same id, so the two must be spelled alike.
 */
#pragma once
// Hand-made reports and media check results for the tests of the bridge
// between a report and the linked media check.
#include "ReportFixtures.h"
#include "Velloc/media/MediaCheckModel.h"

#include <optional>
#include <string>
#include <vector>

namespace velloc::test {

// A linked source mob entry used on the timeline.
inline SourceMobEntry linkedSource(std::string mobID, std::string name, std::vector<std::string> paths = {}) {
    // The declared length stays empty, so a test that compares lengths has to set lengthEditUnits
    // on the returned entry.
    return SourceMobEntry{.mobID = std::move(mobID),
                          .name = std::move(name),
                          .nameSource = std::nullopt,
                          .role = "source",
                          .kind = "audio",
                          .isEmbedded = false,
                          .linkedPaths = std::move(paths),
                          .linkedLocations = std::nullopt,
                          .container = std::nullopt,
                          .dataSizeBytes = std::nullopt,
                          .hasEssence = true,
                          .formatSummary = std::nullopt,
                          .sampleRate = std::nullopt,
                          .bitDepth = std::nullopt,
                          .channelCount = std::nullopt,
                          .lengthEditUnits = std::nullopt,
                          .isRendered = false,
                          .availability = "not_checked",
                          .usedInTimeline = true};
}

inline SourceMobEntry embeddedSource(std::string mobID, std::string name) {
    SourceMobEntry entry = linkedSource(std::move(mobID), std::move(name));
    entry.isEmbedded = true;
    return entry;
}

inline ClipEntry clipOf(std::string mobID, std::int64_t track, std::int64_t index) {
    ClipEntry clip = minimalClip();
    clip.sourceMobID = std::move(mobID);
    clip.trackIndex = track;
    clip.clipIndex = index;
    return clip;
}

// A standard report with the given sources and clips and nothing else that
// the media check reads.
inline ReportModel mediaModel(std::vector<SourceMobEntry> sources, std::vector<ClipEntry> clips = {},
                              std::int64_t embedded = 0) {
    ReportModel model = standardModel(false);
    model.sourceMobs = std::move(sources);
    model.clips = std::move(clips);
    model.linkedMedia = std::vector<LinkedMediaEntry>{};
    // The count isn't derived from the sources: a caller who passes three embedded entries must
    // also pass 3. The arrow needs standardModel to have filled in the summary.
    model.summary->sourceFiles.embedded = embedded;
    return model;
}

inline MediaCheckResult resultOf(std::string id, std::string name, MediaAvailability state,
                                 MediaUsage usage = MediaUsage::clip) {
    MediaCheckResult result(MediaReference{.id = std::move(id),
                                           .name = std::move(name),
                                           .recordedPath = std::nullopt,
                                           .kind = usage == MediaUsage::picture ? "picture" : "audio",
                                           .expectedMinimumBytes = std::nullopt,
                                           .usage = usage});
    result.state = state;
    return result;
}

// The returned reference still points at the caller's temporary, which lives until the end of the
// full expression. Copy or move it into a value there, as the list given to outcomeOf does, and
// don't bind it to a reference for later use.
inline MediaCheckResult &&withReason(MediaCheckResult &&result, std::string reason) {
    result.reason = std::move(reason);
    return std::move(result);
}

inline MediaCheckResult &&withPath(MediaCheckResult &&result, std::string recordedPath) {
    result.reference.recordedPath = std::move(recordedPath);
    return std::move(result);
}

inline MediaCheckResult &&onDrive(MediaCheckResult &&result, std::string volume) {
    result.recordedLocation = RecordedLocation::drive(std::move(volume));
    return std::move(result);
}

inline MediaCheckOutcome outcomeOf(std::vector<MediaCheckResult> results,
                                   std::vector<std::string> scope = {"the AAF\u2019s containing folder and "
                                                                     "subfolders"}) {
    MediaCheckOutcome outcome;
    outcome.results = std::move(results);
    outcome.scope = std::move(scope);
    // A fixed moment in UTC, which the payload tests expect back as 2026-09-06T14:05:09Z, so that
    // text has to change along with it.
    outcome.finishedAt = std::chrono::sys_days{std::chrono::September / 6 / 2026} + std::chrono::hours(14) +
                         std::chrono::minutes(5) + std::chrono::seconds(9);
    outcome.startedAt = outcome.finishedAt;
    return outcome;
}

} // namespace velloc::test
