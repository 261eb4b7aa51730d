/*
 * Turns the records for essences, their physical sources and source timecodes, and linked sources
 * with their video into ordered JSON and back. For reading, each decode fills a fresh record key
 * by key and returns it by value, so an exception partway leaves the caller no half-filled record.
 * For writing, encodeValue reaches each encode through RecordCoding, which supplies a new
 * RecordEncoder per record, so a nested record becomes a nested object. The two directions are
 * tied together only by their key texts: a key renamed in one has to be renamed in the other.
 */
#include "Corvane/parser/AAFParsedEssences.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

AAFParsedPhysicalSource AAFParsedPhysicalSource::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedPhysicalSource r;
    c("mob_id", r.mobID);
    c("name", r.name);
    c("descriptor", r.descriptor);
    return r;
}

// The order of these calls is the order of the keys in the JSON text, because ordered_json keeps
// insertion order. A key used twice in one record would overwrite its first value.
void AAFParsedPhysicalSource::encode(RecordEncoder &e) const {
    e("mob_id", mobID);
    e("name", name);
    e("descriptor", descriptor);
}

AAFParsedSourceTimecode AAFParsedSourceTimecode::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedSourceTimecode r;
    c("start_edit_units", r.startEditUnits);
    c("fps", r.fps);
    c("is_drop_frame", r.isDropFrame);
    c("edit_rate", r.editRate);
    c("source_offset_edit_units", r.sourceOffsetEditUnits);
    return r;
}

void AAFParsedSourceTimecode::encode(RecordEncoder &e) const {
    e("start_edit_units", startEditUnits);
    e("fps", fps);
    e("is_drop_frame", isDropFrame);
    e("edit_rate", editRate);
    e("source_offset_edit_units", sourceOffsetEditUnits);
}

AAFParsedEssence AAFParsedEssence::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedEssence r;
    c("index", r.index);
    c("name", r.name);
    c("unique_name", r.uniqueName);
    c("original_file_path", r.originalFilePath);
    c("usable_file_path", r.usableFilePath);
    c("is_embedded", r.isEmbedded);
    c("type", r.type);
    c("source_mob_id", r.sourceMobID);
    c("master_mob_id", r.masterMobID);
    c("sample_rate_hz", r.sampleRateHz);
    // The one field of this record with a fallback: without the key it becomes 0/1, whose
    // denominator still permits a division and gives 0. A later encode writes that as num 0 and
    // den 1, so the key appears in the output although the input lacked it.
    c("sample_rate_rational", r.sampleRateRational, AAFParsedRational::unknown);
    c("sample_size_bits", r.sampleSizeBits);
    c("channel_count", r.channelCount);
    c("length_samples_per_channel", r.lengthSamplesPerChannel);
    c("source_mob_slot_id", r.sourceMobSlotID);
    c("master_mob_slot_id", r.masterMobSlotID);
    c("source_mob_slot_edit_rate", r.sourceMobSlotEditRate);
    c("source_mob_slot_origin_edit_units", r.sourceMobSlotOriginEditUnits);
    c("source_origin_samples", r.sourceOriginSamples);
    c("is_float", r.isFloat);
    c("has_bext", r.hasBext);
    c("user_comments", r.userComments);
    c("source_timecode", r.sourceTimecode);
    c("physical_source", r.physicalSource);
    return r;
}

void AAFParsedEssence::encode(RecordEncoder &e) const {
    e("index", index);
    e("name", name);
    e("unique_name", uniqueName);
    e("original_file_path", originalFilePath);
    e("usable_file_path", usableFilePath);
    e("is_embedded", isEmbedded);
    e("type", type);
    e("source_mob_id", sourceMobID);
    e("master_mob_id", masterMobID);
    // The rate in hertz and the rational rate are written independently and neither is computed
    // from the other here, so code that changes one has to keep the other in step.
    e("sample_rate_hz", sampleRateHz);
    e("sample_rate_rational", sampleRateRational);
    e("sample_size_bits", sampleSizeBits);
    e("channel_count", channelCount);
    e("length_samples_per_channel", lengthSamplesPerChannel);
    e("source_mob_slot_id", sourceMobSlotID);
    e("master_mob_slot_id", masterMobSlotID);
    e("source_mob_slot_edit_rate", sourceMobSlotEditRate);
    e("source_mob_slot_origin_edit_units", sourceMobSlotOriginEditUnits);
    e("source_origin_samples", sourceOriginSamples);
    e("is_float", isFloat);
    e("has_bext", hasBext);
    e("user_comments", userComments);
    e("source_timecode", sourceTimecode);
    e("physical_source", physicalSource);
}

AAFParsedLinkedVideo AAFParsedLinkedVideo::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedLinkedVideo r;
    c("stored_width", r.storedWidth);
    c("stored_height", r.storedHeight);
    c("image_aspect_ratio", r.imageAspectRatio);
    c("frame_layout", r.frameLayout);
    c("compression", r.compression);
    c("frame_rate", r.frameRate);
    return r;
}

void AAFParsedLinkedVideo::encode(RecordEncoder &e) const {
    e("stored_width", storedWidth);
    e("stored_height", storedHeight);
    e("image_aspect_ratio", imageAspectRatio);
    e("frame_layout", frameLayout);
    e("compression", compression);
    e("frame_rate", frameRate);
}

// Shares several keys with AAFParsedEssence, such as source_mob_id and channel_count, but each
// record reads its own object, so the two sets can change separately.
AAFParsedLinkedSource AAFParsedLinkedSource::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedLinkedSource r;
    c("source_mob_id", r.sourceMobID);
    c("name", r.name);
    c("kind", r.kind);
    c("path", r.path);
    c("container", r.container);
    c("sample_rate_hz", r.sampleRateHz);
    c("sample_size_bits", r.sampleSizeBits);
    c("channel_count", r.channelCount);
    c("video", r.video);
    return r;
}

void AAFParsedLinkedSource::encode(RecordEncoder &e) const {
    e("source_mob_id", sourceMobID);
    e("name", name);
    e("kind", kind);
    e("path", path);
    e("container", container);
    e("sample_rate_hz", sampleRateHz);
    e("sample_size_bits", sampleSizeBits);
    e("channel_count", channelCount);
    e("video", video);
}

} // namespace corvane
