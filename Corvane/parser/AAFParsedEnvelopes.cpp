/*
 * Converts gain and fade envelopes, their points and their tangents from and to keyed
 * dictionaries. Most records map each key to one field, but a gain point accepts several input
 * forms and tries them from the most exact to the least. Encoding writes just the exact form, so a
 * point that was read from approximate numbers comes out as rationals.
 */
#include "Corvane/parser/AAFParsedEnvelopes.h"

#include "Corvane/parser/ParsedRecordCoding.h"

namespace corvane {

namespace {

// One way of reading a point's field; gives nothing when that way fails, so
// that the next one can be tried.
template <class F> std::optional<AAFParsedRational> attempt(F read) {
    // Only decoding errors become an empty result; anything else, such as running out of memory,
    // still reaches the caller.
    try {
        return read();
    } catch (const DictionaryDecodingError &) {
        return std::nullopt;
    }
}

} // namespace

AAFParsedTangent AAFParsedTangent::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedTangent r;
    c("pos", r.pos);
    c("val", r.val);
    return r;
}

void AAFParsedTangent::encode(RecordEncoder &e) const {
    e("pos", pos);
    e("val", val);
}

AAFParsedGainPoint AAFParsedGainPoint::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedGainPoint r;
    // The exact form this library writes wins; the walk's numeric form is
    // approximated. Only the last failure of each field is reported.
    auto time = attempt([&] { return c.decode<AAFParsedRational>("time"); });
    // Input with just a time_norm of 0.25 fails the first attempt and is read here as a double,
    // then turned into a rational.
    if (!time)
        time = attempt([&] { return AAFParsedRational::approximating(c.decode<double>("time_norm")); });
    // A time that is present but unreadable also ends here if time_norm fails, so this error does
    // not prove that the key is missing.
    if (!time)
        throw DictionaryDecodingError::keyNotFound(
            "time", d.codingPath(), "AAFParsedGainPoint requires either 'time' (Rational) or 'time_norm' (Double)");
    r.time = *time;

    auto value = attempt([&] { return c.decode<AAFParsedRational>("value"); });
    // Tried before the plain number, so input with both a numeric value and a value_rational takes
    // the exact one.
    if (!value)
        value = attempt([&] { return c.decode<AAFParsedRational>("value_rational"); });
    // Reads the same key as the first attempt, now as a number.
    if (!value)
        value = attempt([&] { return AAFParsedRational::approximating(c.decode<double>("value")); });
    if (!value)
        throw DictionaryDecodingError::keyNotFound(
            "value", d.codingPath(),
            "AAFParsedGainPoint requires either 'value' (Rational or Double) or 'value_rational' (Rational)");
    r.value = *value;

    c("in_tangent", r.inTangent);
    c("out_tangent", r.outTangent);
    return r;
}

// The keys time_norm and value_rational are not written, so decoding this output succeeds at the
// first attempt for both fields.
void AAFParsedGainPoint::encode(RecordEncoder &e) const {
    e("time", time);
    e("value", value);
    e("in_tangent", inTangent);
    e("out_tangent", outTangent);
}

// The raw flags and raw interpolation name are read beside the interpreted kind and interpolation
// without comparing them, so code that changes one must keep the other in step.
AAFParsedFadeEnvelope AAFParsedFadeEnvelope::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedFadeEnvelope r;
    c("present", r.present);
    c("kind", r.kind);
    c("raw_flags", r.rawFlags);
    c("interpolation", r.interpolation);
    c("interpolation_raw_name", r.interpolationRawName);
    c("duration_edit_units", r.durationEditUnits);
    c("cut_point_edit_units", r.cutPointEditUnits);
    c("curve_type", r.curveType);
    c("previous_clip_index", r.previousClipIndex);
    c("next_clip_index", r.nextClipIndex);
    c("timeline_start_edit_units", r.timelineStartEditUnits);
    c("points", r.points);
    c("points_2", r.points2);
    return r;
}

void AAFParsedFadeEnvelope::encode(RecordEncoder &e) const {
    e("present", present);
    e("kind", kind);
    e("raw_flags", rawFlags);
    e("interpolation", interpolation);
    e("interpolation_raw_name", interpolationRawName);
    e("duration_edit_units", durationEditUnits);
    e("cut_point_edit_units", cutPointEditUnits);
    e("curve_type", curveType);
    e("previous_clip_index", previousClipIndex);
    e("next_clip_index", nextClipIndex);
    e("timeline_start_edit_units", timelineStartEditUnits);
    e("points", points);
    e("points_2", points2);
}

// The two constant values are read independently, and neither is derived from the other as a gain
// point would do. Whoever fills the record must set both to match.
AAFParsedGainEnvelope AAFParsedGainEnvelope::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedGainEnvelope r;
    c("present", r.present);
    c("kind", r.kind);
    c("raw_flags", r.rawFlags);
    c("interpolation", r.interpolation);
    c("interpolation_raw_name", r.interpolationRawName);
    c("constant_value", r.constantValue);
    c("constant_value_rational", r.constantValueRational);
    c("points", r.points);
    return r;
}

// Constants and points are both handed to the encoder whatever the kind is, so a reader should go
// by kind to choose between them.
void AAFParsedGainEnvelope::encode(RecordEncoder &e) const {
    e("present", present);
    e("kind", kind);
    e("raw_flags", rawFlags);
    e("interpolation", interpolation);
    e("interpolation_raw_name", interpolationRawName);
    e("constant_value", constantValue);
    e("constant_value_rational", constantValueRational);
    e("points", points);
}

} // namespace corvane
