/*
 * Groups the recovery data into plain value types that nest under `RecoveryPayload`. Each type
 * lists its members once in `describe`, which hands a visitor the JSON key and a reference to the
 * member; because the object's type is a template parameter, the same list serves const and
 * mutable objects. Comparison is member by member through the defaulted operators. No type here
 * checks or derives anything, so consistency between members is up to whoever fills them.
 */
#pragma once
// The "recovery" object of a recovery report: why the file could not be
// reported normally, what could still be read, and the technical evidence.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

// A recovered fact with how far it can be trusted ("complete", "partial" or
// "lower_bound").
template <class T> struct RecoveredValue {
    // May itself be a described type or a list; the qualifier then covers the list as a whole, not
    // its single entries.
    T value;
    std::string qualifier;

    bool operator==(const RecoveredValue &) const = default;
    // A member added to the struct but not listed here still takes part in `==` but does not reach
    // the visitor.
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("value", self.value);
        keys("qualifier", self.qualifier);
    }
};

struct CandidateSequence {
    std::optional<std::string> name;
    // This number and the flag below have no initialiser: `CandidateSequence s;` leaves them
    // indeterminate, while `CandidateSequence s{};` gives 0 and false.
    std::int64_t slotCount;
    bool declaredTopLevel;

    bool operator==(const CandidateSequence &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("name", self.name);
        keys("slot_count", self.slotCount);
        keys("declared_top_level", self.declaredTopLevel);
    }
};

// Every fact is optional; a fact without a value is left out.
struct RecoveredFacts {
    std::optional<RecoveredValue<std::string>> authoredBy;
    std::optional<RecoveredValue<std::string>> createdAt;
    std::optional<RecoveredValue<std::string>> aafSpecVersion;
    std::optional<RecoveredValue<std::vector<CandidateSequence>>> candidateSequences;
    // A number, despite its name; the texts are in `recoveredSourceExamples`. Each carries its own
    // qualifier, so one can be "partial" while the other is "complete".
    std::optional<RecoveredValue<std::int64_t>> recoveredSourceNames;
    std::optional<RecoveredValue<std::vector<std::string>>> recoveredSourceExamples;
    std::optional<RecoveredValue<std::int64_t>> recoveredEssenceCount;
    std::optional<RecoveredValue<std::int64_t>> embeddedStreamCount;

    // An empty optional differs from a present zero, so an absent `embeddedStreamCount` does not
    // equal a recovered count of 0.
    bool operator==(const RecoveredFacts &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("authored_by", self.authoredBy);
        keys("created_at", self.createdAt);
        keys("aaf_spec_version", self.aafSpecVersion);
        keys("candidate_sequences", self.candidateSequences);
        keys("recovered_source_names", self.recoveredSourceNames);
        keys("recovered_source_examples", self.recoveredSourceExamples);
        keys("recovered_essence_count", self.recoveredEssenceCount);
        keys("embedded_stream_count", self.embeddedStreamCount);
    }
};

// A source the damaged file was found to refer to; `id` is "essence:" and the
// essence's index, the id the media check reports under.
struct RecoverySource {
    // The media check's maps are keyed by reference id, so this text must match their keys exactly
    // for a result to find its source.
    std::string id;
    std::string name;
    std::optional<std::string> path;
    // The recorded location as a person reads it.
    std::optional<std::string> location;

    bool operator==(const RecoverySource &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("id", self.id);
        keys("name", self.name);
        keys("path", self.path);
        keys("location", self.location);
    }
};

struct RecoveryTechnical {
    std::optional<std::string> hostNoteDate;
    std::optional<std::string> hostNoteReference;
    // Separate from `RecoveryPayload::codes`, which has the same key one level up; nothing here
    // keeps the two lists equal.
    std::vector<std::string> codes;
    std::vector<std::string> locations;
    std::string engineRevision;
    std::string appVersion;
    // A single required text, distinct from the `locations` list above; the two keys differ by one
    // letter.
    std::string location;
    std::int64_t fileSize;
    std::optional<std::string> fileHash;

    bool operator==(const RecoveryTechnical &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("host_note_date", self.hostNoteDate);
        keys("host_note_reference", self.hostNoteReference);
        keys("codes", self.codes);
        keys("locations", self.locations);
        keys("engine_revision", self.engineRevision);
        keys("app_version", self.appVersion);
        keys("location", self.location);
        keys("file_size", self.fileSize);
        keys("file_hash", self.fileHash);
    }
};

struct RecoveryPayload {
    std::string reasonCode;
    std::string outcomeTitle;
    std::string outcomeDetail;
    std::string nextStep;
    std::optional<std::string> hostNote;
    std::vector<std::string> whatHappened;
    // Not optional, so the visitor receives this key even when each fact inside is empty.
    RecoveredFacts recovered;
    std::vector<std::string> unverified;
    std::vector<RecoverySource> mediaSources;
    RecoveryTechnical technical;
    std::vector<std::string> codes;

    // Lists compare in order, so the same codes in a different sequence make two payloads unequal.
    bool operator==(const RecoveryPayload &) const = default;
    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("reason_code", self.reasonCode);
        keys("outcome_title", self.outcomeTitle);
        keys("outcome_detail", self.outcomeDetail);
        keys("next_step", self.nextStep);
        keys("host_note", self.hostNote);
        keys("what_happened", self.whatHappened);
        keys("recovered", self.recovered);
        keys("unverified", self.unverified);
        keys("media_sources", self.mediaSources);
        keys("technical", self.technical);
        keys("codes", self.codes);
    }
};

} // namespace velloc
