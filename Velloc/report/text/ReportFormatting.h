#pragma once
// How the report writes times, rates, channel layouts, file names and paths
// for people. Pure functions that never fail: a value that cannot be written
// gives a fixed fallback text or nothing. Arithmetic on counts from the file
// is checked: texts are exact for every 64-bit input, and a count that would
// leave the 64-bit range saturates at its limit.
#include "Corvane/parser/document/AAFParsedHeader.h"
#include "Corvane/parser/document/AAFParsedValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

// Nothing for nothing, or for a text that is empty once white space and line
// breaks are removed from both ends; otherwise that trimmed text.
std::optional<std::string> trimmedOrNil(const std::optional<std::string> &text);

// The file name in a recorded path: the last piece of a backslash path, the
// last component of a URL's decoded path, or the last component of a plain
// "/" path.
std::string fileNameFromRecordedPath(std::string_view recorded);

// The path shown for a linked file: a local URL as its decoded path, a file
// URL on another host as "//host/path", anything else unchanged.
std::string displayPath(std::string_view recorded);

// "mono", "stereo", "5.0", "5.1", "7.1", or "multi" for any other count.
std::string channelFormatName(std::int64_t channelCount);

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

// "30000/1001", "25/1", "0/0": the reduced rate.
std::string rationalText(const corvane::AAFParsedRational &rate);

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

// "25 fps", "29.97 fps", "23.98 fps", "12.5 fps", "0 fps".
std::string frameRateText(const corvane::AAFParsedRational &rate);

// "WAV" or "AIFF" for the audio essence types that name them; nothing for any
// other type.
std::optional<std::string> audioFileTypeName(std::string_view essenceType);

// A rate in hertz as kilohertz with the decimals it needs: "48", "44.1",
// "22.05", "11.025".
std::string kilohertzText(std::int64_t hertz);

// "WAV 24/48", "AIFF 16/44.1", "WAV 16/22.05"; nothing without a type or with a bit depth or
// sample rate below 1.
std::optional<std::string> formatSummary(const std::optional<std::string> &typeName,
                                         std::int64_t bitsPerSample, std::int64_t sampleRateHz);

// The present texts joined by " - "; nothing when both are absent.
std::optional<std::string> joinedNonNil(const std::optional<std::string> &first,
                                        const std::optional<std::string> &second);

// The date of the last identification as local "yyyy-MM-dd, HH:mm" in the
// process's time zone; nothing when the list is empty, the date is absent,
// or it is not an internet date and time: "yyyy-MM-ddTHH:mm:ss" followed by
// "Z" or an offset "+hh:mm" / "-hh:mm".
std::optional<std::string>
createdAtText(const std::vector<corvane::AAFParsedIdentification> &identifications);

} // namespace velloc
