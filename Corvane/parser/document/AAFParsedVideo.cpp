/*
 * Ties the picture-track records to their stored keys and turns a speed map into a curve and
 * source offsets. Each record has one field list that both its decode and encode walk, so a key
 * changed there changes in both directions. Tracks hold clips, a clip may hold a speed map, and a
 * map holds its points.
 */
#include "Corvane/parser/document/AAFParsedVideo.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/walk/ClipRecordKeys.h"

namespace corvane {

// A point without a time or value still reads, taking the unknown rational, and that rational is
// then written out; absent tangents are left out.
const auto kSpeedMapPointFields = [] {
    using R = AAFParsedSpeedMapPoint;
    return RecordFields{
        field("time", &R::time, AAFParsedRational::unknown),
        field("value", &R::value, AAFParsedRational::unknown),
        field("in_tangent", &R::inTangent),
        field("out_tangent", &R::outTangent),
    };
}();

AAFParsedSpeedMapPoint AAFParsedSpeedMapPoint::decode(const DictionaryDecoder &d) {
    return kSpeedMapPointFields.decode(d);
}
void AAFParsedSpeedMapPoint::encode(RecordEncoder &e) const {
    kSpeedMapPointFields.encode(*this, e);
}

// The member's default of 0 for baseFrame is no fallback: a map without base_frame or points fails
// to decode.
const auto kSpeedMapFields = [] {
    using R = AAFParsedSpeedMap;
    return RecordFields{
        field("interpolation_raw_name", &R::interpolationRawName),
        field("base_frame", &R::baseFrame),
        field("points", &R::points),
    };
}();

AAFParsedSpeedMap AAFParsedSpeedMap::decode(const DictionaryDecoder &d) {
    return kSpeedMapFields.decode(d);
}
void AAFParsedSpeedMap::encode(RecordEncoder &e) const {
    kSpeedMapFields.encode(*this, e);
}

std::vector<AAFEnvelopePoint> AAFParsedSpeedMap::envelopePoints() const {
    std::vector<AAFEnvelopePoint> out;
    out.reserve(points.size());
    for (const AAFParsedSpeedMapPoint &p : points) {
        // Dividing by zero would put an infinity or NaN into the curve. Skipping makes the result
        // shorter than points, so indexes into the two may differ.
        if (p.time.den == 0 || p.value.den == 0)
            continue;
        AAFEnvelopePoint e;
        // Converting before dividing keeps the fraction: 3 over 2 gives 1.5.
        e.time = double(p.time.num) / double(p.time.den);
        e.value = double(p.value.num) / double(p.value.den);
        // Each side is tested alone; an absent tangent leaves the envelope point's own defaults.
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

std::optional<AAFEnvelopeInterpolation> AAFParsedSpeedMap::envelopeInterpolation() const {
    if (!interpolationRawName)
        return std::nullopt;
    return aafEnvelopeInterpolation(*interpolationRawName);
}

std::optional<std::vector<AAFOffsetMap::Entry>>
AAFParsedSpeedMap::offsetMap(std::int64_t start, std::optional<std::int64_t> end) const {
    // Checked first, so no curve is built for a map that names no interpolation.
    std::optional<AAFEnvelopeInterpolation> interpolation = envelopeInterpolation();
    if (!interpolation)
        return std::nullopt;
    // The same bounded integration as the walk: a range wider than it allows,
    // or one whose width does not fit 64 bits, gives no map.
    std::vector<AAFEnvelopePoint> curve = envelopePoints();
    return AAFOffsetMap::generate(curve, *interpolation, baseFrame, start, end);
}

// List order is also the order of the keys written. Reading is quickest when the input has the
// same order, but other orders are found by lookup.
const auto kVideoClipFields = [] {
    using R = AAFParsedVideoClip;
    return RecordFields{
        field(VideoClipKey::layer, &R::layer),
        field(VideoClipKey::name, &R::name),
        field(VideoClipKey::timelineStart, &R::timelineStartEditUnits),
        field(VideoClipKey::length, &R::lengthEditUnits),
        field(VideoClipKey::sourceStart, &R::sourceStartEditUnits),
        field(VideoClipKey::mobID, &R::mobID),
        field(VideoClipKey::slotID, &R::slotID),
        field(VideoClipKey::operationRawName, &R::operationRawName),
        field(VideoClipKey::speedRatio, &R::speedRatio),
        field(VideoClipKey::speedMap, &R::speedMap),
        field(VideoClipKey::transitionIn, &R::transitionInEditUnits),
        field(VideoClipKey::transitionOut, &R::transitionOutEditUnits),
        field(VideoClipKey::isMuted, &R::isMuted),
        field(VideoClipKey::fileMobID, &R::fileMobID),
    };
}();

AAFParsedVideoClip AAFParsedVideoClip::decode(const DictionaryDecoder &d) {
    return kVideoClipFields.decode(d);
}
void AAFParsedVideoClip::encode(RecordEncoder &e) const {
    kVideoClipFields.encode(*this, e);
}

// Absent clips are left out, while an empty list is written as []. clip_count is read on its own
// and not compared with the list.
const auto kVideoTrackFields = [] {
    using R = AAFParsedVideoTrack;
    return RecordFields{
        field("number", &R::number),
        field("slot_id", &R::slotID),
        field("physical_slot_index", &R::physicalSlotIndex),
        field("name", &R::name),
        field("kind", &R::kind),
        field("length_edit_units", &R::lengthEditUnits),
        field("edit_rate", &R::editRate),
        field("clip_count", &R::clipCount),
        field("clips", &R::clips),
    };
}();

AAFParsedVideoTrack AAFParsedVideoTrack::decode(const DictionaryDecoder &d) {
    return kVideoTrackFields.decode(d);
}
// Adds only the keys; RecordCoding::write opens and closes the object around them, and does the
// same for each nested clip.
void AAFParsedVideoTrack::encode(RecordEncoder &e) const {
    kVideoTrackFields.encode(*this, e);
}

} // namespace corvane
