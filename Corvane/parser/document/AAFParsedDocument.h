/*
 * Defines plain value records that nest into one document: a document holds at most one
 * composition in full, which holds its timecode and edge codes, and beside it flat lists such as
 * markers and composition summaries. Each record owns its contents, so a copy stands alone.
 * Absence is expressed in three ways, by an empty optional, an unknown rational or an empty list,
 * and readers must check the one that the member uses.
 */
#pragma once
// The typed result of one readable run: everything the walk found,
// decoded from the walk result tree and encodable again as JSON.
#include "Corvane/parser/document/AAFParsedEssences.h"
#include "Corvane/parser/document/AAFParsedTracks.h"
#include "Corvane/parser/document/AAFParsedVideo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The composition's timecode; every field has a default, so an empty map is
// a timecode that is not present.
struct AAFParsedTimecode {
    static constexpr std::string_view codingName = "AAFParsedTimecode";

    // Tells a missing timecode from a real one that starts at zero; the other fields cannot, since
    // their defaults are also possible values.
    bool present = false;
    std::int64_t startEditUnits = 0;
    std::int64_t fps = 0;
    bool isDropFrame = false;
    AAFParsedRational editRate = AAFParsedRational::unknown;

    static AAFParsedTimecode decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedEdgeCode {
    static constexpr std::string_view codingName = "AAFParsedEdgeCode";

    std::int64_t slotID = 0;
    std::optional<AAFParsedRational> editRate;
    std::int64_t startEditUnits = 0;
    std::optional<std::string> filmKind;
    std::optional<std::string> codeFormat;
    // An absent header and an empty one are different states, so test the optional before reading
    // the list.
    std::optional<std::vector<std::int64_t>> header;
    std::int64_t lengthEditUnits = 0;

    static AAFParsedEdgeCode decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// The chosen top-level composition.
struct AAFParsedComposition {
    static constexpr std::string_view codingName = "AAFParsedComposition";

    std::string name;
    std::int64_t startEditUnits = 0;
    AAFParsedRational startEditRate = AAFParsedRational::unknown;
    std::int64_t lengthEditUnits = 0;
    AAFParsedRational lengthEditRate = AAFParsedRational::unknown;
    std::int64_t dominantSampleRateHz = 0;
    // The hertz member holds whole numbers only. A rate of 48000000/1001, about 47952.05, fits it
    // only after rounding, while a rational can state it exactly.
    std::optional<AAFParsedRational> dominantSampleRateRational;
    std::int64_t dominantSampleSizeBits = 0;
    // Held by value and so there in every composition; check its present flag rather than looking
    // for an optional.
    AAFParsedTimecode timecode;
    std::optional<AAFParsedRational> timelineEditRate;
    std::optional<std::vector<AAFParsedUserComment>> userComments;
    std::optional<std::vector<AAFParsedEdgeCode>> edgeCodes;

    static AAFParsedComposition decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// One entry of the file's list of compositions; `isTopmost` marks the walked one.
struct AAFParsedCompositionInfo {
    static constexpr std::string_view codingName = "AAFParsedCompositionInfo";

    std::optional<std::string> name;
    std::optional<AAFParsedMobID> mobID;
    std::optional<std::string> usageCode;
    std::int64_t slotCount = 0;
    bool isTopmost = false;

    static AAFParsedCompositionInfo decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedMarkerColor {
    static constexpr std::string_view codingName = "AAFParsedMarkerColor";

    std::int64_t r = 0;
    std::int64_t g = 0;
    std::int64_t b = 0;

    static AAFParsedMarkerColor decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedMarker {
    static constexpr std::string_view codingName = "AAFParsedMarker";

    // Counted in edit units, so it gives a time only together with the edit rate: position 50 at
    // 25 units per second is 2 seconds. Without a rate it cannot be converted from this record
    // alone.
    std::int64_t positionEditUnits = 0;
    std::optional<AAFParsedRational> editRate;
    std::optional<std::string> comment;
    std::optional<std::string> user;
    std::optional<std::string> track;
    std::optional<AAFParsedMarkerColor> color;

    static AAFParsedMarker decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedDocument {
    static constexpr std::string_view codingName = "AAFParsedDocument";

    std::int64_t schemaVersion = 0;
    std::string parser;
    std::string parserVersion;
    std::string sourceFile;
    std::int64_t sourceSizeBytes = 0;
    std::string parseStatus;
    std::optional<std::string> parseErrorMessage;
    double parseDurationMs = 0;
    // At most one composition is held in full; the compositions list below has just a summary of
    // each entry. Check this optional before use, as a document can exist without it.
    std::optional<AAFParsedComposition> composition;
    std::vector<AAFParsedTrack> tracks;
    std::vector<AAFParsedEssence> essences;
    std::vector<AAFParsedMarker> markers;
    std::vector<AAFParsedWalkerError> walkerErrors; // "_walker_errors"
    // Absent means no token at all, which is not the same as a token whose rawValue is empty.
    std::optional<AAFDocumentToken> documentToken;
    std::vector<AAFParsedIdentification> identifications;
    std::vector<AAFParsedVideoTrack> videoTracks;
    std::vector<AAFParsedLinkedSource> linkedSources;
    std::optional<AAFParsedHeaderInfo> header;
    std::vector<AAFParsedCompositionInfo> compositions;
    std::vector<AAFParsedDiagnostic> diagnostics; // "_diagnostics"

    // An exact, case-sensitive match: "OK" or the empty status of a default-constructed document
    // gives false. It looks at the status alone, so walker errors may be listed even when it
    // returns true.
    bool isOK() const { return parseStatus == "ok"; }

    static AAFParsedDocument decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

} // namespace corvane
