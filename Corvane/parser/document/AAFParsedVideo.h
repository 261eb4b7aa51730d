#pragma once
// The picture tracks of the chosen composition, their clips, and the speed
// maps of time-warped clips with their bridge to the envelope code.
#include "Corvane/parser/document/AAFOffsetMap.h"
#include "Corvane/parser/document/AAFParsedEnvelopes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One key point of a speed map: time in frames, value the speed.
struct AAFParsedSpeedMapPoint {
    static constexpr std::string_view codingName = "AAFParsedSpeedMapPoint";

    AAFParsedRational time = AAFParsedRational::unknown;
    AAFParsedRational value = AAFParsedRational::unknown;
    std::optional<AAFParsedTangent> inTangent;
    std::optional<AAFParsedTangent> outTangent;

    static AAFParsedSpeedMapPoint decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedSpeedMap {
    static constexpr std::string_view codingName = "AAFParsedSpeedMap";

    std::optional<std::string> interpolationRawName;
    double baseFrame = 0;
    std::vector<AAFParsedSpeedMapPoint> points;

    static AAFParsedSpeedMap decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    // The key points as envelope points, in order; points with a zero
    // denominator in time or value are left out.
    std::vector<AAFEnvelopePoint> envelopePoints() const;
    // The interpolation the raw name names, if any.
    std::optional<AAFEnvelopeInterpolation> envelopeInterpolation() const;
    // Which source position plays at each half frame from start to end; none
    // without a usable interpolation or when the offset map gives none (its
    // span is bounded, so a huge range gives none rather than a huge list).
    std::optional<std::vector<AAFOffsetMap::Entry>> offsetMap(std::int64_t start,
                                                              std::optional<std::int64_t> end) const;
};

struct AAFParsedVideoClip {
    static constexpr std::string_view codingName = "AAFParsedVideoClip";

    std::int64_t layer = 0;
    std::optional<std::string> name;
    std::int64_t timelineStartEditUnits = 0;
    std::int64_t lengthEditUnits = 0;
    std::int64_t sourceStartEditUnits = 0;
    std::optional<AAFParsedMobID> mobID;
    std::int64_t slotID = 0;
    std::optional<std::string> operationRawName;
    std::optional<AAFParsedRational> speedRatio;
    std::optional<AAFParsedSpeedMap> speedMap;
    std::optional<std::int64_t> transitionInEditUnits;
    std::optional<std::int64_t> transitionOutEditUnits;
    // True for a clip that the file disables (written only on such clips).
    std::optional<bool> isMuted;
    // The file source mob the clip plays, through its master mob; absent when it reaches none.
    std::optional<AAFParsedMobID> fileMobID;

    static AAFParsedVideoClip decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedVideoTrack {
    static constexpr std::string_view codingName = "AAFParsedVideoTrack";

    std::int64_t number = 0;
    std::int64_t slotID = 0;
    std::int64_t physicalSlotIndex = 0;
    std::optional<std::string> name;
    std::string kind;
    std::int64_t lengthEditUnits = 0;
    std::optional<AAFParsedRational> editRate;
    std::int64_t clipCount = 0;
    std::optional<std::vector<AAFParsedVideoClip>> clips;

    static AAFParsedVideoTrack decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

} // namespace corvane
