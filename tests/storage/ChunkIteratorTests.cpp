// The chunk walk of RIFF and IFF forms on hand-built bytes: byte order, the
// pad byte of odd chunks, and where a walk must stop.
#include "Corvane/storage/base/ChunkIterator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// A form: "RIFF" or "FORM", a size of 0 (unread by the walk), the form type,
// then the chunks, each an id, a size in the form's byte order, the body and
// a pad byte after an odd body.
Bytes form(ChunkByteOrder order, const std::vector<std::pair<std::string, Bytes>> &chunks) {
    Bytes out;
    const std::string head = order == ChunkByteOrder::little ? "RIFF\0\0\0\0WAVE" : "FORM\0\0\0\0AIFF";
    out.insert(out.end(), head.begin(), head.begin() + 12);
    for (const auto &[id, body] : chunks) {
        out.insert(out.end(), id.begin(), id.end());
        const auto n = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(order == ChunkByteOrder::little ? n >> (8 * i)
                                                                                    : n >> (8 * (3 - i))));
        out.insert(out.end(), body.begin(), body.end());
        if (n & 1)
            out.push_back(0);
    }
    return out;
}

} // namespace

TEST(ChunkIterator, WalksBothByteOrdersOverPaddedChunks) {
    for (ChunkByteOrder order : {ChunkByteOrder::little, ChunkByteOrder::big}) {
        SCOPED_TRACE(order == ChunkByteOrder::little ? "RIFF" : "IFF");
        const Bytes bytes = form(order, {{"odd1", Bytes(3, 1)}, {"JUNK", Bytes(300, 2)}, {"last", {}}});
        ChunkIterator chunks(order);
        std::vector<std::pair<std::string, std::int64_t>> seen;
        while (fits(bytes.size(), static_cast<std::uint64_t>(chunks.offset()), 8)) {
            auto chunk = chunks.next(ByteView(bytes).subspan(static_cast<std::size_t>(chunks.offset())));
            ASSERT_TRUE(chunk);
            seen.emplace_back(std::string(chunk->id.begin(), chunk->id.end()), chunk->offset);
            EXPECT_EQ(chunk->bodyOffset(), chunk->offset + 8);
        }
        using Seen = std::vector<std::pair<std::string, std::int64_t>>;
        EXPECT_EQ(seen, (Seen{{"odd1", 12}, {"JUNK", 24}, {"last", 332}}));
        EXPECT_EQ(chunks.offset(), 340);
        EXPECT_EQ(chunks.offset(), static_cast<std::int64_t>(bytes.size()));

        auto junk = findChunk(bytes, order, "JUNK");
        ASSERT_TRUE(junk);
        EXPECT_EQ(junk->offset, 24);
        EXPECT_EQ(junk->size, 300u);
        EXPECT_FALSE(findChunk(bytes, order, "data"));
        // A header cut by the end of the form is not found.
        EXPECT_FALSE(findChunk(ByteView(bytes).first(339), order, "last"));
    }
}

TEST(ChunkIterator, StopsWithoutMovingOnAShortHeadOrAnOffsetThatWouldOverflow) {
    const Bytes head{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
    ChunkIterator shortHead(ChunkByteOrder::little, 12);
    EXPECT_FALSE(shortHead.next(ByteView(head).first(7)));
    EXPECT_EQ(shortHead.offset(), 12);

    // A size of 2^32 - 1 is odd: the step is 8 + size + 1.
    ChunkIterator big(ChunkByteOrder::little, 12);
    auto chunk = big.next(head);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->size, 0xFFFFFFFFu);
    EXPECT_EQ(big.offset(), 12 + 8 + std::int64_t{0xFFFFFFFF} + 1);

    const std::int64_t nearEnd = std::numeric_limits<std::int64_t>::max() - 100;
    ChunkIterator overflowing(ChunkByteOrder::big, nearEnd);
    EXPECT_FALSE(overflowing.next(head));
    EXPECT_EQ(overflowing.offset(), nearEnd);

    // A form that is no more than its own header holds no chunk.
    EXPECT_FALSE(findChunk(ByteView(head).first(8), ChunkByteOrder::little, "data"));
    EXPECT_FALSE(findChunk(ByteView{}, ChunkByteOrder::big, "COMM"));
}

TEST(ChunkIterator, FourCCs) {
    const Bytes bytes{'R', 'I', 'F', 'F', 'W', 'A', 'V'};
    EXPECT_TRUE(hasFourCC(bytes, 0, "RIFF"));
    EXPECT_FALSE(hasFourCC(bytes, 0, "FORM"));
    EXPECT_FALSE(hasFourCC(bytes, 4, "WAVE")) << "cut by the end of the buffer";
    EXPECT_FALSE(hasFourCC(bytes, 0, "RIF")) << "not four characters";
    EXPECT_FALSE(hasFourCC(bytes, std::numeric_limits<std::uint64_t>::max(), "RIFF"));
}
