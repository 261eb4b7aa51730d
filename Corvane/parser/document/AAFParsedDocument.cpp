/*
 * Maps the records of a parsed document to and from their keyed form. Each record has one constant
 * table that pairs keys with struct members, and its decode and encode both hand over to that
 * table, so the two directions cannot disagree on a key. A third argument to field() is the value
 * used when the key is missing. The tables are namespace-scope objects built by lambdas called on
 * the spot, so code run while another source file initialises its statics must not count on them
 * being ready.
 */
#include "Corvane/parser/document/AAFParsedDocument.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"

namespace corvane {

// These fallbacks repeat the member initialisers in the struct. Change both together, or a
// default-constructed timecode and one decoded from an empty map would differ.
const auto kTimecodeFields = [] {
    using R = AAFParsedTimecode;
    return RecordFields{
        field("present", &R::present, false),
        field("start_edit_units", &R::startEditUnits, 0),
        field("fps", &R::fps, 0),
        field("is_drop_frame", &R::isDropFrame, false),
        field("edit_rate", &R::editRate, AAFParsedRational::unknown),
    };
}();

AAFParsedTimecode AAFParsedTimecode::decode(const DictionaryDecoder &d) {
    return kTimecodeFields.decode(d);
}
void AAFParsedTimecode::encode(RecordEncoder &e) const {
    kTimecodeFields.encode(*this, e);
}

// No row names a fallback. The edit rate, film kind, code format and header are optional members
// instead, so absence stays visible in the record rather than turning into a zero or an empty
// text.
const auto kEdgeCodeFields = [] {
    using R = AAFParsedEdgeCode;
    return RecordFields{
        field("slot_id", &R::slotID),
        field("edit_rate", &R::editRate),
        field("start_edit_units", &R::startEditUnits),
        field("film_kind", &R::filmKind),
        field("code_format", &R::codeFormat),
        field("header", &R::header),
        field("length_edit_units", &R::lengthEditUnits),
    };
}();

AAFParsedEdgeCode AAFParsedEdgeCode::decode(const DictionaryDecoder &d) {
    return kEdgeCodeFields.decode(d);
}
void AAFParsedEdgeCode::encode(RecordEncoder &e) const {
    kEdgeCodeFields.encode(*this, e);
}

// Only the name and the two edit rates that belong to start and length have fallbacks: a missing
// rate becomes the unknown rational, so a reader must test for that value. The timeline edit rate
// and the rational sample rate are optional members and are tested for presence instead.
const auto kCompositionFields = [] {
    using R = AAFParsedComposition;
    return RecordFields{
        field("name", &R::name, ""),
        field("start_edit_units", &R::startEditUnits),
        field("start_edit_rate", &R::startEditRate, AAFParsedRational::unknown),
        field("length_edit_units", &R::lengthEditUnits),
        field("length_edit_rate", &R::lengthEditRate, AAFParsedRational::unknown),
        field("dominant_sample_rate_hz", &R::dominantSampleRateHz),
        field("dominant_sample_rate_rational", &R::dominantSampleRateRational),
        field("dominant_sample_size_bits", &R::dominantSampleSizeBits),
        field("timecode", &R::timecode),
        field("timeline_edit_rate", &R::timelineEditRate),
        field("user_comments", &R::userComments),
        field("edge_codes", &R::edgeCodes),
    };
}();

AAFParsedComposition AAFParsedComposition::decode(const DictionaryDecoder &d) {
    return kCompositionFields.decode(d);
}
void AAFParsedComposition::encode(RecordEncoder &e) const {
    kCompositionFields.encode(*this, e);
}

// The name has no "" fallback here, unlike the name in the composition table: this member is
// optional, so an unnamed composition can be told from one whose name is empty.
const auto kCompositionInfoFields = [] {
    using R = AAFParsedCompositionInfo;
    return RecordFields{
        field("name", &R::name),
        field("mob_id", &R::mobID),
        field("usage_code", &R::usageCode),
        field("slot_count", &R::slotCount),
        field("is_topmost", &R::isTopmost),
    };
}();

AAFParsedCompositionInfo AAFParsedCompositionInfo::decode(const DictionaryDecoder &d) {
    return kCompositionInfoFields.decode(d);
}
void AAFParsedCompositionInfo::encode(RecordEncoder &e) const {
    kCompositionInfoFields.encode(*this, e);
}

// The keys are the bare member names. The record is held as an optional in a marker, so "no
// colour" is the absence of the whole record, not three zeros.
const auto kMarkerColorFields = [] {
    using R = AAFParsedMarkerColor;
    return RecordFields{
        field("r", &R::r),
        field("g", &R::g),
        field("b", &R::b),
    };
}();

AAFParsedMarkerColor AAFParsedMarkerColor::decode(const DictionaryDecoder &d) {
    return kMarkerColorFields.decode(d);
}
void AAFParsedMarkerColor::encode(RecordEncoder &e) const {
    kMarkerColorFields.encode(*this, e);
}

const auto kMarkerFields = [] {
    using R = AAFParsedMarker;
    return RecordFields{
        field("position_edit_units", &R::positionEditUnits),
        field("edit_rate", &R::editRate),
        field("comment", &R::comment),
        field("user", &R::user),
        field("track", &R::track),
        field("color", &R::color),
    };
}();

AAFParsedMarker AAFParsedMarker::decode(const DictionaryDecoder &d) {
    return kMarkerFields.decode(d);
}
void AAFParsedMarker::encode(RecordEncoder &e) const {
    kMarkerFields.encode(*this, e);
}

// A new member of the struct needs a row here, or it is neither read nor written. Seven of the
// lists fall back to an empty vector when their key is missing; tracks and essences name no such
// fallback. Of the four optional members, only the error message and the composition are marked
// nullWhenAbsent(). Two keys begin with an underscore that their members lack, so a key cannot be
// derived from the member name.
const auto kDocumentFields = [] {
    using R = AAFParsedDocument;
    return RecordFields{
        field("schema_version", &R::schemaVersion),
        field("parser", &R::parser),
        field("parser_version", &R::parserVersion),
        field("source_file", &R::sourceFile),
        field("source_size_bytes", &R::sourceSizeBytes),
        field("parse_status", &R::parseStatus),
        field("parse_error_message", &R::parseErrorMessage).nullWhenAbsent(),
        field("parse_duration_ms", &R::parseDurationMs),
        field("composition", &R::composition).nullWhenAbsent(),
        field("tracks", &R::tracks),
        field("essences", &R::essences),
        field("markers", &R::markers, std::vector<AAFParsedMarker>{}),
        field("_walker_errors", &R::walkerErrors, std::vector<AAFParsedWalkerError>{}),
        field("document_token", &R::documentToken),
        field("identifications", &R::identifications, std::vector<AAFParsedIdentification>{}),
        field("video_tracks", &R::videoTracks, std::vector<AAFParsedVideoTrack>{}),
        field("linked_sources", &R::linkedSources, std::vector<AAFParsedLinkedSource>{}),
        field("header", &R::header),
        field("compositions", &R::compositions, std::vector<AAFParsedCompositionInfo>{}),
        field("_diagnostics", &R::diagnostics, std::vector<AAFParsedDiagnostic>{}),
    };
}();

// The status text is taken over as it stands: decoding succeeds or fails independently of it, so a
// caller has to ask isOK() about the run itself.
AAFParsedDocument AAFParsedDocument::decode(const DictionaryDecoder &d) {
    return kDocumentFields.decode(d);
}
void AAFParsedDocument::encode(RecordEncoder &e) const {
    kDocumentFields.encode(*this, e);
}

} // namespace corvane
