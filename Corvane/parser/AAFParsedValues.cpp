/*
 * Converts the smallest values, ratios, material identifiers and walk errors, to and from keyed
 * records, and builds a ratio from a floating-point number. The ratio is carried as stored,
 * without reducing it or checking the denominator, so code that divides has to test for zero
 * itself.
 */
#include "Corvane/parser/AAFParsedValues.h"

#include "Corvane/parser/ParsedRecordCoding.h"

#include <cmath>

namespace corvane {

AAFParsedRational AAFParsedRational::approximating(double x) {
    // NaN has to stop here: it fails every comparison below and would reach the integer cast,
    // which is undefined for it.
    if (!std::isfinite(x))
        return unknown;
    // The bound is tested on the floating-point product, 2^31 - 2 inclusive.
    constexpr double bound = 2147483646.0;
    double denominator = 1;
    // 0.5 gives 500000/1000000; 3000 exceeds the bound at 10^6 and gives 300000000/100000. From
    // 10^9 no candidate fits, so the denominator stays 1, and 10^10 is clamped to 2147483647/1.
    for (double candidate : {1000000.0, 100000.0, 10000.0, 1000.0, 100.0, 10.0})
        if (std::fabs(x) * candidate <= bound) {
            denominator = candidate;
            break;
        }
    double rounded = std::round(x * denominator); // halves away from zero
    std::int32_t num;
    if (rounded > 2147483647.0)
        num = 2147483647;
    else if (rounded < -2147483648.0)
        num = -2147483647 - 1;
    else
        num = static_cast<std::int32_t>(rounded);
    return {num, static_cast<std::int32_t>(denominator)};
}

AAFParsedRational AAFParsedRational::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedRational r;
    c("num", r.num);
    c("den", r.den);
    return r;
}

void AAFParsedRational::encode(RecordEncoder &e) const {
    e("num", num);
    e("den", den);
}

AAFParsedMobID AAFParsedMobID::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedMobID r;
    c("raw", r.raw);
    c("hex", r.hex);
    return r;
}

void AAFParsedMobID::encode(RecordEncoder &e) const {
    e("raw", raw);
    e("hex", hex);
}

AAFParsedWalkerError AAFParsedWalkerError::decode(const DictionaryDecoder &d) {
    auto c = d.keyed();
    AAFParsedWalkerError r;
    c("_walk_error", r.walkError);
    c("_at", r.at);
    return r;
}

void AAFParsedWalkerError::encode(RecordEncoder &e) const {
    e("_walk_error", walkError);
    e("_at", at);
}

} // namespace corvane
