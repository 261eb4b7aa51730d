/*
 * Walks the chunks of a form and decodes their headers and format fields. The search hands the
 * iterator the 8 bytes at its current offset; the iterator decodes them and steps to the next
 * header. Declared sizes come from the data and are not checked when a header is read, so the body
 * and field readers cap them to the bytes at hand.
 */
#include "Corvane/storage/base/ChunkIterator.h"

#include "Corvane/storage/base/BigEndian.h"

#include <algorithm>

namespace corvane {

bool ChunkHeader::is(std::string_view fourCC) const {
    return hasFourCC(id, 0, fourCC);
}

bool hasFourCC(ByteView bytes, std::uint64_t offset, std::string_view fourCC) {
    // The length test on `fourCC` keeps the comparison within the four bytes that fits() has
    // checked. The cast matters where char is signed: a byte of 0x80 or more would otherwise never
    // match.
    return fourCC.size() == 4 && fits(bytes.size(), offset, 4) &&
           std::equal(fourCC.begin(), fourCC.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::optional<ChunkHeader> readChunkHeader(ByteView head, ChunkByteOrder order, std::int64_t offset) {
    if (head.size() < 8)
        return std::nullopt;
    ChunkHeader chunk;
    chunk.offset = offset;
    std::copy_n(head.begin(), 4, chunk.id.begin());
    chunk.size = order == ChunkByteOrder::little ? u32le(head, 4) : u32be(head, 4);
    return chunk;
}

std::optional<ChunkHeader> ChunkIterator::next(ByteView head) {
    auto chunk = readChunkHeader(head, order_, offset_);
    if (!chunk)
        return std::nullopt;
    std::int64_t following;
    // An odd size adds one pad byte: a chunk at 12 with size 5 is followed by one at 12 + 8 + 5 +
    // 1 = 26. The sum goes to a separate variable, so an overflow leaves the offset unmoved.
    if (__builtin_add_overflow(offset_, std::int64_t{8} + chunk->size + (chunk->size & 1), &following))
        return std::nullopt;
    offset_ = following;
    return chunk;
}

std::optional<ChunkHeader> findChunk(ByteView form, ChunkByteOrder order, std::string_view fourCC) {
    ChunkIterator chunks(order);
    // A header must fit the form, and every step moves on by 8 bytes or more.
    while (chunks.offset() >= 0 && fits(form.size(), static_cast<std::uint64_t>(chunks.offset()), 8)) {
        auto chunk = chunks.next(form.subspan(static_cast<std::size_t>(chunks.offset()), 8));
        if (!chunk)
            return std::nullopt;
        if (chunk->is(fourCC))
            return chunk;
    }
    return std::nullopt;
}

ByteView chunkBody(ByteView form, const ChunkHeader &chunk) {
    const std::int64_t at = chunk.bodyOffset();
    // A header that ends exactly at the end of the form has an empty body.
    if (at < 0 || static_cast<std::uint64_t>(at) >= form.size())
        return {};
    const std::uint64_t left = form.size() - static_cast<std::uint64_t>(at);
    // With a form of 40 bytes, a chunk at 12 declaring 100 bytes yields the 20 bytes from offset
    // 20 on.
    return form.subspan(static_cast<std::size_t>(at),
                        static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size)));
}

namespace {

// The bytes of `body` that belong to the chunk itself, when they hold its
// `fieldBytes` of fields; none when the chunk, or what was read of it, is
// shorter.
std::optional<ByteView> chunkFields(const ChunkHeader &chunk, ByteView body, std::uint32_t fieldBytes) {
    // A chunk declaring 8 bytes keeps 8 even if `body` holds 24, and so fails a request for 16.
    const ByteView own = body.first(std::min<std::size_t>(body.size(), chunk.size));
    if (own.size() < fieldBytes)
        return std::nullopt;
    return own;
}

} // namespace

std::optional<WaveFormatChunk> readWaveFormatChunk(const ChunkHeader &chunk, ByteView body) {
    const auto own = chunkFields(chunk, body, WaveFormatChunk::fieldBytes);
    if (!own)
        return std::nullopt;
    // The four bytes at offset 8 are passed over, so blockAlign is read at 12.
    return WaveFormatChunk{.formatTag = u16le(*own, 0),
                           .channels = u16le(*own, 2),
                           .sampleRate = u32le(*own, 4),
                           .blockAlign = u16le(*own, 12),
                           .bitsPerSample = u16le(*own, 14)};
}

std::optional<AIFFCommonChunk> readAIFFCommonChunk(const ChunkHeader &chunk, ByteView body, bool aifc) {
    const auto own = chunkFields(chunk, body, AIFFCommonChunk::fieldBytes);
    if (!own)
        return std::nullopt;
    AIFFCommonChunk c;
    c.channels = u16be(*own, 0);
    c.sampleSize = u16be(*own, 6);
    std::copy_n(own->begin() + 8, c.sampleRate.size(), c.sampleRate.begin());
    // For plain AIFF the type stays absent however long the chunk is. An AIFC chunk of 18 to 21
    // bytes still yields its other fields.
    if (aifc && own->size() >= AIFFCommonChunk::withCompressionType) {
        c.compressionType.emplace();
        std::copy_n(own->begin() + 18, 4, c.compressionType->begin());
    }
    return c;
}

} // namespace corvane
