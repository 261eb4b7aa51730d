#pragma once
// AAF's two identifiers: the 16-byte AUID and the 32-byte MobID (a SMPTE UMID).
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct AUID {
    std::uint64_t lo = 0; // stored bytes 0-7, little-endian
    std::uint64_t hi = 0; // stored bytes 8-15, little-endian

    // Throws AAFPropertyError::badLength(16, n, "AUID") unless exactly 16 bytes.
    static AUID fromData(ByteView data);
    // Parses the text form; accepts "urn:" and "uuid:" prefixes, braces and
    // hyphens anywhere. Throws AAFPropertyError::invalidHex.
    static AUID fromString(std::string_view text);

    std::array<std::uint8_t, 16> bytesLE() const;
    // Lowercase GUID text, first three groups byte-swapped from storage order.
    std::string description() const;

    friend bool operator==(const AUID &, const AUID &) = default;
    friend auto operator<=>(const AUID &, const AUID &) = default;
};

// A built-in AUID constant, parsed once; a constant that fails to parse is a
// defect of the program and ends the process.
AUID auidConstant(std::string_view text);

class MobID {
  public:
    // Throws AAFPropertyError::badLength(32, n, "MobID") unless exactly 32 bytes.
    static MobID fromBytes(ByteView bytes);

    const std::array<std::uint8_t, 32> &bytesLE() const { return bytes_; }
    std::string urn() const;
    // The URN's 64 hex digits without its prefix and dots, in lowercase.
    std::string urnHex() const;
    std::string description() const { return urn(); }

    friend bool operator==(const MobID &, const MobID &) = default;
    friend auto operator<=>(const MobID &, const MobID &) = default;

  private:
    MobID() = default;
    std::array<std::uint8_t, 32> bytes_{};
};

// 64 lowercase hex digits of a MobID text (after an optional "urn:smpte:umid:",
// "urn:x-aaf:mobid:" or "urn:smpte:" prefix, dropping "0x" pairs and every
// other non-hex byte), or absent unless exactly 64 digits remain.
std::optional<std::string> canonicalMobIDHex(const std::optional<std::string> &text);

} // namespace corvane

template <> struct std::hash<corvane::AUID> {
    std::size_t operator()(const corvane::AUID &a) const noexcept {
        std::uint64_t h = a.lo * 0x9E3779B97F4A7C15ull;
        h ^= a.hi + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

template <> struct std::hash<corvane::MobID> {
    // The four 64-bit words folded with multiply and shift steps: unordered
    // containers of this key do not keep hashes, so a lookup hashes again
    // for every node of the bucket it passes, and a byte-wise hash of 32
    // bytes would cost more than the comparison.
    std::size_t operator()(const corvane::MobID &m) const noexcept {
        std::uint64_t w[4];
        std::memcpy(w, m.bytesLE().data(), sizeof w);
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = w[0] * k ^ w[1];
        h = (h ^ (h >> 31)) * k ^ w[2];
        h = (h ^ (h >> 31)) * k ^ w[3];
        h = (h ^ (h >> 31)) * k;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
