#pragma once
// How the report names rates and formats for people: edit rates, frame
// rates, sample rates, audio file types and channel layouts.
#include "Corvane/parser/document/AAFParsedValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloc {

// "mono", "stereo", "5.0", "5.1", "7.1", or "multi" for any other count.
std::string channelFormatName(std::int64_t channelCount);

// "30000/1001", "25/1", "0/0": the reduced rate.
std::string rationalText(const corvane::AAFParsedRational &rate);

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

} // namespace velloc
