#include "Corvane/walk/EssenceSummary.h"

#include "Corvane/storage/base/BigEndian.h"
#include "Corvane/storage/base/ChunkIterator.h"

#include <algorithm>

namespace corvane {

std::optional<WaveFacts> parseRIFFFormat(ByteView b) {
    if (b.size() < 36 || !hasFourCC(b, 0, "RIFF") || !hasFourCC(b, 8, "WAVE"))
        return std::nullopt;
    const auto chunk = findChunk(b, ChunkByteOrder::little, "fmt ");
    if (!chunk)
        return std::nullopt;
    const auto fmt = readWaveFormatChunk(*chunk, chunkBody(b, *chunk));
    if (!fmt)
        return std::nullopt;
    return WaveFacts{.channels = fmt->channels,
                     .sampleRate = fmt->sampleRate,
                     .bitsPerSample = fmt->bitsPerSample,
                     .formatTag = fmt->formatTag};
}

std::optional<AIFFFacts> parseAIFFCommon(ByteView b) {
    const bool isAIFC = hasFourCC(b, 8, "AIFC");
    if (b.size() < 36 || !hasFourCC(b, 0, "FORM") || (!isAIFC && !hasFourCC(b, 8, "AIFF")))
        return std::nullopt;
    const auto chunk = findChunk(b, ChunkByteOrder::big, "COMM");
    if (!chunk)
        return std::nullopt;
    const auto comm = readAIFFCommonChunk(*chunk, chunkBody(b, *chunk), isAIFC);
    if (!comm)
        return std::nullopt;
    AIFFFacts f;
    f.channels = comm->channels;
    f.sampleSize = comm->sampleSize;
    f.sampleRate = extended80ToInt(ByteView(comm->sampleRate.data(), comm->sampleRate.size()), 0);
    f.compressionType = comm->compressionType;
    return f;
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

// The broadcast-wave chunk of a RIFF/WAVE head, found by walking its chunks:
// the four bytes may also stand inside another chunk's data (a LIST text, the
// samples), which makes no file a broadcast wave.
std::optional<ChunkHeader> findBextChunk(ByteView b) {
    if (!hasFourCC(b, 0, "RIFF") || !hasFourCC(b, 8, "WAVE"))
        return std::nullopt;
    return findChunk(b, ChunkByteOrder::little, "bext");
}

} // namespace

std::optional<std::int64_t> bextTimeReference(ByteView b) {
    const auto chunk = findBextChunk(b);
    if (!chunk)
        return std::nullopt;
    // The fixed fields before TimeReference (description, originator, its
    // reference, date and time) take 338 bytes; the field itself 8 more. A
    // chunk that declares fewer bytes does not hold it, whatever follows.
    static constexpr std::uint64_t timeReferenceOffset = 338;
    const ByteView body = chunkBody(b, *chunk);
    if (!fits(body.size(), timeReferenceOffset, 8))
        return std::nullopt;
    return static_cast<std::int64_t>(u64le(body, timeReferenceOffset));
}

bool containsBext(ByteView b) {
    return findBextChunk(b).has_value();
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
