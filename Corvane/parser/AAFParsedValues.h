#pragma once
// The smallest records of the parsed document, used by all the others: an
// exact ratio, a material identifier in its two text forms, and a walk error.
#include "Corvane/parser/AAFDocumentToken.h"
#include "Corvane/storage/DictionaryDecoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

class RecordEncoder;

// An exact ratio as AAF stores edit rates, sample rates and control-point
// values: never reduced (1/2 and 2/4 differ), any denominator accepted.
struct AAFParsedRational {
    static constexpr std::string_view codingName = "AAFParsedRational";

    std::int32_t num = 0;
    std::int32_t den = 1;

    AAFParsedRational() = default;
    AAFParsedRational(std::int32_t num, std::int32_t den) : num(num), den(den) {}

    // 0/1: what readers substitute for an absent rate.
    static const AAFParsedRational unknown;

    // The nearest ratio over the largest power of ten (10^6 down to 10) that
    // keeps the numerator within 2^31 - 2; non-finite inputs give 0/1.
    static AAFParsedRational approximating(double x);

    static AAFParsedRational decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedRational &, const AAFParsedRational &) = default;
};

inline const AAFParsedRational AAFParsedRational::unknown{0, 1};

// A material identifier: its URN text and its 64 lowercase hexadecimal digits.
struct AAFParsedMobID {
    static constexpr std::string_view codingName = "AAFParsedMobID";

    std::string raw;
    std::string hex;

    static AAFParsedMobID decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedMobID &, const AAFParsedMobID &) = default;
};

// One error that the composition walk recorded instead of failing.
struct AAFParsedWalkerError {
    static constexpr std::string_view codingName = "AAFParsedWalkerError";

    std::string walkError; // "_walk_error"
    std::string at;        // "_at"

    static AAFParsedWalkerError decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedWalkerError &, const AAFParsedWalkerError &) = default;
};

// A document token is written and read as its plain text.
template <> struct DictionaryCoding<AAFDocumentToken> {
    static std::string name() { return "AAFDocumentToken"; }
    static AAFDocumentToken decode(const AnyValue &node, const CodingPathLink &path) {
        return AAFDocumentToken(decodeValue<std::string>(node, path));
    }
};

// Mixes one value's hash into a running seed.
inline void hashCombine(std::size_t &seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

} // namespace corvane

template <> struct std::hash<corvane::AAFParsedRational> {
    std::size_t operator()(const corvane::AAFParsedRational &r) const noexcept {
        std::size_t seed = std::hash<std::int32_t>()(r.num);
        corvane::hashCombine(seed, std::hash<std::int32_t>()(r.den));
        return seed;
    }
};

template <> struct std::hash<corvane::AAFParsedMobID> {
    std::size_t operator()(const corvane::AAFParsedMobID &m) const noexcept {
        std::size_t seed = std::hash<std::string>()(m.raw);
        corvane::hashCombine(seed, std::hash<std::string>()(m.hex));
        return seed;
    }
};

template <> struct std::hash<corvane::AAFParsedWalkerError> {
    std::size_t operator()(const corvane::AAFParsedWalkerError &w) const noexcept {
        std::size_t seed = std::hash<std::string>()(w.walkError);
        corvane::hashCombine(seed, std::hash<std::string>()(w.at));
        return seed;
    }
};
