/*
 * Builds report records from fixed, made-up values, so tests can compare results exactly without a
 * real file or a clock. The functions stack: fullRecovery edits a minimalRecovery, standardModel
 * starts its clip from minimalClip, and the standard and recovery models share one input and one
 * identity. standardModel is filled in by hand, while recoveryModel goes through ReportProjection.
 * Each call returns a new value and no state is shared, so a test may change what it gets and the
 * calls need no order.
 */
#pragma once
// Report records for the tests: each record once with every optional member
// present and once with only what it requires.
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportProjection.h"

namespace velloc::test {

// Even here technical.places, morePlaces and fileCount stay nullopt, so a test that needs them
// must set them itself. The file is expected in one folder and found in another, which keeps the
// two paths apart in any output. Designated initializers must follow the order of declaration, so
// moving a member in Finding means moving it here and in minimalFinding as well.
inline Finding fullFinding() {
    return Finding{
        .code = "media.not_found",
        .family = "Availability",
        .severity = "action-needed",
        .title = "1 source file was not found",
        .consequence = "The clip will import offline.",
        .affects = {.sources = {"Dialogue 1.wav"},
                    .tracks = {1, 3},
                    .clipCount = 2,
                    .timeRanges = {"00:00:01:00 - 00:00:02:00"}},
        .files = {{.name = "Dialogue 1.wav",
                   .expectedAt = "/Volumes/Delivery/Audio Files/Dialogue 1.wav",
                   .foundAt = "/Volumes/Other/Dialogue 1.wav"}},
        .checked = "The recorded location and the delivery folder.",
        .unknown = "Whether the file exists elsewhere.",
        .action = "Choose the delivery folder.",
        .needsApp = true,
        .evidenceKind = "local check",
        .hostNote = "The host imported the clip as offline.",
        .technical = {.codes = {"media.not_found"},
                      .locations = {"/Volumes/Delivery/Audio Files"},
                      .hostNoteDate = "2026-09-06",
                      .hostNoteReference = "tests/DiagnosticFixtures/host-evidence/example.json",
                      .places = std::nullopt,
                      .morePlaces = std::nullopt,
                      .fileCount = std::nullopt},
    };
}

// Required texts are all filled, lists are empty and optional members are nullopt. The two kinds
// of nothing differ: an empty list is present with no items, while nullopt means there is no value
// at all. A writer that mixes them up shows it on this record.
inline Finding minimalFinding() {
    return Finding{
        .code = "read.limitation",
        .family = "Reading",
        .severity = "caution",
        .title = "Part of the file could not be read",
        .consequence = "Some clips may be missing.",
        .affects = {.sources = {}, .tracks = {}, .clipCount = 0, .timeRanges = {}},
        .files = {},
        .checked = "The AAF.",
        .unknown = "What the unreadable part held.",
        .action = "Ask for a new export.",
        .needsApp = false,
        .evidenceKind = "file",
        .hostNote = std::nullopt,
        .technical = {.codes = {},
                      .locations = {},
                      .hostNoteDate = std::nullopt,
                      .hostNoteReference = std::nullopt,
                      .places = std::nullopt,
                      .morePlaces = std::nullopt,
                      .fileCount = std::nullopt},
    };
}

// The time is a constant, not read from the clock, so output made from it is the same on each run.
// It equals runStartedAt in standardModel; change the two together if they should go on agreeing.
inline ReportIdentity sampleIdentity() {
    return ReportIdentity{.requestID = 1,
                          .generatedAt = "2026-12-13T18:06:32Z",
                          .appVersion = "0.1.0",
                          .engineRevision = "corvane"};
}

// The basename is typed out, not derived from the path, so a change to one must be made in the
// other. minimalRecovery repeats the same path as its technical location, and its file size of 0
// matches sizeBytes here.
inline InputInfo sampleInput() {
    return InputInfo{.path = "/Volumes/Delivery/Reel 1.aaf", .basename = "Reel 1.aaf", .sizeBytes = 0};
}

// The out point is exclusive: units 0 to 24 last 24 units, written as one second, so this clip
// counts 24 units to the second. sourceBasename and sourceMobID are empty text and not nullopt,
// while sourceFileName is absent.
inline ClipEntry minimalClip() {
    return ClipEntry{
        .trackIndex = 1,
        .clipIndex = 1,
        .name = std::nullopt,
        .sourceBasename = "",
        .sourceFileName = std::nullopt,
        .sourceMobID = "",
        .otherSourceMobIDs = std::nullopt,
        .inEditUnits = 0,
        .outEditUnits = 24,
        .inTimecode = "00:00:00:00",
        .outTimecode = "00:00:01:00",
        .durationTimecode = "00:00:01:00",
        .sourceInTimecode = std::nullopt,
        .sourceOutTimecode = std::nullopt,
        .fadeInEditUnits = std::nullopt,
        .fadeOutEditUnits = std::nullopt,
        .comment = std::nullopt,
        .isRendered = false,
    };
}

// Describes an empty file, so the size is 0 and there is no hash. One media source is kept even
// here, with neither path nor location, so the list is never empty in a recovery built from this
// one.
inline RecoveryPayload minimalRecovery() {
    return RecoveryPayload{
        .reasonCode = "recovery.empty_file",
        .outcomeTitle = "The file is empty",
        .outcomeDetail = "It holds no bytes.",
        .nextStep = "Ask for a new export.",
        .hostNote = std::nullopt,
        .whatHappened = {},
        .recovered = {},
        .unverified = {},
        .mediaSources =
            {{.id = "essence:0", .name = "Dialogue 1", .path = std::nullopt, .location = std::nullopt}},
        .technical = {.hostNoteDate = std::nullopt,
                      .hostNoteReference = std::nullopt,
                      .codes = {},
                      .locations = {},
                      .engineRevision = "corvane",
                      .appVersion = "0.1.0",
                      .location = "/Volumes/Delivery/Reel 1.aaf",
                      .fileSize = 0,
                      .fileHash = std::nullopt},
        .codes = {},
    };
}

inline RecoveryPayload fullRecovery() {
    // Whatever is not assigned below keeps its minimal value, among them outcomeTitle,
    // outcomeDetail and nextStep. A change to minimalRecovery therefore changes this record too.
    RecoveryPayload p = minimalRecovery();
    p.reasonCode = "recovery.truncated";
    p.hostNote = "The host refused the file.";
    p.whatHappened = {"The file ends early."};
    // Each recovered value is paired with a word for how far it can be relied on: complete,
    // partial or lower_bound. The count of 0 marked lower_bound is a present zero, which must not
    // be treated like an absent value. The second candidate sequence has no name and no slots, so
    // code that lists sequences meets both forms.
    p.recovered = RecoveredFacts{
        .authoredBy = RecoveredValue<std::string>{"Editor 2", "complete"},
        .createdAt = RecoveredValue<std::string>{"2026-01-02 03:04:05", "complete"},
        .aafSpecVersion = RecoveredValue<std::string>{"1.1", "complete"},
        .candidateSequences =
            RecoveredValue<std::vector<CandidateSequence>>{
                {{.name = "Reel 1", .slotCount = 4, .declaredTopLevel = true},
                 {.name = std::nullopt, .slotCount = 0, .declaredTopLevel = false}},
                "partial"},
        .recoveredSourceNames = RecoveredValue<std::int64_t>{0, "lower_bound"},
        .recoveredSourceExamples =
            RecoveredValue<std::vector<std::string>>{{"Dialogue 1", "Ambience"}, "partial"},
        .recoveredEssenceCount = RecoveredValue<std::int64_t>{2, "partial"},
        .embeddedStreamCount = RecoveredValue<std::int64_t>{1, "lower_bound"},
    };
    p.unverified = {"Clip positions"};
    // Appended after the source that came from minimalRecovery, so the list holds one entry
    // without a path and one with a path. The location stays nullopt in both.
    p.mediaSources.push_back({.id = "essence:10",
                              .name = "Ambience",
                              .path = "/Volumes/Delivery/Ambience.wav",
                              .location = std::nullopt});
    p.technical.hostNoteDate = "2026-09-06";
    p.technical.hostNoteReference = "tests/DiagnosticFixtures/host-evidence/example.json";
    p.technical.codes = {"container.chain_truncated"};
    p.technical.locations = {"/Header"};
    p.technical.fileSize = 4096;
    // Made up of 64 equal letters, not computed from any bytes, so it matches no real content.
    p.technical.fileHash = std::string(64, 'a');
    // The same code stands in technical.codes above; the two lists are separate and are not kept
    // in step by anything here.
    p.codes = {"container.chain_truncated"};
    return p;
}

// Takes the payload by value and moves it on, so a caller can pass a temporary such as
// fullRecovery() without a copy, or keep its own by passing a named one. The projection decides
// the remaining fields, so a change there shows in tests that use this model. The run ID is the
// one standardModel uses.
inline ReportModel recoveryModel(RecoveryPayload recovery) {
    return ReportProjection::recoveryReportModel(std::move(recovery), sampleInput(), sampleIdentity(),
                                                 "6f1c2a52-2b8e-4c55-9d36-0a1b2c3d4e5f");
}

// A standard report; `full` fills every optional member of every record.
inline ReportModel standardModel(bool full) {
    // Gives the value when `full` is set and nullopt otherwise. The type follows the argument, so
    // std::string("BWF") yields an optional string, where a bare literal would yield an optional
    // pointer. The argument is evaluated in both cases.
    auto opt = [full](auto value) { return full ? std::optional(value) : std::nullopt; };
    ClipEntry clip = minimalClip();
    // Without this block the clip has an empty sourceMobID and so points at no source mob. With
    // it, the ID equals the mobID in sourceMobs below, and the two must change together. The fades
    // are 3 and 4, not equal, so swapping them shows.
    if (full) {
        clip.name = "Line 12";
        clip.sourceBasename = "Dialogue 1.wav";
        clip.sourceFileName = "Dialogue 1.wav";
        clip.sourceMobID = "urn:smpte:umid:060a2b34";
        clip.otherSourceMobIDs = std::vector<std::string>{"urn:smpte:umid:060a2b35"};
        clip.sourceInTimecode = "01:00:00:00";
        clip.sourceOutTimecode = "01:00:01:00";
        clip.fadeInEditUnits = 3;
        clip.fadeOutEditUnits = 4;
        clip.comment = "take 2";
    }
    // Both forms hold one track, one clip, one source mob, one marker and one linked medium;
    // `full` changes the optional members and the findings, which are two or none. linkedLocations
    // and the linked medium's location stay nullopt either way. The length is drop-frame: 1800
    // frames pass one minute mark, two numbers are skipped, and 1802 reads 00:01:00;02. The media
    // check is notChecked, in line with the mob's availability, and recovery is absent because the
    // kind is standard.
    return ReportModel{
        .schemaVersion = "2.6",
        .quorrixVersion = "corvane-0.1",
        .runID = "6f1c2a52-2b8e-4c55-9d36-0a1b2c3d4e5f",
        .runStartedAt = "2026-12-13T18:06:32Z",
        .reportKind = ReportKind::standard,
        .reportIdentity = sampleIdentity(),
        .input = sampleInput(),
        .sourceProperties = SourceProperties{.name = "Reel 1",
                                             .fileType = "AAF File",
                                             .startTimecode = opt(std::string("01:00:00:00")),
                                             .timecodeFormat = opt(std::string("29.97 DF")),
                                             .createdBy = opt(std::string("Editor 2")),
                                             .createdAt = opt(std::string("2026-01-02 03:04:05")),
                                             .audioBitDepths = {16, 24},
                                             .audioSampleRates = {48000},
                                             .audioFileTypes = {"Embedded", "Linked"},
                                             .videoFrameRate = opt(std::string("29.97"))},
        .composition = CompositionSummary{.name = "Reel 1",
                                          .editRate = "30000/1001",
                                          .editRateDecimal = 30000.0 / 1001.0,
                                          .lengthEditUnits = 1800,
                                          .lengthTimecode = "00:01:00;02",
                                          .trackCount = 2,
                                          .markerCount = 1},
        .summary = ReportSummary{.sourceFiles = {.count = 2, .embedded = 1, .linked = 1, .rendered = 0},
                                 .fillerSegments = 0,
                                 .unresolvedSegments = 0},
        .tracks = std::vector<TrackEntry>{{.index = 1,
                                           .name = "Dialogue",
                                           .kind = "audio",
                                           .channelFormat = "mono",
                                           .channelCount = 1,
                                           .lengthEditUnits = 1800,
                                           .lengthTimecode = "00:01:00;02",
                                           .clipCount = 1,
                                           .renderedClipCount = 0,
                                           .fillerCount = 0,
                                           .unresolvedCount = 0}},
        .clips = std::vector<ClipEntry>{clip},
        .sourceMobs = std::vector<SourceMobEntry>{{.mobID = "urn:smpte:umid:060a2b34",
                                                   .name = "Dialogue 1",
                                                   .nameSource = opt(std::string("sourcemob_name")),
                                                   .role = "source",
                                                   .kind = "audio",
                                                   .isEmbedded = false,
                                                   .linkedPaths = {"/Volumes/Delivery/Dialogue 1.wav"},
                                                   .linkedLocations = std::nullopt,
                                                   .container = opt(std::string("BWF")),
                                                   .dataSizeBytes = opt(std::int64_t{123456}),
                                                   .hasEssence = true,
                                                   .formatSummary = opt(std::string("48 kHz / 24-bit mono")),
                                                   .sampleRate = opt(std::int64_t{48000}),
                                                   .bitDepth = opt(std::int64_t{24}),
                                                   .channelCount = opt(std::int64_t{1}),
                                                   .lengthEditUnits = opt(std::int64_t{1800}),
                                                   .isRendered = false,
                                                   .availability = "not_checked",
                                                   .usedInTimeline = true}},
        .markers = std::vector<MarkerEntry>{{.trackIndex = opt(std::int64_t{1}),
                                             .name = "Marker 1",
                                             .comment = opt(std::string("fix")),
                                             .positionEditUnits = 10,
                                             .positionTimecode = "00:00:00;10",
                                             .color = opt(std::string("#FF0000"))}},
        .linkedMedia =
            std::vector<LinkedMediaEntry>{{.name = "Picture.mov",
                                           .kind = "Picture",
                                           .format = opt(std::string("QuickTime")),
                                           .path = opt(std::string("/Volumes/Delivery/Picture.mov")),
                                           .location = std::nullopt}},
        .findings = full ? std::vector<Finding>{fullFinding(), minimalFinding()} : std::vector<Finding>{},
        .mediaCheck = MediaCheck::notChecked(),
        .recovery = std::nullopt,
    };
}

// The counts run from 1 to 6 with no repeats, so two swapped fields give a visible difference. In
// notInTimeline the total of 6 equals found 2, notFound 1, notChecked 2 and other 1, without
// picture's 1. Both availability lists use the same two keys; as text essence:10 sorts before
// essence:2, by number after it, so the pair tells the two orders apart. foundAt stays nullopt,
// and requestID 7 differs from the 1 in sampleIdentity.
inline MediaCheckPayload fullPayload() {
    return MediaCheckPayload{
        .requestID = 7,
        .mediaCheck =
            MediaCheck{
                .state = "incomplete",
                .scope = {"Recorded locations", "The AAF's folder"},
                .checkedAt = "2026-12-13T18:07:00Z",
                .counts = {.readable = 1,
                           .filenameMatch = 2,
                           .notFound = 3,
                           .unreadable = 4,
                           .ambiguous = 5,
                           .uncheckable = 6},
                .limitReached = true,
                .incomplete = true,
                .notInTimeline =
                    NotInTimelineSummary{
                        .total = 6, .picture = 1, .found = 2, .notFound = 1, .notChecked = 2, .other = 1},
                .usedLine = "3 of 4 found",
                .notUsedLine = "6 not used",
                .searchedLine = "Searched 2 folders"},
        .availability = {{"essence:2", "readable"}, {"essence:10", "not_found"}},
        .availabilityNote = {{"essence:2", "Found at its recorded location"}, {"essence:10", "Not found"}},
        .findings = {fullFinding(), minimalFinding()},
        .recoveryMedia = RecoveryMediaFacts{.onThisMac = "Some media found",
                                            .qualifier = "so far",
                                            .missing = "Ambience",
                                            .unchecked = "Picture"},
        .foundAt = std::nullopt,
    };
}

// The result of a check that has not run: empty lists, no recovery facts and the same notChecked
// state that standardModel carries. Its requestID equals the one in sampleIdentity, unlike
// fullPayload's.
inline MediaCheckPayload minimalPayload() {
    return MediaCheckPayload{
        .requestID = 1,
        .mediaCheck = MediaCheck::notChecked(),
        .availability = {},
        .availabilityNote = {},
        .findings = {},
        .recoveryMedia = std::nullopt,
        .foundAt = std::nullopt,
    };
}

} // namespace velloc::test
