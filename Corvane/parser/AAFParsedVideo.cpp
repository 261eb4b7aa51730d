/*
 * Converts video tracks, their clips and the clips' speed maps between records and ordered JSON,
 * and turns a speed map into a usable curve. The record keeps times and values as exact ratios and
 * the interpolation as its raw name, so writing it back loses nothing to rounding. Only on request
 * does offsetMap resolve the name, convert the points to doubles and pass both to
 * AAFOffsetMap::generate along with the base frame and the range. These steps leave the record
 * unchanged and are repeated on each call.
 */
#include "Corvane/parser/AAFParsedVideo.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

AAFParsedSpeedMapPoint AAFParsedSpeedMapPoint::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedSpeedMapPoint r;
    // An absent time or value becomes 0/1 and therefore counts as 0.0 in envelopePoints; it is not
    // skipped there, as a ratio with denominator 0 is.
    c("time", r.time, AAFParsedRational::unknown);
    c("value", r.value, AAFParsedRational::unknown);
    c("in_tangent", r.inTangent);
    c("out_tangent", r.outTangent);
    return r;
}

void AAFParsedSpeedMapPoint::encode(RecordEncoder &e) const {
    e("time", time);
    e("value", value);
    e("in_tangent", inTangent);
    e("out_tangent", outTangent);
}

AAFParsedSpeedMap AAFParsedSpeedMap::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedSpeedMap r;
    c("interpolation_raw_name", r.interpolationRawName);
    c("base_frame", r.baseFrame);
    c("points", r.points);
    return r;
}

void AAFParsedSpeedMap::encode(RecordEncoder &e) const {
    e("interpolation_raw_name", interpolationRawName);
    e("base_frame", baseFrame);
    e("points", points);
}

std::vector<AAFEnvelopePoint> AAFParsedSpeedMap::envelopePoints() const {
    std::vector<AAFEnvelopePoint> out;
    out.reserve(points.size());
    for (const AAFParsedSpeedMapPoint &p : points) {
        // AAFParsedRational accepts any denominator, so 5/0 can arrive here. Such a point is
        // dropped whole, which means the result can be shorter than points and its indices need
        // not match.
        if (p.time.den == 0 || p.value.den == 0)
            continue;
        AAFEnvelopePoint e;
        // Both parts are converted before dividing, so 1/2 gives 0.5 and not the 0 of an integer
        // division.
        e.time = double(p.time.num) / double(p.time.den);
        e.value = double(p.value.num) / double(p.value.den);
        // Each tangent is copied on its own; a missing one leaves the defaults of AAFEnvelopePoint
        // in place.
        if (p.inTangent) {
            e.inTangentPos = p.inTangent->pos;
            e.inTangentVal = p.inTangent->val;
        }
        if (p.outTangent) {
            e.outTangentPos = p.outTangent->pos;
            e.outTangentVal = p.outTangent->val;
        }
        out.push_back(e);
    }
    return out;
}

// A map without a raw name has no interpolation, and no default is assumed, so offsetMap gives
// nothing for it either.
std::optional<AAFEnvelopeInterpolation> AAFParsedSpeedMap::envelopeInterpolation() const {
    if (!interpolationRawName)
        return std::nullopt;
    return aafEnvelopeInterpolation(*interpolationRawName);
}

std::optional<std::vector<AAFOffsetMap::Entry>> AAFParsedSpeedMap::offsetMap(std::int64_t start,
                                                                             std::optional<std::int64_t> end) const {
    // Resolved before the points are converted, so a map without a usable interpolation costs no
    // curve. An empty curve is not caught here and goes on to generate.
    std::optional<AAFEnvelopeInterpolation> interpolation = envelopeInterpolation();
    if (!interpolation)
        return std::nullopt;
    // The same bounded integration as the walk: a range wider than it allows,
    // or one whose width does not fit 64 bits, gives no map.
    std::vector<AAFEnvelopePoint> curve = envelopePoints();
    return AAFOffsetMap::generate(curve, *interpolation, baseFrame, start, end);
}

AAFParsedVideoClip AAFParsedVideoClip::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedVideoClip r;
    c("layer", r.layer);
    c("name", r.name);
    c("timeline_start_edit_units", r.timelineStartEditUnits);
    c("length_edit_units", r.lengthEditUnits);
    c("source_start_edit_units", r.sourceStartEditUnits);
    c("mob_id", r.mobID);
    c("slot_id", r.slotID);
    c("operation_raw_name", r.operationRawName);
    c("speed_ratio", r.speedRatio);
    c("speed_map", r.speedMap);
    c("transition_in_edit_units", r.transitionInEditUnits);
    c("transition_out_edit_units", r.transitionOutEditUnits);
    c("is_muted", r.isMuted);
    return r;
}

void AAFParsedVideoClip::encode(RecordEncoder &e) const {
    e("layer", layer);
    e("name", name);
    e("timeline_start_edit_units", timelineStartEditUnits);
    e("length_edit_units", lengthEditUnits);
    e("source_start_edit_units", sourceStartEditUnits);
    e("mob_id", mobID);
    e("slot_id", slotID);
    e("operation_raw_name", operationRawName);
    e("speed_ratio", speedRatio);
    e("speed_map", speedMap);
    e("transition_in_edit_units", transitionInEditUnits);
    e("transition_out_edit_units", transitionOutEditUnits);
    e("is_muted", isMuted);
}

AAFParsedVideoTrack AAFParsedVideoTrack::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedVideoTrack r;
    c("number", r.number);
    c("slot_id", r.slotID);
    // Read without a fallback, as is edit_rate below, whereas AAFParsedTrack supplies -1 and 0/1
    // for these keys.
    c("physical_slot_index", r.physicalSlotIndex);
    c("name", r.name);
    c("kind", r.kind);
    c("length_edit_units", r.lengthEditUnits);
    c("edit_rate", r.editRate);
    c("clip_count", r.clipCount);
    c("clips", r.clips);
    return r;
}

void AAFParsedVideoTrack::encode(RecordEncoder &e) const {
    e("number", number);
    e("slot_id", slotID);
    e("physical_slot_index", physicalSlotIndex);
    e("name", name);
    e("kind", kind);
    e("length_edit_units", lengthEditUnits);
    e("edit_rate", editRate);
    // The count is written from its own field and not taken from clips.size(), so code that adds
    // or removes clips has to set it too.
    e("clip_count", clipCount);
    e("clips", clips);
}

} // namespace corvane
