#pragma once
// The smallest records of the parsed document, used by all the others: an
// exact ratio, a material identifier in its two text forms, and a walk error.
#include "Corvane/parser/document/AAFDocumentToken.h"
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

class RecordEncoder;

// An exact ratio as AAF stores edit rates, sample rates and control-point
// values: never reduced (1/2 and 2/4 differ), any denominator accepted.
struct AAFParsedRational {
    static constexpr std::string_view codingName = "AAFParsedRational";

    std::int32_t num = 0;
    std::int32_t den = 1;

    AAFParsedRational() = default;
    constexpr AAFParsedRational(std::int32_t num, std::int32_t den) : num(num), den(den) {}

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

// A material identifier: its URN text and its 64 lowercase hexadecimal digits,
// read and written as the two texts. The walk writes every identifier as
// "urn:smpte:umid:" and eight dot-separated groups of eight digits, with the
// same 64 digits as its hex; such a pair is kept as the identifier's 32 bytes,
// and its texts are made again when asked for. Any other pair is kept as the
// two texts, as read. Either form lives in one immutable block that copies
// share (a document's clips name the same few sources thousands of times), so
// an identifier is one pointer wide.
class AAFParsedMobID {
  public:
    static constexpr std::string_view codingName = "AAFParsedMobID";

    // Both texts empty.
    AAFParsedMobID() noexcept = default;
    AAFParsedMobID(std::string_view raw, std::string_view hex);
    AAFParsedMobID(const AAFParsedMobID &other) noexcept : block_(other.block_) { retain(); }
    AAFParsedMobID(AAFParsedMobID &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    AAFParsedMobID &operator=(AAFParsedMobID other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~AAFParsedMobID() { release(); }

    std::string raw() const;
    std::string hex() const;
    // The hex text into `out`, reusing its storage: for callers that ask for
    // thousands of them in a row.
    void hexInto(std::string &out) const;
    // A hash that agrees with ==, cheaper than std::hash's (which hashes the
    // two texts, and so must render them from the bytes).
    std::size_t quickHash() const noexcept;

    static AAFParsedMobID decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;

    friend bool operator==(const AAFParsedMobID &a, const AAFParsedMobID &b);
    friend struct std::hash<AAFParsedMobID>;

  private:
    // The shared block: its count of holders and its form; the bytes or the
    // texts follow it (see the .cpp).
    struct Block {
        mutable std::atomic<std::uint32_t> holders{1};
        bool canonical = false;
        // quickHash, worked out once: callers hash the same few ids for
        // every clip.
        std::size_t quickHash = 0;
    };
    struct BytesBlock;
    struct TextsBlock;

    void retain() const noexcept {
        if (block_)
            block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(block_);
    }
    static void destroy(const Block *block) noexcept;

    bool isCanonical() const noexcept { return block_ && block_->canonical; }
    const std::array<std::uint8_t, 32> &bytes() const noexcept;
    // The two texts of a pair kept as texts (empty views for the empty id).
    std::string_view rawText() const noexcept;
    std::string_view hexText() const noexcept;
    // The two texts of the form kept as bytes.
    void render(char (&raw)[86], char (&hex)[64]) const noexcept;
    // The urn (wantRaw) or the hex digits, rebuilt or as read.
    std::string text(bool wantRaw) const;
    // The hash of the two texts, whichever form holds them.
    std::size_t textHash() const noexcept;

    // Null: both texts empty.
    const Block *block_ = nullptr;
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
inline void hashCombine(std::size_t &seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace corvane

template <> struct std::hash<corvane::AAFParsedRational> {
    std::size_t operator()(const corvane::AAFParsedRational &r) const noexcept {
        std::size_t seed = std::hash<std::int32_t>()(r.num);
        corvane::hashCombine(seed, std::hash<std::int32_t>()(r.den));
        return seed;
    }
};

template <> struct std::hash<corvane::AAFParsedMobID> {
    // The hash of the two texts, whichever form holds them.
    std::size_t operator()(const corvane::AAFParsedMobID &m) const noexcept { return m.textHash(); }
};

template <> struct std::hash<corvane::AAFParsedWalkerError> {
    std::size_t operator()(const corvane::AAFParsedWalkerError &w) const noexcept {
        std::size_t seed = std::hash<std::string>()(w.walkError);
        corvane::hashCombine(seed, std::hash<std::string>()(w.at));
        return seed;
    }
};
