/*
 * Reads and writes what the document knows about media: audio essences with their timecode and
 * physical source, and linked sources with their picture properties. Each record is described by
 * one constant table of keys and members, used by both its decode and its encode. An essence holds
 * its timecode and physical source as optional nested records, and a linked source holds its video
 * the same way, so each of those has a table of its own. Adding a member to one of these structs
 * takes a matching entry in its table, or it stays out of the stored form.
 */
#include "Corvane/parser/document/AAFParsedEssences.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"

namespace corvane {

// All three members are optional, so a physical source of which nothing is known is still a valid
// record, distinct from an essence that has no physical source at all.
const auto kPhysicalSourceFields = [] {
    using R = AAFParsedPhysicalSource;
    return RecordFields{
        field("mob_id", &R::mobID),
        field("name", &R::name),
        field("descriptor", &R::descriptor),
    };
}();

AAFParsedPhysicalSource AAFParsedPhysicalSource::decode(const DictionaryDecoder &d) {
    return kPhysicalSourceFields.decode(d);
}
void AAFParsedPhysicalSource::encode(RecordEncoder &e) const {
    kPhysicalSourceFields.encode(*this, e);
}

// The frame count, the drop-frame flag and the edit rate are separate entries, each taken as
// stored; the table derives none of them from another.
const auto kSourceTimecodeFields = [] {
    using R = AAFParsedSourceTimecode;
    return RecordFields{
        field("start_edit_units", &R::startEditUnits),
        field("fps", &R::fps),
        field("is_drop_frame", &R::isDropFrame),
        field("edit_rate", &R::editRate),
        field("source_offset_edit_units", &R::sourceOffsetEditUnits),
    };
}();

AAFParsedSourceTimecode AAFParsedSourceTimecode::decode(const DictionaryDecoder &d) {
    return kSourceTimecodeFields.decode(d);
}
void AAFParsedSourceTimecode::encode(RecordEncoder &e) const {
    kSourceTimecodeFields.encode(*this, e);
}

const auto kEssenceFields = [] {
    using R = AAFParsedEssence;
    // The rational sample rate is the one entry with a third argument, the same unknown value that
    // the struct gives the member at the start. The rate in hertz beside it is a separate integer
    // that starts at 0, so code that changes one must set the other too.
    return RecordFields{
        field("index", &R::index),
        field("name", &R::name),
        field("unique_name", &R::uniqueName),
        field("original_file_path", &R::originalFilePath),
        field("usable_file_path", &R::usableFilePath),
        field("is_embedded", &R::isEmbedded),
        field("type", &R::type),
        field("source_mob_id", &R::sourceMobID),
        field("master_mob_id", &R::masterMobID),
        field("sample_rate_hz", &R::sampleRateHz),
        field("sample_rate_rational", &R::sampleRateRational, AAFParsedRational::unknown),
        field("sample_size_bits", &R::sampleSizeBits),
        field("channel_count", &R::channelCount),
        field("length_samples_per_channel", &R::lengthSamplesPerChannel),
        field("source_mob_slot_id", &R::sourceMobSlotID),
        field("master_mob_slot_id", &R::masterMobSlotID),
        field("source_mob_slot_edit_rate", &R::sourceMobSlotEditRate),
        field("source_mob_slot_origin_edit_units", &R::sourceMobSlotOriginEditUnits),
        field("source_origin_samples", &R::sourceOriginSamples),
        field("is_float", &R::isFloat),
        field("has_bext", &R::hasBext),
        field("user_comments", &R::userComments),
        field("source_timecode", &R::sourceTimecode),
        field("physical_source", &R::physicalSource),
    };
}();

AAFParsedEssence AAFParsedEssence::decode(const DictionaryDecoder &d) {
    return kEssenceFields.decode(d);
}
void AAFParsedEssence::encode(RecordEncoder &e) const {
    kEssenceFields.encode(*this, e);
}

// Both ratios, the aspect and the frame rate, are held as rationals, so a rate such as 30000/1001
// needs no rounding to a decimal.
const auto kLinkedVideoFields = [] {
    using R = AAFParsedLinkedVideo;
    return RecordFields{
        field("stored_width", &R::storedWidth),
        field("stored_height", &R::storedHeight),
        field("image_aspect_ratio", &R::imageAspectRatio),
        field("frame_layout", &R::frameLayout),
        field("compression", &R::compression),
        field("frame_rate", &R::frameRate),
    };
}();

AAFParsedLinkedVideo AAFParsedLinkedVideo::decode(const DictionaryDecoder &d) {
    return kLinkedVideoFields.decode(d);
}
void AAFParsedLinkedVideo::encode(RecordEncoder &e) const {
    kLinkedVideoFields.encode(*this, e);
}

// Sample rate, sample size and channel count use the same keys as in an essence but are optional
// here, so a source without them can be told from one that stores 0. In an essence they are plain
// integers that start at 0.
const auto kLinkedSourceFields = [] {
    using R = AAFParsedLinkedSource;
    return RecordFields{
        field("source_mob_id", &R::sourceMobID),
        field("name", &R::name),
        field("kind", &R::kind),
        field("path", &R::path),
        field("container", &R::container),
        field("sample_rate_hz", &R::sampleRateHz),
        field("sample_size_bits", &R::sampleSizeBits),
        field("channel_count", &R::channelCount),
        field("video", &R::video),
    };
}();

AAFParsedLinkedSource AAFParsedLinkedSource::decode(const DictionaryDecoder &d) {
    return kLinkedSourceFields.decode(d);
}
void AAFParsedLinkedSource::encode(RecordEncoder &e) const {
    kLinkedSourceFields.encode(*this, e);
}

} // namespace corvane
