/*
 * Reads and writes the fades, gain envelopes, control points and Bezier handles of a parsed
 * document. Each record has one constant field table that pairs its keys with its members, and its
 * decode and encode both go through that table, so a key is spelled once for both directions. A
 * control point is the exception on the reading side: its time and value have reader functions of
 * their own, which try several stored forms in a fixed order.
 */
#include "Corvane/parser/document/AAFParsedEnvelopes.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"

namespace corvane {

namespace {

// One way of reading a point's field; gives nothing when that way fails, so
// that the next one can be tried.
template <class F> std::optional<AAFParsedRational> attempt(F read) {
    // Only a decoding error counts as a failed attempt; any other exception, such as
    // std::bad_alloc, passes through to the caller.
    try {
        return read();
    } catch (const DictionaryDecodingError &) {
        return std::nullopt;
    }
}

// The exact form this library writes wins; the walk's numeric form is
// approximated. Only the last failure of each field is reported.
AAFParsedRational readPointTime(const KeyedDecodingContainer &c) {
    auto time = attempt([&] { return c.decode<AAFParsedRational>("time"); });
    // A point that holds only "time_norm": 0.25 fails the first attempt and gets its time here, as
    // a rational approximating 0.25. When "time" is readable, "time_norm" is not looked at.
    if (!time)
        time = attempt([&] { return AAFParsedRational::approximating(c.decode<double>("time_norm")); });
    // Also reached when a key exists but its content does not decode, so this error means that no
    // form was readable, not that both keys are absent.
    if (!time)
        throw DictionaryDecodingError::keyNotFound(
            "time", c.codingPath(),
            "AAFParsedGainPoint requires either 'time' (Rational) or 'time_norm' (Double)");
    return *time;
}

AAFParsedRational readPointValue(const KeyedDecodingContainer &c) {
    auto value = attempt([&] { return c.decode<AAFParsedRational>("value"); });
    // Tried before the plain number: a point with 0.5 under "value" and its ratio under
    // "value_rational" takes the stored ratio, and nothing is approximated.
    if (!value)
        value = attempt([&] { return c.decode<AAFParsedRational>("value_rational"); });
    if (!value)
        value = attempt([&] { return AAFParsedRational::approximating(c.decode<double>("value")); });
    if (!value)
        throw DictionaryDecodingError::keyNotFound(
            "value", c.codingPath(),
            "AAFParsedGainPoint requires either 'value' (Rational or Double) or 'value_rational' (Rational)");
    return *value;
}

} // namespace

const auto kTangentFields = [] {
    using R = AAFParsedTangent;
    return RecordFields{
        field("pos", &R::pos),
        field("val", &R::val),
    };
}();

AAFParsedTangent AAFParsedTangent::decode(const DictionaryDecoder &d) {
    return kTangentFields.decode(d);
}
void AAFParsedTangent::encode(RecordEncoder &e) const {
    kTangentFields.encode(*this, e);
}

// readWith replaces the reading of these two fields; the tangents are read under their own keys
// and may be absent.
const auto kGainPointFields = [] {
    using R = AAFParsedGainPoint;
    return RecordFields{
        field("time", &R::time).readWith(readPointTime),
        field("value", &R::value).readWith(readPointValue),
        field("in_tangent", &R::inTangent),
        field("out_tangent", &R::outTangent),
    };
}();

AAFParsedGainPoint AAFParsedGainPoint::decode(const DictionaryDecoder &d) {
    return kGainPointFields.decode(d);
}
void AAFParsedGainPoint::encode(RecordEncoder &e) const {
    kGainPointFields.encode(*this, e);
}

// A new member needs an entry here as well as in the struct: the defaulted comparison picks it up
// by itself, but without an entry it would be neither read nor written.
const auto kFadeFields = [] {
    using R = AAFParsedFadeEnvelope;
    return RecordFields{
        field("present", &R::present),
        field("kind", &R::kind),
        field("raw_flags", &R::rawFlags),
        field("interpolation", &R::interpolation),
        field("interpolation_raw_name", &R::interpolationRawName),
        field("duration_edit_units", &R::durationEditUnits),
        field("cut_point_edit_units", &R::cutPointEditUnits),
        field("curve_type", &R::curveType),
        field("previous_clip_index", &R::previousClipIndex),
        field("next_clip_index", &R::nextClipIndex),
        field("timeline_start_edit_units", &R::timelineStartEditUnits),
        field("points", &R::points),
        field("points_2", &R::points2),
    };
}();

AAFParsedFadeEnvelope AAFParsedFadeEnvelope::decode(const DictionaryDecoder &d) {
    return kFadeFields.decode(d);
}
void AAFParsedFadeEnvelope::encode(RecordEncoder &e) const {
    kFadeFields.encode(*this, e);
}

// The constant level has two separate entries, and neither is worked out from the other here,
// unlike a point's value, which folds two keys into one member.
const auto kGainFields = [] {
    using R = AAFParsedGainEnvelope;
    return RecordFields{
        field("present", &R::present),
        field("kind", &R::kind),
        field("raw_flags", &R::rawFlags),
        field("interpolation", &R::interpolation),
        field("interpolation_raw_name", &R::interpolationRawName),
        field("constant_value", &R::constantValue),
        field("constant_value_rational", &R::constantValueRational),
        field("points", &R::points),
    };
}();

AAFParsedGainEnvelope AAFParsedGainEnvelope::decode(const DictionaryDecoder &d) {
    return kGainFields.decode(d);
}
void AAFParsedGainEnvelope::encode(RecordEncoder &e) const {
    kGainFields.encode(*this, e);
}

} // namespace corvane
