/*
 * Converts the document-level records of a parse result from and to keyed dictionaries. Each
 * decode starts with a fresh record and fills it through a keyed helper, whose third argument,
 * where given, is the fallback for the field. Each encode writes the same keys in the same order,
 * so a key has to be changed on both sides at once or data is lost on the way back.
 * AAFParsedDocument is the outermost record and reaches the others through its composition,
 * compositions and markers fields.
 */
#include "Corvane/parser/AAFParsedDocument.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

// Every field has a fallback, so an empty dictionary decodes to a timecode that is not present,
// with start 0, fps 0, no drop frame and an unknown edit rate. Check present or fps before
// dividing by fps.
AAFParsedTimecode AAFParsedTimecode::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedTimecode r;
    c("present", r.present, false);
    c("start_edit_units", r.startEditUnits, 0);
    c("fps", r.fps, 0);
    c("is_drop_frame", r.isDropFrame, false);
    c("edit_rate", r.editRate, AAFParsedRational::unknown);
    return r;
}

void AAFParsedTimecode::encode(RecordEncoder &e) const {
    e("present", present);
    e("start_edit_units", startEditUnits);
    e("fps", fps);
    e("is_drop_frame", isDropFrame);
    e("edit_rate", editRate);
}

// Unlike the timecode, no field here names a fallback, so an edge code is not made up from
// defaults.
AAFParsedEdgeCode AAFParsedEdgeCode::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedEdgeCode r;
    c("slot_id", r.slotID);
    c("edit_rate", r.editRate);
    c("start_edit_units", r.startEditUnits);
    c("film_kind", r.filmKind);
    c("code_format", r.codeFormat);
    c("header", r.header);
    c("length_edit_units", r.lengthEditUnits);
    return r;
}

void AAFParsedEdgeCode::encode(RecordEncoder &e) const {
    e("slot_id", slotID);
    e("edit_rate", editRate);
    e("start_edit_units", startEditUnits);
    e("film_kind", filmKind);
    e("code_format", codeFormat);
    e("header", header);
    e("length_edit_units", lengthEditUnits);
}

// Just the name and the two edit rates have fallbacks. A missing rate becomes unknown and not some
// common rate, so check it before turning start or length into seconds.
AAFParsedComposition AAFParsedComposition::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedComposition r;
    c("name", r.name, "");
    c("start_edit_units", r.startEditUnits);
    c("start_edit_rate", r.startEditRate, AAFParsedRational::unknown);
    c("length_edit_units", r.lengthEditUnits);
    c("length_edit_rate", r.lengthEditRate, AAFParsedRational::unknown);
    c("dominant_sample_rate_hz", r.dominantSampleRateHz);
    c("dominant_sample_rate_rational", r.dominantSampleRateRational);
    c("dominant_sample_size_bits", r.dominantSampleSizeBits);
    c("timecode", r.timecode);
    c("timeline_edit_rate", r.timelineEditRate);
    c("user_comments", r.userComments);
    c("edge_codes", r.edgeCodes);
    return r;
}

void AAFParsedComposition::encode(RecordEncoder &e) const {
    e("name", name);
    e("start_edit_units", startEditUnits);
    e("start_edit_rate", startEditRate);
    e("length_edit_units", lengthEditUnits);
    e("length_edit_rate", lengthEditRate);
    e("dominant_sample_rate_hz", dominantSampleRateHz);
    e("dominant_sample_rate_rational", dominantSampleRateRational);
    e("dominant_sample_size_bits", dominantSampleSizeBits);
    e("timecode", timecode);
    e("timeline_edit_rate", timelineEditRate);
    e("user_comments", userComments);
    e("edge_codes", edgeCodes);
}

// A summary for the document's compositions list. It is separate from the full record under the
// composition key, and nothing here checks that the two agree.
AAFParsedCompositionInfo AAFParsedCompositionInfo::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedCompositionInfo r;
    c("name", r.name);
    c("mob_id", r.mobID);
    c("usage_code", r.usageCode);
    c("slot_count", r.slotCount);
    c("is_topmost", r.isTopmost);
    return r;
}

void AAFParsedCompositionInfo::encode(RecordEncoder &e) const {
    e("name", name);
    e("mob_id", mobID);
    e("usage_code", usageCode);
    e("slot_count", slotCount);
    e("is_topmost", isTopmost);
}

AAFParsedMarkerColor AAFParsedMarkerColor::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedMarkerColor r;
    c("r", r.r);
    c("g", r.g);
    c("b", r.b);
    return r;
}

void AAFParsedMarkerColor::encode(RecordEncoder &e) const {
    e("r", r);
    e("g", g);
    e("b", b);
}

// The position counts units of the marker's own edit rate, so the two belong together: position 50
// at a rate of 25/1 lies at 2 seconds.
AAFParsedMarker AAFParsedMarker::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedMarker r;
    c("position_edit_units", r.positionEditUnits);
    c("edit_rate", r.editRate);
    c("comment", r.comment);
    c("user", r.user);
    c("track", r.track);
    c("color", r.color);
    return r;
}

void AAFParsedMarker::encode(RecordEncoder &e) const {
    e("position_edit_units", positionEditUnits);
    e("edit_rate", editRate);
    e("comment", comment);
    e("user", user);
    e("track", track);
    e("color", color);
}

// Markers, walker errors, identifications, video tracks, linked sources, compositions and
// diagnostics fall back to empty lists, so input without these keys can still be read. Tracks and
// essences have no such fallback. A list added later needs one if dictionaries written before it
// are to decode.
AAFParsedDocument AAFParsedDocument::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedDocument r;
    c("schema_version", r.schemaVersion);
    c("parser", r.parser);
    c("parser_version", r.parserVersion);
    c("source_file", r.sourceFile);
    c("source_size_bytes", r.sourceSizeBytes);
    c("parse_status", r.parseStatus);
    c("parse_error_message", r.parseErrorMessage);
    c("parse_duration_ms", r.parseDurationMs);
    c("composition", r.composition);
    c("tracks", r.tracks);
    c("essences", r.essences);
    c("markers", r.markers, std::vector<AAFParsedMarker>{});
    // The leading underscore belongs to the key though the member name lacks it; the same holds
    // for the diagnostics.
    c("_walker_errors", r.walkerErrors, std::vector<AAFParsedWalkerError>{});
    c("document_token", r.documentToken);
    c("identifications", r.identifications, std::vector<AAFParsedIdentification>{});
    c("video_tracks", r.videoTracks, std::vector<AAFParsedVideoTrack>{});
    c("linked_sources", r.linkedSources, std::vector<AAFParsedLinkedSource>{});
    c("header", r.header);
    c("compositions", r.compositions, std::vector<AAFParsedCompositionInfo>{});
    c("_diagnostics", r.diagnostics, std::vector<AAFParsedDiagnostic>{});
    return r;
}

// "parse_error_message" and "composition" are written as null when absent.
void AAFParsedDocument::encode(RecordEncoder &e) const {
    e("schema_version", schemaVersion);
    e("parser", parser);
    e("parser_version", parserVersion);
    e("source_file", sourceFile);
    e("source_size_bytes", sourceSizeBytes);
    e("parse_status", parseStatus);
    e.orNull("parse_error_message", parseErrorMessage);
    e("parse_duration_ms", parseDurationMs);
    e.orNull("composition", composition);
    e("tracks", tracks);
    e("essences", essences);
    e("markers", markers);
    e("_walker_errors", walkerErrors);
    // Written as the token's raw string. The optional is spelled out because a string and nullopt
    // have no common type for the conditional. The token is of use only while the parser that
    // issued it still holds the document, so one read back from stored output may find nothing.
    e("document_token", documentToken ? std::optional<std::string>(documentToken->rawValue) : std::nullopt);
    e("identifications", identifications);
    e("video_tracks", videoTracks);
    e("linked_sources", linkedSources);
    e("header", header);
    e("compositions", compositions);
    e("_diagnostics", diagnostics);
}

} // namespace corvane
