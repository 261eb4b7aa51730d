#pragma once
// The chunks of a RIFF form (WAVE) and of an IFF form (AIFF, AIFC): each is a
// four-byte id, a four-byte body size (little-endian in RIFF, big-endian in
// IFF) and the body, padded to an even length. The iterator keeps only the
// offset of the next header, so it walks a form held in memory and one read
// piece by piece from a file alike.
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class ChunkByteOrder { little, big };

struct ChunkHeader {
    // Where the chunk's id stands, counted from the start of the form.
    std::int64_t offset = 0;
    std::array<std::uint8_t, 4> id{};
    std::uint32_t size = 0;

    std::int64_t bodyOffset() const { return offset + 8; }
    bool is(std::string_view fourCC) const;
};

// Whether the four bytes at `offset` spell `fourCC`; false when they do not
// fit the buffer.
bool hasFourCC(ByteView bytes, std::uint64_t offset, std::string_view fourCC);

// The chunk header in the first 8 bytes of `head`, taken to stand at
// `offset`; none when `head` is shorter.
std::optional<ChunkHeader> readChunkHeader(ByteView head, ChunkByteOrder order, std::int64_t offset = 0);

class ChunkIterator {
  public:
    // After the form's own id, size and type.
    static constexpr std::int64_t firstChunkOffset = 12;

    explicit ChunkIterator(ChunkByteOrder order, std::int64_t offset = firstChunkOffset)
        : order_(order), offset_(offset) {}

    // Where the next chunk header is expected.
    std::int64_t offset() const { return offset_; }

    // Decodes the header at offset() from `head`, the bytes read there, and
    // moves past that chunk and its pad byte. None, and no move, when `head`
    // holds fewer than 8 bytes or the next offset would not fit 64 bits.
    // Every step moves at least 8 bytes on, so a walk that stops at the end
    // of what it can read ends.
    std::optional<ChunkHeader> next(ByteView head);

  private:
    ChunkByteOrder order_;
    std::int64_t offset_;
};

// The first chunk called `fourCC` among those whose headers lie inside
// `form`, a whole form held in memory, from its first chunk on.
std::optional<ChunkHeader> findChunk(ByteView form, ChunkByteOrder order, std::string_view fourCC);

// The body of `chunk`, a chunk of `form` held in memory, as far as both its
// declared size and `form` reach.
ByteView chunkBody(ByteView form, const ChunkHeader &chunk);

// The format chunks every reader of a WAVE or AIFF head takes its facts
// from. Each is read from `body`, the bytes read from the chunk's body on,
// and only as far as the chunk's declared size: a field the chunk does not
// hold is never taken from whatever follows it (the next chunk's header
// would read as channels and a rate). None when the chunk, or what was read
// of it, is shorter than its fields.

// A WAVE "fmt " chunk: its fields lie in the first 16 bytes of its body.
struct WaveFormatChunk {
    static constexpr std::uint32_t fieldBytes = 16;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};
std::optional<WaveFormatChunk> readWaveFormatChunk(const ChunkHeader &chunk, ByteView body);

// An AIFF or AIFC "COMM" chunk: 18 bytes of fields, then, in AIFC, the
// 4-byte compression type (absent when the chunk stops before it).
struct AIFFCommonChunk {
    static constexpr std::uint32_t fieldBytes = 18;
    static constexpr std::uint32_t withCompressionType = 22;
    std::uint16_t channels = 0;
    std::uint16_t sampleSize = 0;
    // The sample rate as stored: a big-endian 80-bit extended value.
    std::array<std::uint8_t, 10> sampleRate{};
    std::optional<std::array<std::uint8_t, 4>> compressionType;
};
std::optional<AIFFCommonChunk> readAIFFCommonChunk(const ChunkHeader &chunk, ByteView body, bool aifc);

} // namespace corvane
