/*
 * Reads and writes a track with its clips, crossfades and filler segments, down to the source
 * references, rendered effects and absorbed components of a clip. Decoding a track starts the
 * decoding of its nested values, and encoding follows the same nesting, with a new RecordEncoder
 * for each record. Positions and lengths pass through as edit units without conversion, so they
 * mean nothing without the edit rate that belongs to them. A few keys have fallbacks on reading;
 * the values these supply are written out again like any other.
 */
#include "Corvane/parser/AAFParsedTracks.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

AAFParsedSourceReference AAFParsedSourceReference::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedSourceReference r;
    // A reference without this key gets unresolvedEssenceIndex, so code that looks up an essence
    // by this index has to test for that value first. Encoding such a reference writes the marker
    // as an ordinary essence_index.
    c("essence_index", r.essenceIndex, unresolvedEssenceIndex);
    c("channel", r.channel);
    c("source_mob_id", r.sourceMobID);
    c("master_mob_id", r.masterMobID);
    c("source_mob_slot_id", r.sourceMobSlotID);
    c("master_mob_slot_id", r.masterMobSlotID);
    c("slot_edit_rate", r.slotEditRate);
    c("slot_origin_edit_units", r.slotOriginEditUnits);
    return r;
}

void AAFParsedSourceReference::encode(RecordEncoder &e) const {
    e("essence_index", essenceIndex);
    e("channel", channel);
    e("source_mob_id", sourceMobID);
    e("master_mob_id", masterMobID);
    e("source_mob_slot_id", sourceMobSlotID);
    e("master_mob_slot_id", masterMobSlotID);
    e("slot_edit_rate", slotEditRate);
    e("slot_origin_edit_units", slotOriginEditUnits);
}

AAFParsedRenderedEffect AAFParsedRenderedEffect::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedRenderedEffect r;
    c("operation_name", r.operationName);
    c("source_start_edit_units", r.sourceStartEditUnits);
    // AAFParsedClip uses this key and source_start_edit_units too. They do not collide, since the
    // effect is encoded into an object of its own under rendered_effect.
    c("source_references", r.sourceReferences);
    return r;
}

void AAFParsedRenderedEffect::encode(RecordEncoder &e) const {
    e("operation_name", operationName);
    e("source_start_edit_units", sourceStartEditUnits);
    e("source_references", sourceReferences);
}

// Keeps the path of the component together with its own timeline start and duration, so its extent
// can be read without consulting the clip that lists it.
AAFParsedAbsorbedComponent AAFParsedAbsorbedComponent::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedAbsorbedComponent r;
    c("component_path", r.componentPath);
    c("timeline_start_edit_units", r.timelineStartEditUnits);
    c("timeline_duration_edit_units", r.timelineDurationEditUnits);
    return r;
}

void AAFParsedAbsorbedComponent::encode(RecordEncoder &e) const {
    e("component_path", componentPath);
    e("timeline_start_edit_units", timelineStartEditUnits);
    e("timeline_duration_edit_units", timelineDurationEditUnits);
}

AAFParsedClip AAFParsedClip::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedClip r;
    c("clip_index", r.clipIndex);
    c("name", r.name);
    c("timeline_start_edit_units", r.timelineStartEditUnits);
    c("timeline_duration_edit_units", r.timelineDurationEditUnits);
    c("source_start_edit_units", r.sourceStartEditUnits);
    c("channel_count", r.channelCount);
    c("is_muted", r.isMuted);
    c("static_gain", r.staticGain);
    c("gain_automation", r.gainAutomation);
    c("fade_in", r.fadeIn);
    c("fade_out", r.fadeOut);
    c("source_references", r.sourceReferences);
    // The leading underscore is part of the key but not of the member name, as with _walk_op and
    // _absorbed_components below. encode has to spell it the same way, or the value would not be
    // found when the text is read back.
    c("_subclip_hops", r.subclipHops);
    c("_walk_op", r.walkOp);
    c("rendered_effect", r.renderedEffect);
    c("component_path", r.componentPath);
    c("_absorbed_components", r.absorbedComponents);
    return r;
}

void AAFParsedClip::encode(RecordEncoder &e) const {
    e("clip_index", clipIndex);
    e("name", name);
    e("timeline_start_edit_units", timelineStartEditUnits);
    e("timeline_duration_edit_units", timelineDurationEditUnits);
    e("source_start_edit_units", sourceStartEditUnits);
    e("channel_count", channelCount);
    e("is_muted", isMuted);
    e("static_gain", staticGain);
    e("gain_automation", gainAutomation);
    e("fade_in", fadeIn);
    e("fade_out", fadeOut);
    e("source_references", sourceReferences);
    e("_subclip_hops", subclipHops);
    e("_walk_op", walkOp);
    e("rendered_effect", renderedEffect);
    e("component_path", componentPath);
    e("_absorbed_components", absorbedComponents);
}

// Refers to its two clips by index and does not contain them, so code that renumbers or removes
// clips has to update the crossfades as well.
AAFParsedCrossfade AAFParsedCrossfade::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedCrossfade r;
    c("previous_clip_index", r.previousClipIndex);
    c("next_clip_index", r.nextClipIndex);
    c("fade", r.fade);
    return r;
}

void AAFParsedCrossfade::encode(RecordEncoder &e) const {
    e("previous_clip_index", previousClipIndex);
    e("next_clip_index", nextClipIndex);
    e("fade", fade);
}

AAFParsedFillerSegment AAFParsedFillerSegment::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedFillerSegment r;
    c("start_edit_units", r.startEditUnits);
    c("duration_edit_units", r.durationEditUnits);
    return r;
}

void AAFParsedFillerSegment::encode(RecordEncoder &e) const {
    e("start_edit_units", startEditUnits);
    e("duration_edit_units", durationEditUnits);
}

AAFParsedTrack AAFParsedTrack::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedTrack r;
    c("number", r.number);
    c("name", r.name);
    c("format", r.format);
    c("format_code", r.formatCode);
    // An absent rate becomes 0/1. Dividing edit units by it would divide by zero, so code that
    // converts to seconds has to handle a zero numerator first.
    c("edit_rate", r.editRate, AAFParsedRational::unknown);
    c("is_muted", r.isMuted);
    c("is_soloed", r.isSoloed);
    c("gain", r.gain);
    c("pan", r.pan);
    c("clips", r.clips);
    c("crossfades", r.crossfades);
    c("filler_segments", r.fillerSegments);
    c("physical_track_number", r.physicalTrackNumber);
    // Without the key a track counts as having one channel. The slot index below falls back to -1
    // instead, which cannot be mistaken for a real zero-based position such as 0.
    c("channel_count", r.channelCount, 1);
    c("physical_slot_index", r.physicalSlotIndex, -1);
    c("slot_id", r.slotID);
    return r;
}

// Written with "filler_segments" before "crossfades", unlike the reading order.
void AAFParsedTrack::encode(RecordEncoder &e) const {
    e("number", number);
    e("name", name);
    e("format", format);
    e("format_code", formatCode);
    e("edit_rate", editRate);
    e("is_muted", isMuted);
    e("is_soloed", isSoloed);
    e("gain", gain);
    e("pan", pan);
    e("clips", clips);
    // Swapping this line with the next changes the written text but not what decode gets from it,
    // since reading goes by key.
    e("filler_segments", fillerSegments);
    e("crossfades", crossfades);
    e("physical_track_number", physicalTrackNumber);
    e("channel_count", channelCount);
    e("physical_slot_index", physicalSlotIndex);
    e("slot_id", slotID);
}

} // namespace corvane
