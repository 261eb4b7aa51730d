#pragma once
// The linked media check as the page sees it: the summary every report
// carries under "media_check", and the payload written after each check,
// which the report window also reads back.
#include "Velloc/report/model/Finding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

// Media references used by clips, by availability.
struct MediaCheckCounts {
    std::int64_t readable;
    std::int64_t filenameMatch;
    std::int64_t notFound;
    std::int64_t unreadable;
    std::int64_t ambiguous;
    std::int64_t uncheckable;

    bool operator==(const MediaCheckCounts &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("readable", self.readable);
        keys("filename_match", self.filenameMatch);
        keys("not_found", self.notFound);
        keys("unreadable", self.unreadable);
        keys("ambiguous", self.ambiguous);
        keys("uncheckable", self.uncheckable);
    }
};

// Media the AAF lists but no clip uses.
struct NotInTimelineSummary {
    std::int64_t total;
    std::int64_t picture;
    std::int64_t found;
    std::int64_t notFound;
    std::int64_t notChecked;
    std::int64_t other;

    bool operator==(const NotInTimelineSummary &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("total", self.total);
        keys("picture", self.picture);
        keys("found", self.found);
        keys("not_found", self.notFound);
        keys("not_checked", self.notChecked);
        keys("other", self.other);
    }
};

struct MediaCheck {
    std::string state;
    std::vector<std::string> scope;
    std::optional<std::string> checkedAt;
    MediaCheckCounts counts;
    bool limitReached;
    bool incomplete;
    std::optional<NotInTimelineSummary> notInTimeline;
    std::optional<std::string> usedLine;
    std::optional<std::string> notUsedLine;
    std::optional<std::string> searchedLine;

    // What every newly built report carries until a check has run: state
    // "not_checked", nothing searched, all counts 0. Made once, on first use.
    static const MediaCheck &notChecked();

    bool operator==(const MediaCheck &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("state", self.state);
        keys("scope", self.scope);
        keys("checked_at", self.checkedAt);
        keys("counts", self.counts);
        keys("limit_reached", self.limitReached);
        keys("incomplete", self.incomplete);
        keys("not_in_timeline", self.notInTimeline);
        keys("used_line", self.usedLine);
        keys("not_used_line", self.notUsedLine);
        keys("searched_line", self.searchedLine);
    }
};

// The media line of a recovery report.
struct RecoveryMediaFacts {
    std::string onThisMac;
    std::optional<std::string> qualifier;
    std::optional<std::string> missing;
    std::optional<std::string> unchecked;

    bool operator==(const RecoveryMediaFacts &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("on_this_mac", self.onThisMac);
        keys("qualifier", self.qualifier);
        keys("missing", self.missing);
        keys("unchecked", self.unchecked);
    }
};

// The media-check JSON document. The maps are keyed by media reference id.
struct MediaCheckPayload {
    std::uint64_t requestID;
    MediaCheck mediaCheck;
    std::map<std::string, std::string> availability;
    std::map<std::string, std::string> availabilityNote;
    std::vector<Finding> findings;
    std::optional<RecoveryMediaFacts> recoveryMedia;
    // Where a file matched by its name was found, as a person reads it, by
    // reference id; absent when no file was matched by name.
    std::optional<std::map<std::string, std::string>> foundAt;

    bool operator==(const MediaCheckPayload &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("request_id", self.requestID);
        keys("media_check", self.mediaCheck);
        keys("availability", self.availability);
        keys("availability_note", self.availabilityNote);
        keys("findings", self.findings);
        keys("recovery_media", self.recoveryMedia);
        keys("found_at", self.foundAt);
    }
};

} // namespace velloc
