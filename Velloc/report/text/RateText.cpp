/*
 * Builds the short texts for rates, channel counts and audio formats. Frame rates are reduced to
 * lowest terms first, so equal rates written differently read the same. Sample rates are split
 * with integer arithmetic instead, which keeps their decimals exact, and the format summary joins
 * a type name, a bit depth and such a rate.
 */
#include "Velloc/report/text/RateText.h"

#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/TimecodeText.h"
#include "Velloc/report/text/UnicodeText.h"

#include <cstdio>

namespace velloc {

using corvane::AAFParsedRational;

namespace {

std::string formatted(const char *format, double value) {
    char buffer[400]; // "%.2f" of the largest double is 312 characters
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string channelFormatName(std::int64_t channelCount) {
    switch (channelCount) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 5:
        return "5.0";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return "multi";
    }
}

std::string rationalText(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

std::string frameRateText(const AAFParsedRational &rate) {
    const ReducedRatio r = reducedRatio(rate.num, rate.den);
    if (r.den == 1)
        return std::to_string(r.num) + " fps";
    // A zero denominator counts as 0, which avoids the division and ends as "0 fps".
    const double value = r.den == 0 ? 0.0 : static_cast<double>(r.num) / static_cast<double>(r.den);
    if (r.den == 1001 && (r.num == 60000 || r.num == 30000))
        return formatted("%.2f", value) + " fps";
    std::string text = formatted("%.2f", value);
    // Trailing zeros go first and then a bare point: 25/2 gives "12.50" and then "12.5". The point
    // stops the loop, so zeros of the whole number survive.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " fps";
}

std::optional<std::string> audioFileTypeName(std::string_view essenceType) {
    const std::string type = uppercased(essenceType);
    if (type == "PCM" || type == "WAVE" || type == "WAV")
        return "WAV";
    if (type == "AIFC" || type == "AIFF")
        return "AIFF";
    return std::nullopt;
}

std::string kilohertzText(std::int64_t hertz) {
    // Exact decimals: 22,050 Hz is 22.05, not 22.1; 11,025 Hz is 11.025.
    std::string text = (hertz < 0 ? "-" : "") + std::to_string(magnitude(hertz) / 1000);
    std::uint64_t rest = magnitude(hertz) % 1000;
    if (rest != 0) {
        char digits[4];
        // Padding to three digits keeps the place value: for 22,050 Hz the rest 50 becomes "050"
        // and then "05", where a plain "50" would read as 22.5.
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(rest));
        std::string fraction = digits;
        // The rest is not 0 here, so a nonzero digit always ends the loop before the text runs
        // empty.
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

std::optional<std::string> formatSummary(const std::optional<std::string> &typeName,
                                         std::int64_t bitsPerSample, std::int64_t sampleRateHz) {
    if (!typeName || bitsPerSample < 1 || sampleRateHz < 1)
        return std::nullopt;
    return *typeName + " " + std::to_string(bitsPerSample) + "/" + kilohertzText(sampleRateHz);
}

} // namespace velloc
