/*
 * Describes the rows of a report's lists as plain value types, each with a `describe` that passes
 * JSON keys and member references to a visitor. The types refer to one another only by value,
 * through indexes and mob ids, so a row holds no pointer to another and can be copied alone.
 * Nothing here verifies that an index or id has a matching row, or that a position in edit units
 * agrees with its timecode text. The key strings are the external format, so renaming a member
 * leaves the JSON unchanged while renaming a key does not.
 */
#pragma once
// The item lists of a standard report: tracks, clips, source mobs, markers
// and linked media.
#include "Velloc/report/model/CompactText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

struct TrackEntry {
    std::int64_t index;
    std::string name;
    std::string kind;
    std::string channelFormat;
    // The numbers in this struct have no initialisers, so create it with braces or set each one
    // before it is compared or written.
    std::int64_t channelCount;
    // The length is held as a number here and as text in the next member; neither is computed from
    // the other, so a change to one needs a change to both.
    std::int64_t lengthEditUnits;
    std::string lengthTimecode;
    // The four counts are stored independently, and no rule here makes them add up.
    std::int64_t clipCount;
    std::int64_t renderedClipCount;
    std::int64_t fillerCount;
    std::int64_t unresolvedCount;

    bool operator==(const TrackEntry &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("index", self.index);
        keys("name", self.name);
        keys("kind", self.kind);
        keys("channel_format", self.channelFormat);
        keys("channel_count", self.channelCount);
        keys("length_edit_units", self.lengthEditUnits);
        keys("length_timecode", self.lengthTimecode);
        keys("clip_count", self.clipCount);
        keys("rendered_clip_count", self.renderedClipCount);
        keys("filler_count", self.fillerCount);
        keys("unresolved_count", self.unresolvedCount);
    }
};

// A long turnover holds one of these per clip, so its texts are CompactText:
// half the size of a std::string, and a source id shared by its clips.
struct ClipEntry {
    // Together with `clipIndex` this gives the clip's place by number, so reordering the tracks
    // would mean rewriting it in their clips.
    std::int64_t trackIndex;
    std::int64_t clipIndex;
    std::optional<CompactText> name;
    CompactText sourceBasename;
    std::optional<CompactText> sourceFileName;
    // Required, whereas the further ids below are optional; code that collects a clip's sources
    // has to look at both members.
    CompactText sourceMobID;
    // Absent and present-but-empty are different states and compare unequal. These are ordinary
    // strings, so the sharing described above does not extend to them.
    std::optional<std::vector<std::string>> otherSourceMobIDs;
    std::int64_t inEditUnits;
    std::int64_t outEditUnits;
    CompactText inTimecode;
    CompactText outTimecode;
    CompactText durationTimecode;
    std::optional<CompactText> sourceInTimecode;
    std::optional<CompactText> sourceOutTimecode;
    // An absent fade is distinct from one of length 0, so test for a value before using the
    // number.
    std::optional<std::int64_t> fadeInEditUnits;
    std::optional<std::int64_t> fadeOutEditUnits;
    std::optional<CompactText> comment;
    bool isRendered;

    bool operator==(const ClipEntry &) const = default;
    // A visitor for this type has to accept `CompactText` and optional `CompactText` as well as
    // numbers, flags and lists of strings.
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("track_index", self.trackIndex);
        keys("clip_index", self.clipIndex);
        keys("name", self.name);
        keys("source_basename", self.sourceBasename);
        keys("source_file_name", self.sourceFileName);
        keys("source_mob_id", self.sourceMobID);
        keys("other_source_mob_ids", self.otherSourceMobIDs);
        keys("in_edit_units", self.inEditUnits);
        keys("out_edit_units", self.outEditUnits);
        keys("in_timecode", self.inTimecode);
        keys("out_timecode", self.outTimecode);
        keys("duration_timecode", self.durationTimecode);
        keys("source_in_timecode", self.sourceInTimecode);
        keys("source_out_timecode", self.sourceOutTimecode);
        keys("fade_in_edit_units", self.fadeInEditUnits);
        keys("fade_out_edit_units", self.fadeOutEditUnits);
        keys("comment", self.comment);
        keys("is_rendered", self.isRendered);
    }
};

struct SourceMobEntry {
    std::string mobID;
    std::string name;
    std::optional<std::string> nameSource;
    std::string role;
    std::string kind;
    bool isEmbedded;
    // Required but possibly empty, while `linkedLocations` may be absent altogether. Nothing
    // enforces equal lengths, so check both sizes before pairing entries by position.
    std::vector<std::string> linkedPaths;
    // `linkedPaths` as a person reads them (decoded, drive paths as "D:/...").
    std::optional<std::vector<std::string>> linkedLocations;
    std::optional<std::string> container;
    // Optional, as are the format numbers below, so an unknown value can be told from a real 0.
    std::optional<std::int64_t> dataSizeBytes;
    bool hasEssence;
    std::optional<std::string> formatSummary;
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> bitDepth;
    std::optional<std::int64_t> channelCount;
    std::optional<std::int64_t> lengthEditUnits;
    bool isRendered;
    // Plain text rather than an enumeration: a misspelt state compiles and reaches the page
    // unchanged.
    std::string availability;
    // Has no default here, unlike the member of the same name in `LinkedMediaEntry`, so it must be
    // set explicitly or through brace initialisation.
    bool usedInTimeline;

    bool operator==(const SourceMobEntry &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("mob_id", self.mobID);
        keys("name", self.name);
        keys("name_source", self.nameSource);
        keys("role", self.role);
        keys("kind", self.kind);
        keys("is_embedded", self.isEmbedded);
        keys("linked_paths", self.linkedPaths);
        keys("linked_locations", self.linkedLocations);
        keys("container", self.container);
        keys("data_size_bytes", self.dataSizeBytes);
        keys("has_essence", self.hasEssence);
        keys("format_summary", self.formatSummary);
        keys("sample_rate", self.sampleRate);
        keys("bit_depth", self.bitDepth);
        keys("channel_count", self.channelCount);
        keys("length_edit_units", self.lengthEditUnits);
        keys("is_rendered", self.isRendered);
        keys("availability", self.availability);
        keys("used_in_timeline", self.usedInTimeline);
    }
};

struct MarkerEntry {
    // Empty for a marker tied to no track; reading that as 0 would confuse it with a track whose
    // index is 0.
    std::optional<std::int64_t> trackIndex;
    std::string name;
    std::optional<std::string> comment;
    // Held beside its timecode text, and both must be updated when a marker moves.
    std::int64_t positionEditUnits;
    std::string positionTimecode;
    std::optional<std::string> color;

    bool operator==(const MarkerEntry &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("track_index", self.trackIndex);
        keys("name", self.name);
        keys("comment", self.comment);
        keys("position_edit_units", self.positionEditUnits);
        keys("position_timecode", self.positionTimecode);
        keys("color", self.color);
    }
};

// The flag at the end has the only default initialiser among these types. The struct is still an
// aggregate, so a braced list that stops before it yields false.
struct LinkedMediaEntry {
    std::string name;
    std::string kind;
    std::optional<std::string> format;
    std::optional<std::string> path;
    // The recorded location as a person reads it.
    std::optional<std::string> location;
    // Whether a clip of the composition plays the file (a picture clip reaching it through its
    // master); a file no clip reaches is linked media not used on the timeline.
    bool usedInTimeline = false;

    bool operator==(const LinkedMediaEntry &) const = default;
    // Absent optionals are passed to the visitor too; whether their keys are written is the
    // visitor's decision.
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("name", self.name);
        keys("kind", self.kind);
        keys("format", self.format);
        keys("path", self.path);
        keys("location", self.location);
        keys("used_in_timeline", self.usedInTimeline);
    }
};

} // namespace velloc
