#pragma once
// Fades, crossfade shapes, static gain and gain automation of the parsed
// document, with their control points and Bezier handles. Every envelope is
// present on its owner; whether it describes anything says its `present` flag.
#include "Corvane/parser/document/AAFParsedValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A Bezier handle of a control point. Compares as two doubles (0.0 equals
// -0.0, a NaN equals nothing).
struct AAFParsedTangent {
    static constexpr std::string_view codingName = "AAFParsedTangent";

    double pos = 0;
    double val = 0;

    static AAFParsedTangent decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedTangent &, const AAFParsedTangent &) = default;
};

// One control point. Reads the exact form it writes ("time", "value" as
// rationals) and the numeric form the walk writes ("time_norm", "value" as
// numbers, "value_rational" when the stored level is a ratio).
struct AAFParsedGainPoint {
    static constexpr std::string_view codingName = "AAFParsedGainPoint";

    AAFParsedRational time;
    AAFParsedRational value;
    std::optional<AAFParsedTangent> inTangent;
    std::optional<AAFParsedTangent> outTangent;

    static AAFParsedGainPoint decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedGainPoint &, const AAFParsedGainPoint &) = default;
};

// A fade in, a fade out or the shape of a crossfade.
struct AAFParsedFadeEnvelope {
    static constexpr std::string_view codingName = "AAFParsedFadeEnvelope";

    bool present = false;
    std::string kind;
    std::optional<std::uint32_t> rawFlags;
    std::optional<std::string> interpolation;
    std::optional<std::string> interpolationRawName;
    std::optional<std::int64_t> durationEditUnits;
    std::optional<std::int64_t> cutPointEditUnits;
    std::optional<std::string> curveType;
    std::optional<std::int64_t> previousClipIndex;
    std::optional<std::int64_t> nextClipIndex;
    std::optional<std::int64_t> timelineStartEditUnits;
    std::optional<std::vector<AAFParsedGainPoint>> points;
    std::optional<std::vector<AAFParsedGainPoint>> points2; // "points_2"

    static AAFParsedFadeEnvelope decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedFadeEnvelope &, const AAFParsedFadeEnvelope &) = default;
};

// A static gain, a gain automation, or a track's gain or pan.
struct AAFParsedGainEnvelope {
    static constexpr std::string_view codingName = "AAFParsedGainEnvelope";

    bool present = false;
    std::string kind;
    std::optional<std::uint32_t> rawFlags;
    std::optional<std::string> interpolation;
    std::optional<std::string> interpolationRawName;
    std::optional<double> constantValue;
    std::optional<AAFParsedRational> constantValueRational;
    std::optional<std::vector<AAFParsedGainPoint>> points;

    static AAFParsedGainEnvelope decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedGainEnvelope &, const AAFParsedGainEnvelope &) = default;
};

} // namespace corvane

template <> struct std::hash<corvane::AAFParsedTangent> {
    std::size_t operator()(const corvane::AAFParsedTangent &t) const noexcept {
        // 0.0 and -0.0 are equal, so they must hash alike.
        std::size_t seed = std::hash<double>()(t.pos == 0 ? 0.0 : t.pos);
        corvane::hashCombine(seed, std::hash<double>()(t.val == 0 ? 0.0 : t.val));
        return seed;
    }
};

template <> struct std::hash<corvane::AAFParsedGainPoint> {
    std::size_t operator()(const corvane::AAFParsedGainPoint &p) const noexcept {
        std::size_t seed = std::hash<corvane::AAFParsedRational>()(p.time);
        corvane::hashCombine(seed, std::hash<corvane::AAFParsedRational>()(p.value));
        corvane::hashCombine(seed, p.inTangent ? std::hash<corvane::AAFParsedTangent>()(*p.inTangent) : 0x51);
        corvane::hashCombine(seed,
                             p.outTangent ? std::hash<corvane::AAFParsedTangent>()(*p.outTangent) : 0x52);
        return seed;
    }
};
