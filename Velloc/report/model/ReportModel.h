/*
 * Holds the report as plain value types nested under one root, plus the text form of its kind. The
 * data structs carry a static `describe` that hands a visitor each JSON key with its field, so a
 * writer and a reader can share one list. The root passes whole sections, and it is left to the
 * visitor to go down into their own `describe`. Equality is memberwise, ids and times included. A
 * new field needs its line in `describe` too, or the visitor does not see it while == still
 * compares it.
 */
#pragma once
// The report document: the one JSON text that tells the report page
// everything about one inspected AAF. A standard report carries the sections
// from `sourceProperties` to `linkedMedia` and no `recovery`; a recovery
// report carries `recovery`, no sections and no findings.
#include "Velloc/report/model/Finding.h"
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/RecoveryPayload.h"
#include "Velloc/report/model/ReportEntries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// A standard report, or a recovery report for a file that gets no standard one.
enum class ReportKind { standard, recovery };

// The kind as the report's JSON writes it.
constexpr std::string_view reportJSONText(ReportKind kind) {
    // Whatever is not `recovery` reads "standard", so a third kind needs its own case here and a
    // place in the list that `readReportJSONText` goes through.
    return kind == ReportKind::recovery ? "recovery" : "standard";
}
// The kind a JSON text names; false for any other text.
constexpr bool readReportJSONText(std::string_view text, ReportKind &out) {
    // Compares with what `reportJSONText` gives, so the spelling lives in one function and reading
    // cannot drift from writing. The match is exact: "recovery" is found, "Recovery" is not.
    for (ReportKind kind : {ReportKind::standard, ReportKind::recovery})
        if (text == reportJSONText(kind)) {
            out = kind;
            return true;
        }
    // `out` is left as the caller had it, so it says nothing about the text after a false.
    return false;
}

// Which request made the report, when, and with which software.
struct ReportIdentity {
    // Has no default value: `ReportIdentity{}` makes it 0, while a plain local declaration leaves
    // it indeterminate. The same goes for the number fields without an initialiser in the structs
    // below.
    std::uint64_t requestID;
    std::string generatedAt;
    std::string appVersion;
    std::string engineRevision;

    bool operator==(const ReportIdentity &) const = default;
    // `Self` can be deduced const or non-const, so the same template can serve a visitor that
    // reads the fields and one that fills them. The visitor meets the pairs in the order written
    // here.
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("request_id", self.requestID);
        keys("generated_at", self.generatedAt);
        keys("app_version", self.appVersion);
        keys("engine_revision", self.engineRevision);
    }
};

struct InputInfo {
    std::string path;
    std::string basename;
    std::int64_t sizeBytes;

    bool operator==(const InputInfo &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("path", self.path);
        keys("basename", self.basename);
        keys("size_bytes", self.sizeBytes);
    }
};

struct SourceProperties {
    std::string name;
    std::string fileType;
    // An empty optional and an optional that holds an empty text are different states, and ==
    // keeps them apart.
    std::optional<std::string> startTimecode;
    std::optional<std::string> timecodeFormat;
    std::optional<std::string> createdBy;
    std::optional<std::string> createdAt;
    std::vector<std::int64_t> audioBitDepths;
    std::vector<std::int64_t> audioSampleRates;
    std::vector<std::string> audioFileTypes;
    std::optional<std::string> videoFrameRate;

    bool operator==(const SourceProperties &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("name", self.name);
        keys("file_type", self.fileType);
        keys("start_timecode", self.startTimecode);
        keys("timecode_format", self.timecodeFormat);
        keys("created_by", self.createdBy);
        keys("created_at", self.createdAt);
        keys("audio_bit_depths", self.audioBitDepths);
        keys("audio_sample_rates", self.audioSampleRates);
        keys("audio_file_types", self.audioFileTypes);
        keys("video_frame_rate", self.videoFrameRate);
    }
};

struct CompositionSummary {
    std::string name;
    std::string editRate;
    // The defaulted == compares this with plain floating-point equality: rates that differ in the
    // last bit make two reports unequal, and a NaN makes a report unequal to itself.
    double editRateDecimal;
    std::int64_t lengthEditUnits;
    std::string lengthTimecode;
    std::int64_t trackCount;
    std::int64_t markerCount;

    bool operator==(const CompositionSummary &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("name", self.name);
        keys("edit_rate", self.editRate);
        keys("edit_rate_decimal", self.editRateDecimal);
        keys("length_edit_units", self.lengthEditUnits);
        keys("length_timecode", self.lengthTimecode);
        keys("track_count", self.trackCount);
        keys("marker_count", self.markerCount);
    }
};

// As `summarizeSourceFiles` fills it, `embedded` and `linked` split `count` between them, while
// `rendered` is counted apart and can overlap both: 5 sources with 2 embedded give 3 linked,
// whatever `rendered` is.
struct SourceFilesSummary {
    std::int64_t count;
    std::int64_t embedded;
    std::int64_t linked;
    std::int64_t rendered;

    bool operator==(const SourceFilesSummary &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("count", self.count);
        keys("embedded", self.embedded);
        keys("linked", self.linked);
        keys("rendered", self.rendered);
    }
};

struct ReportSummary {
    SourceFilesSummary sourceFiles;
    std::int64_t fillerSegments;
    std::int64_t unresolvedSegments;

    bool operator==(const ReportSummary &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("source_files", self.sourceFiles);
        keys("filler_segments", self.fillerSegments);
        keys("unresolved_segments", self.unresolvedSegments);
    }
};

// Nothing in the type ties `reportKind` to the optionals that are set, so the code that builds a
// model has to keep the kind, the sections and `recovery` in step.
struct ReportModel {
    std::string schemaVersion;
    std::string quorrixVersion;
    std::string runID;
    std::string runStartedAt;
    ReportKind reportKind = ReportKind::standard;
    ReportIdentity reportIdentity;
    InputInfo input;
    std::optional<SourceProperties> sourceProperties;
    std::optional<CompositionSummary> composition;
    std::optional<ReportSummary> summary;
    // An absent list and an empty one differ here: no value means that the section is not there,
    // an empty vector that it is there with no entries.
    std::optional<std::vector<TrackEntry>> tracks;
    std::optional<std::vector<ClipEntry>> clips;
    std::optional<std::vector<SourceMobEntry>> sourceMobs;
    std::optional<std::vector<MarkerEntry>> markers;
    std::optional<std::vector<LinkedMediaEntry>> linkedMedia;
    // Not optional, unlike the sections: a recovery report has this list too, with nothing in it,
    // and a `mediaCheck` beside it.
    std::vector<Finding> findings;
    MediaCheck mediaCheck;
    std::optional<RecoveryPayload> recovery;

    bool operator==(const ReportModel &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("schema_version", self.schemaVersion);
        keys("quorrix_version", self.quorrixVersion);
        keys("run_id", self.runID);
        keys("run_started_at", self.runStartedAt);
        keys("report_kind", self.reportKind);
        keys("report_identity", self.reportIdentity);
        keys("input", self.input);
        keys("source_properties", self.sourceProperties);
        keys("composition", self.composition);
        keys("summary", self.summary);
        keys("tracks", self.tracks);
        keys("clips", self.clips);
        keys("source_mobs", self.sourceMobs);
        keys("markers", self.markers);
        keys("linked_media", self.linkedMedia);
        keys("findings", self.findings);
        keys("media_check", self.mediaCheck);
        keys("recovery", self.recovery);
    }
};

} // namespace velloc
