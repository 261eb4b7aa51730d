#pragma once
// A finding: one problem the report points out about an AAF or its media.
// Findings are written in the report document and in the media-check
// payload, and read back with the payload.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

struct FindingAffects {
    std::vector<std::string> sources;
    std::vector<std::int64_t> tracks;
    std::int64_t clipCount;
    std::vector<std::string> timeRanges;

    bool operator==(const FindingAffects &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("sources", self.sources);
        keys("tracks", self.tracks);
        keys("clip_count", self.clipCount);
        keys("time_ranges", self.timeRanges);
    }
};

struct FindingFile {
    std::string name;
    std::optional<std::string> expectedAt;
    std::optional<std::string> foundAt;

    bool operator==(const FindingFile &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("name", self.name);
        keys("expected_at", self.expectedAt);
        keys("found_at", self.foundAt);
    }
};

// One place a media finding's files were found at or recorded at, as a person
// reads it, and how many of the finding's references use it.
struct FindingPlace {
    std::string path;
    std::int64_t references;

    bool operator==(const FindingPlace &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("path", self.path);
        keys("references", self.references);
    }
};

struct FindingTechnical {
    std::vector<std::string> codes;
    std::vector<std::string> locations;
    std::optional<std::string> hostNoteDate;
    std::optional<std::string> hostNoteReference;
    // Media findings: each place once, in first-seen order, up to the list's
    // limit; how many more places there are; and how many files the check
    // looked for (a title counts source names, which several files can share).
    std::optional<std::vector<FindingPlace>> places;
    std::optional<std::int64_t> morePlaces;
    std::optional<std::int64_t> fileCount;

    bool operator==(const FindingTechnical &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("codes", self.codes);
        keys("locations", self.locations);
        keys("host_note_date", self.hostNoteDate);
        keys("host_note_reference", self.hostNoteReference);
        keys("places", self.places);
        keys("more_places", self.morePlaces);
        keys("file_count", self.fileCount);
    }
};

struct Finding {
    std::string code;
    std::string family;
    std::string severity;
    std::string title;
    std::string consequence;
    FindingAffects affects;
    std::vector<FindingFile> files;
    std::string checked;
    std::string unknown;
    std::string action;
    bool needsApp;
    std::string evidenceKind;
    std::optional<std::string> hostNote;
    FindingTechnical technical;

    bool operator==(const Finding &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("code", self.code);
        keys("family", self.family);
        keys("severity", self.severity);
        keys("title", self.title);
        keys("consequence", self.consequence);
        keys("affects", self.affects);
        keys("files", self.files);
        keys("checked", self.checked);
        keys("unknown", self.unknown);
        keys("action", self.action);
        keys("needs_app", self.needsApp);
        keys("evidence_kind", self.evidenceKind);
        keys("host_note", self.hostNote);
        keys("technical", self.technical);
    }
};

} // namespace velloc
