#pragma once
// Integrates a speed curve into an offset map: at every half frame of a range,
// which source position plays there.
#include "Corvane/parser/document/AAFEnvelope.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

struct AAFOffsetMap {
    AAFOffsetMap() = delete;

    struct Entry {
        double time = 0;   // in frames: whole or half frames
        double offset = 0; // integrated position, baseFrame at the first point's frame
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The widest integration range, in frames: 48 hours at 60 frames per second,
    // well above any real programme. One damaged control-point time could
    // otherwise ask for billions of entries; such a range gives no map.
    static constexpr std::int64_t maxSpanFrames = 48LL * 3600 * 60;

    // The map over the half frames from start to end inclusive (end absent: the
    // last point's frame). Absent for an empty list, an end before start or
    // before the first point's frame, a one-frame range at the first point, a
    // curve that cannot be evaluated, a range wider than maxSpanFrames, and times
    // that do not fit whole 64-bit frames.
    static std::optional<std::vector<Entry>> generate(std::span<const AAFEnvelopePoint> points,
                                                      AAFEnvelopeInterpolation interpolation,
                                                      double baseFrame, std::int64_t start,
                                                      std::optional<std::int64_t> end);
};

} // namespace corvane
