#pragma once
// Time on a turnover's edit rates: reduced rates, edit units converted from
// one rate to another, and the timecode and clock texts the report writes.
// Pure functions that never fail: arithmetic on counts from the file is
// checked, texts are exact for every 64-bit input, and a count that would
// leave the 64-bit range saturates at its limit.
#include "Corvane/parser/document/AAFParsedValues.h"

#include <cstdint>
#include <string>

namespace velloc {

// A ratio in lowest terms with a denominator that is never negative: (0, 0)
// stays, (a, 0) becomes (±1, 0) by the sign of a.
struct ReducedRatio {
    std::int64_t num = 0;
    std::int64_t den = 0;

    bool operator==(const ReducedRatio &) const = default;
};
// Whose denominator would be 2^63 after the sign flip saturates it at the
// 64-bit limit (only INT64_MIN can cause that).
ReducedRatio reducedRatio(std::int64_t a, std::int64_t b);

// Both reduced parts positive.
bool isValidRate(const corvane::AAFParsedRational &rate);

// v edit units at rate `from` as edit units at rate `to`, truncated toward
// zero; 0 when either rate is invalid; saturated at the 64-bit limits.
std::int64_t convertEditUnits(std::int64_t editUnits, const corvane::AAFParsedRational &from,
                              const corvane::AAFParsedRational &to);

// "hh:mm:ss:ff", or "hh:mm:ss;ff" with drop set (renumbered at 30, 60, 120
// and every other multiple of 30 fps; ";" alone at other rates), with a leading "-" for a negative count;
// hours grow past two digits.
std::string timecodeString(std::int64_t frames, std::int64_t fps, bool dropFrame);

// The frame count renumbered for drop-frame timecode (frame numbers skipped at
// every minute but each tenth); the count unchanged for rates that drop none.
std::int64_t dropFrameAdjusted(std::int64_t frames, std::int64_t fps);

// Edit units as non-drop timecode at the rate rounded up to whole frames;
// "00:00:00:00" for an invalid rate.
std::string timecodeFromEditUnits(std::int64_t editUnits, const corvane::AAFParsedRational &rate);

// Edit units as clock time "hh:mm:ss.mmm"; "00:00:00.000" for an invalid
// rate.
std::string clockFromEditUnits(std::int64_t editUnits, const corvane::AAFParsedRational &rate);

// Seconds as clock time, rounded to milliseconds; "00:00:00.000" when not
// finite.
std::string clockFromSeconds(double seconds);

} // namespace velloc
