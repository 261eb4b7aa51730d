/*
 * Builds report data in memory for tests that need a snapshot but no parsed AAF. findingFor and
 * trackOf each make one entry from a few arguments and fill the rest with plain values.
 * episodeSnapshot starts from standardModel(false), replaces the parts a summary describes, and
 * returns the model with its media check and findings beside it. The totals and the lists are
 * written separately, so a change to one must be carried to the other by hand.
 */
#pragma once
// Report snapshots for the summary tests: the sample turnover of an episode
// (EP101) as the summary describes it, and findings made to measure.
#include "ReportFixtures.h"

#include "Velloc/report/model/ReportSnapshot.h"
#include "Velloc/report/summaries/SummaryText.h"

#include <chrono>
#include <string>
#include <vector>

namespace velloc::test {

// December 13, 2026, 18:06 UTC: 1:06 PM in New York, in standard time.
inline SummaryDate summaryTestDate() {
    using namespace std::chrono;
    // sys_days counts in UTC, so the instant is the same on every machine; New York is five hours
    // behind in December, which turns 18:06 into 13:06.
    return sys_days(year(2026) / December / 13) + hours(18) + minutes(6);
}

inline constexpr const char *newYork = "America/New_York";

// A finding with `code` and `sources` affected sources, in `family`.
inline Finding findingFor(std::string code, std::size_t sources, std::string family = "Availability") {
    Finding finding = minimalFinding();
    finding.code = std::move(code);
    finding.family = std::move(family);
    // Reads finding.code, not `code`, which was moved from two lines above.
    finding.technical.codes = {finding.code};
    // Names count from 1: two sources add "Source 1.wav" and "Source 2.wav", and zero adds none.
    for (std::size_t i = 0; i < sources; ++i)
        finding.affects.sources.push_back("Source " + std::to_string(i + 1) + ".wav");
    return finding;
}

inline TrackEntry trackOf(std::string kind, std::string channelFormat) {
    return TrackEntry{.index = 0,
                      .name = "",
                      .kind = std::move(kind),
                      .channelFormat = std::move(channelFormat),
                      .channelCount = 1,
                      .lengthEditUnits = 0,
                      .lengthTimecode = "",
                      .clipCount = 0,
                      .renderedClipCount = 0,
                      .fillerCount = 0,
                      .unresolvedCount = 0};
}

// EP101: 8 audio tracks (6 mono, 2 stereo) and a picture track, 412 Clips and
// 3 rendered ones, 57 source files of which 55 linked, not yet checked, and
// two sources without a recorded format.
inline ReportSnapshot episodeSnapshot() {
    ReportModel model = standardModel(false);
    model.input = {.path = "/Volumes/Delivery/EP101.aaf", .basename = "EP101.aaf", .sizeBytes = 48213504};
    model.sourceProperties = SourceProperties{.name = "EP101 final",
                                              .fileType = "AAF File",
                                              .startTimecode = "01:00:00:00",
                                              .timecodeFormat = "23.98 fps non-drop",
                                              .createdBy = std::nullopt,
                                              .createdAt = std::nullopt,
                                              .audioBitDepths = {24},
                                              .audioSampleRates = {48000},
                                              .audioFileTypes = {"Linked"},
                                              .videoFrameRate = "23.976"};
    // Length and timecode agree: 42 min 10 s is 2,530 s, times 24 frames plus 5 gives 60,725. The
    // 9 tracks are the 8 audio and 1 video built below.
    model.composition = CompositionSummary{.name = "EP101 final",
                                           .editRate = "24000/1001",
                                           .editRateDecimal = 24000.0 / 1001.0,
                                           .lengthEditUnits = 60725,
                                           .lengthTimecode = "00:42:10:05",
                                           .trackCount = 9,
                                           .markerCount = 0};
    // 55 linked and none embedded out of 57 leave 2, as many as the finding below names.
    model.summary = ReportSummary{.sourceFiles = {.count = 57, .embedded = 0, .linked = 55, .rendered = 3},
                                  .fillerSegments = 0,
                                  .unresolvedSegments = 0};
    std::vector<TrackEntry> tracks;
    for (const char *format : {"mono", "mono", "mono", "mono", "mono", "mono", "stereo", "stereo"})
        tracks.push_back(trackOf("audio", format));
    tracks.push_back(trackOf("video", ""));
    model.tracks = tracks;
    std::vector<ClipEntry> clips(415, minimalClip());
    // Indexes 412 to 414 are the 3 rendered Clips; the 412 before them stay as minimalClip() made
    // them.
    for (std::size_t i = 412; i < clips.size(); ++i)
        clips[i].isRendered = true;
    model.clips = clips;
    model.markers = std::vector<MarkerEntry>{};
    model.linkedMedia = std::vector<LinkedMediaEntry>{};
    model.findings = {findingFor("source.description_missing", 2, "Structure")};
    // The model is not moved, because the initializers run in order and the next two still read
    // from it.
    return ReportSnapshot{
        .model = model, .mediaCheck = model.mediaCheck, .findings = model.findings, .checkInProgress = false};
}

} // namespace velloc::test
