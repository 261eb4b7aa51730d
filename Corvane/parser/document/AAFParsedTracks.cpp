/*
 * Maps the audio records of the parsed document to and from keyed dictionaries. A constant table
 * per record pairs a key with a member pointer, and that record's decode and encode both run
 * through it, so reading and writing cannot drift apart on a key. Decoding a track descends into
 * its clips, crossfades and fillers, and a clip into its source references, rendered effect and
 * absorbed components. The tables are namespace-scope constants, so nothing guarantees they are
 * built if another file's static initialiser decodes a record.
 */
#include "Corvane/parser/document/AAFParsedTracks.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/walk/ClipRecordKeys.h"

namespace corvane {

// Built by a lambda called on the spot, which gives the alias R a scope of its own. The -1 given
// for essence_index repeats the member's initialiser, so change the two together. Both mob ids are
// optional: an absent id stays distinct from a present one whose texts are empty.
const auto kSourceReferenceFields = [] {
    using R = AAFParsedSourceReference;
    return RecordFields{
        field("essence_index", &R::essenceIndex, R::unresolvedEssenceIndex),
        field("channel", &R::channel),
        field("source_mob_id", &R::sourceMobID),
        field("master_mob_id", &R::masterMobID),
        field("source_mob_slot_id", &R::sourceMobSlotID),
        field("master_mob_slot_id", &R::masterMobSlotID),
        field("slot_edit_rate", &R::slotEditRate),
        field("slot_origin_edit_units", &R::slotOriginEditUnits),
    };
}();

AAFParsedSourceReference AAFParsedSourceReference::decode(const DictionaryDecoder &d) {
    return kSourceReferenceFields.decode(d);
}
void AAFParsedSourceReference::encode(RecordEncoder &e) const {
    kSourceReferenceFields.encode(*this, e);
}

// The references are a shared list, not a plain vector: this record and a clip can hold the same
// one, and an edit through sharedReferences() then shows in both.
const auto kRenderedEffectFields = [] {
    using R = AAFParsedRenderedEffect;
    return RecordFields{
        field("operation_name", &R::operationName),
        field("source_start_edit_units", &R::sourceStartEditUnits),
        field("source_references", &R::sourceReferences),
    };
}();

AAFParsedRenderedEffect AAFParsedRenderedEffect::decode(const DictionaryDecoder &d) {
    return kRenderedEffectFields.decode(d);
}
void AAFParsedRenderedEffect::encode(RecordEncoder &e) const {
    kRenderedEffectFields.encode(*this, e);
}

// The indexes are an optional list, so absent and present but empty are different values.
const auto kAbsorbedComponentFields = [] {
    using R = AAFParsedAbsorbedComponent;
    return RecordFields{
        field("component_path", &R::componentPath),
        field("timeline_start_edit_units", &R::timelineStartEditUnits),
        field("timeline_duration_edit_units", &R::timelineDurationEditUnits),
        field("essence_indexes", &R::essenceIndexes),
    };
}();

AAFParsedAbsorbedComponent AAFParsedAbsorbedComponent::decode(const DictionaryDecoder &d) {
    return kAbsorbedComponentFields.decode(d);
}
void AAFParsedAbsorbedComponent::encode(RecordEncoder &e) const {
    kAbsorbedComponentFields.encode(*this, e);
}

// Keys come from ClipKey rather than literals, so a key is renamed there, not here. For members in
// an AAFParsedOptionalHolder, a null node reads as absent, while an empty list of subclip hops is
// a held value and tests true.
const auto kClipFields = [] {
    using R = AAFParsedClip;
    return RecordFields{
        field(ClipKey::clipIndex, &R::clipIndex),
        field(ClipKey::name, &R::name),
        field(ClipKey::timelineStart, &R::timelineStartEditUnits),
        field(ClipKey::timelineDuration, &R::timelineDurationEditUnits),
        field(ClipKey::sourceStart, &R::sourceStartEditUnits),
        field(ClipKey::channelCount, &R::channelCount),
        field(ClipKey::isMuted, &R::isMuted),
        field(ClipKey::staticGain, &R::staticGain),
        field(ClipKey::gainAutomation, &R::gainAutomation),
        field(ClipKey::fadeIn, &R::fadeIn),
        field(ClipKey::fadeOut, &R::fadeOut),
        field(ClipKey::sourceReferences, &R::sourceReferences),
        field(ClipKey::subclipHops, &R::subclipHops),
        field(ClipKey::walkOp, &R::walkOp),
        field(ClipKey::renderedEffect, &R::renderedEffect),
        field(ClipKey::componentPath, &R::componentPath),
        field(ClipKey::absorbedComponents, &R::absorbedComponents),
    };
}();

AAFParsedClip AAFParsedClip::decode(const DictionaryDecoder &d) {
    return kClipFields.decode(d);
}
// Same table as decode, but filling the caller's clip. It must arrive default-constructed, so that
// no value of an earlier record can linger in it.
void AAFParsedClip::decodeInPlace(const DictionaryDecoder &d, AAFParsedClip &clip) {
    kClipFields.decodeInto(d, clip);
}
void AAFParsedClip::encode(RecordEncoder &e) const {
    kClipFields.encode(*this, e);
}

// The neighbours are stored as plain numbers, so code that reorders or removes clips must update
// them itself.
const auto kCrossfadeFields = [] {
    using R = AAFParsedCrossfade;
    return RecordFields{
        field("previous_clip_index", &R::previousClipIndex),
        field("next_clip_index", &R::nextClipIndex),
        field("fade", &R::fade),
    };
}();

AAFParsedCrossfade AAFParsedCrossfade::decode(const DictionaryDecoder &d) {
    return kCrossfadeFields.decode(d);
}
void AAFParsedCrossfade::encode(RecordEncoder &e) const {
    kCrossfadeFields.encode(*this, e);
}

const auto kFillerSegmentFields = [] {
    using R = AAFParsedFillerSegment;
    return RecordFields{
        field("start_edit_units", &R::startEditUnits),
        field("duration_edit_units", &R::durationEditUnits),
    };
}();

AAFParsedFillerSegment AAFParsedFillerSegment::decode(const DictionaryDecoder &d) {
    return kFillerSegmentFields.decode(d);
}
void AAFParsedFillerSegment::encode(RecordEncoder &e) const {
    kFillerSegmentFields.encode(*this, e);
}

// Table order is reading order. writtenBefore finds its target by key text, so renaming
// "crossfades" means changing both places: reading goes clips, crossfades, filler_segments, and
// writing goes clips, filler_segments, crossfades. The values given for edit_rate (0/1),
// channel_count (1) and physical_slot_index (-1) repeat the header's initialisers.
const auto kTrackFields = [] {
    using R = AAFParsedTrack;
    return RecordFields{
        field("number", &R::number),
        field("name", &R::name),
        field("format", &R::format),
        field("format_code", &R::formatCode),
        field("edit_rate", &R::editRate, AAFParsedRational::unknown),
        field("is_muted", &R::isMuted),
        field("is_soloed", &R::isSoloed),
        field("gain", &R::gain),
        field("pan", &R::pan),
        field("clips", &R::clips),
        field("crossfades", &R::crossfades),
        // Written before the crossfades, unlike the reading order.
        field("filler_segments", &R::fillerSegments).writtenBefore("crossfades"),
        field("physical_track_number", &R::physicalTrackNumber),
        field("channel_count", &R::channelCount, 1),
        field("physical_slot_index", &R::physicalSlotIndex, -1),
        field("slot_id", &R::slotID),
    };
}();

AAFParsedTrack AAFParsedTrack::decode(const DictionaryDecoder &d) {
    return kTrackFields.decode(d);
}
void AAFParsedTrack::encode(RecordEncoder &e) const {
    kTrackFields.encode(*this, e);
}

} // namespace corvane
