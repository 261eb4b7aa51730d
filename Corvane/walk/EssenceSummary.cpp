#include "Corvane/walk/EssenceSummary.h"

#include <algorithm>

namespace corvane {

namespace {

bool hasTag(ByteView b, std::uint64_t off, const char (&tag)[5]) {
    if (!fits(b.size(), off, 4))
        return false;
    for (int i = 0; i < 4; ++i)
        if (b[off + i] != static_cast<std::uint8_t>(tag[i]))
            return false;
    return true;
}

std::uint16_t u16be(ByteView b, std::size_t off) {
    return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}

std::uint32_t u32be(ByteView b, std::size_t off) {
    return (static_cast<std::uint32_t>(b[off]) << 24) | (static_cast<std::uint32_t>(b[off + 1]) << 16) |
           (static_cast<std::uint32_t>(b[off + 2]) << 8) | static_cast<std::uint32_t>(b[off + 3]);
}

std::uint64_t u64be(ByteView b, std::size_t off) {
    return (static_cast<std::uint64_t>(u32be(b, off)) << 32) | u32be(b, off + 4);
}

// Offset of the next chunk header after the chunk at `pos` with body size
// `size`; chunks are padded to an even length. 64-bit, so it cannot wrap.
std::uint64_t nextChunk(std::uint64_t pos, std::uint32_t size) {
    return pos + 8 + static_cast<std::uint64_t>(size) + (size & 1u);
}

} // namespace

std::optional<WaveFacts> parseRIFFFormat(ByteView b) {
    const std::uint64_t n = b.size();
    if (n < 36 || !hasTag(b, 0, "RIFF") || !hasTag(b, 8, "WAVE"))
        return std::nullopt;
    std::uint64_t pos = 12;
    // Each step moves forward by at least 8 bytes, so the loop ends.
    while (fits(n, pos, 8)) {
        const std::uint32_t size = u32le(b, pos + 4);
        if (hasTag(b, pos, "fmt ")) {
            const std::uint64_t body = pos + 8;
            if (!fits(n, body, 16))
                return std::nullopt;
            WaveFacts f;
            f.formatTag = u16le(b, body);
            f.channels = u16le(b, body + 2);
            f.sampleRate = u32le(b, body + 4);
            f.bitsPerSample = u16le(b, body + 14);
            return f;
        }
        pos = nextChunk(pos, size);
    }
    return std::nullopt;
}

std::optional<AIFFFacts> parseAIFFCommon(ByteView b) {
    const std::uint64_t n = b.size();
    if (n < 36 || !hasTag(b, 0, "FORM") || b[8] != 'A' || b[9] != 'I' || b[10] != 'F' ||
        (b[11] != 'F' && b[11] != 'C'))
        return std::nullopt;
    const bool isAIFC = b[11] == 'C';
    std::uint64_t pos = 12;
    while (fits(n, pos, 8)) {
        const std::uint32_t size = u32be(b, pos + 4);
        if (hasTag(b, pos, "COMM")) {
            const std::uint64_t body = pos + 8;
            if (!fits(n, body, 18))
                return std::nullopt;
            AIFFFacts f;
            f.channels = u16be(b, body);
            f.sampleSize = u16be(b, body + 6);
            f.sampleRate = extended80ToInt(b, body + 8);
            if (isAIFC && size >= 22 && fits(n, body + 18, 4))
                f.compressionType = FourCC{b[body + 18], b[body + 19], b[body + 20], b[body + 21]};
            return f;
        }
        pos = nextChunk(pos, size);
    }
    return std::nullopt;
}

std::int64_t extended80ToInt(ByteView b, std::uint64_t o) {
    if (!fits(b.size(), o, 10))
        return 0;
    const bool negative = (b[o] & 0x80) != 0;
    const int e = u16be(b, o) & 0x7FFF;
    const std::uint64_t m = u64be(b, o + 2);
    std::uint64_t magnitude = 0;
    if (e == 0 && m == 0)
        magnitude = 0;
    else if (e >= 16383 && e <= 16445)
        magnitude = m >> (16446 - e);
    else if (e == 16446)
        magnitude = m;
    else if (e >= 16447 && e <= 16509)
        magnitude = m << (e - 16446); // wraps: the value does not fit 64 bits anyway
    // Negate in unsigned arithmetic so that 2^63 and above cannot overflow.
    if (negative)
        magnitude = 0 - magnitude;
    return static_cast<std::int64_t>(magnitude);
}

namespace {

// Index of the first "bext", or absent.
std::optional<std::uint64_t> findBext(ByteView b) {
    static constexpr std::uint8_t tag[4] = {'b', 'e', 'x', 't'};
    if (b.size() < 4)
        return std::nullopt;
    auto it = std::search(b.begin(), b.end(), std::begin(tag), std::end(tag));
    if (it == b.end())
        return std::nullopt;
    return static_cast<std::uint64_t>(it - b.begin());
}

} // namespace

std::optional<std::int64_t> bextTimeReference(ByteView b) {
    auto k = findBext(b);
    // The chunk header (8 bytes) and the fixed fields before TimeReference
    // (338 bytes) precede the 8-byte field: 354 bytes in all.
    if (!k || !fits(b.size(), *k, 354))
        return std::nullopt;
    return static_cast<std::int64_t>(u64le(b, *k + 346));
}

bool containsBext(ByteView b) {
    return findBext(b).has_value();
}

const std::array<std::uint16_t, 1> &floatWaveFormatTags() {
    static const std::array<std::uint16_t, 1> tags = {3}; // WAVE_FORMAT_IEEE_FLOAT
    return tags;
}

const std::array<FourCC, 4> &floatAIFCCompressionTypes() {
    static const std::array<FourCC, 4> types = {
        FourCC{'f', 'l', '3', '2'},
        FourCC{'F', 'L', '3', '2'},
        FourCC{'f', 'l', '6', '4'},
        FourCC{'F', 'L', '6', '4'},
    };
    return types;
}

bool isFloatWaveFormatTag(std::uint16_t tag) {
    const auto &tags = floatWaveFormatTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool isFloatAIFCCompressionType(const FourCC &type) {
    const auto &types = floatAIFCCompressionTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace corvane
