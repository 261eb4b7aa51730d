/*
 * Checks the reading of DNx frame headers, the frame sizes that follow from them, the splitting of
 * a buffer into frames and the mapping of compression labels to compression IDs. The header helper
 * builds the bytes that the parsing and splitting tests then alter at single positions. Splitting
 * depends on the other two steps: a header gives the compression ID and dimensions, these give the
 * size, and the size says where the next header starts.
 */
#include "Corvane/mxf/DNXFrames.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using velloc::test::errorThrownBy;

namespace {

// A 640-byte header as an encoder writes it.
Bytes header(int cid, int width, int height, std::uint8_t bitByte = 0x20, std::uint8_t prefix3 = 0x80,
             std::uint8_t prefix4 = 0x01) {
    // Bytes not set here stay zero, among them byte 5, which marks interlacing, and byte 44, which
    // carries the 4:4:4 flag. Numbers are stored high byte first: width 1920 is 0x0780, so bytes
    // 26 and 27 become 0x07 and 0x80.
    Bytes h(640, 0);
    const std::uint8_t pre[5] = {0x00, 0x00, 0x02, prefix3, prefix4};
    std::copy(pre, pre + 5, h.begin());
    h[24] = static_cast<std::uint8_t>(height >> 8);
    h[25] = static_cast<std::uint8_t>(height);
    h[26] = static_cast<std::uint8_t>(width >> 8);
    h[27] = static_cast<std::uint8_t>(width);
    // The depth code sits in the top three bits: 0x20 >> 5 is 1 for 8 bits, 0x40 gives 2 for 10
    // bits and 0x60 gives 3 for 12 bits.
    h[33] = bitByte;
    h[40] = static_cast<std::uint8_t>(cid >> 24);
    h[41] = static_cast<std::uint8_t>(cid >> 16);
    h[42] = static_cast<std::uint8_t>(cid >> 8);
    h[43] = static_cast<std::uint8_t>(cid);
    return h;
}

// Empty when the call throws no such error, so it compares directly with an optional expectation.
template <class F> std::optional<DNXFrameError> errorOf(F f) {
    return errorThrownBy<DNXFrameError>(f);
}

} // namespace

// The prefix is the first six bytes read as one number, so bytes 00 00 02 80 01 00 are
// 0x000002800100. Parts that are valid in one prefix do not combine freely: 0x000021700300 passes,
// 0x000002700300 does not.
TEST(DNXFrames, Prefixes) {
    struct Case {
        std::uint64_t prefix;
        bool valid;
    };
    const Case cases[] = {
        {0x000002800100, true},  {0x000002800300, true},  {0x000021700300, true},  {0x000002810300, false},
        {0x000021740300, false}, {0x000002700300, false}, {0x000002800200, false}, {0x010002800300, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DNXFrames::isValidPrefix(c.prefix), c.valid) << std::hex << c.prefix;
}

TEST(DNXFrames, ParseHeader) {
    // The height stays at 540 in the result: for an interlaced frame the header's value is
    // reported as it stands and not doubled.
    Bytes interlaced = header(1241, 1920, 540, 0x40);
    interlaced[5] = 0x02;
    Bytes fourFourFour = header(1256, 1920, 1080, 0x40);
    fourFourFour[44] = 0x40;
    // DNxHR 444 carries the 4:4:4 flag too (0xc1 as ffmpeg writes it).
    Bytes dnxhr444 = header(1270, 256, 120, 0x58, 0x80, 0x03);
    dnxhr444[44] = 0xc1;
    struct Case {
        const char *name;
        Bytes bytes;
        std::optional<DNXFrameHeader> header;
        std::optional<DNXFrameError> error;
    };
    // Each row expects either a header or an error. The 639 zero bytes have a bad prefix too, yet
    // report their length, so the length is checked first. 0x58 >> 5 is 2, which makes the DNxHR
    // 444 row 10-bit; the low bits do not count.
    const Case cases[] = {
        {"8-bit 1080p", header(1235, 1920, 1080), DNXFrameHeader{1235, 1920, 1080, 8, false, 917504}, {}},
        {"10-bit interlaced", interlaced, DNXFrameHeader{1241, 1920, 540, 10, true, 917504}, {}},
        {"12-bit resolution-independent",
         header(1270, 3840, 2160, 0x60, 0x80, 0x03),
         DNXFrameHeader{1270, 3840, 2160, 12, false, 7286784},
         {}},
        {"CID without a size",
         header(1236, 1920, 1080),
         DNXFrameHeader{1236, 1920, 1080, 8, false, std::nullopt},
         {}},
        {"639 bytes", Bytes(639, 0), {}, DNXFrameError::headerTooShort(639)},
        {"bad prefix",
         header(1235, 1920, 1080, 0x20, 0x81, 0x03),
         {},
         DNXFrameError::unknownPrefix(0x000002810300)},
        {"bit depth code 5", header(1235, 1920, 1080, 0xA0), {}, DNXFrameError::unknownBitDepth(5)},
        {"bit depth code 0", header(1235, 1920, 1080, 0x10), {}, DNXFrameError::unknownBitDepth(0)},
        {"4:4:4 of another CID", fourFourFour, {}, DNXFrameError::unsupported444()},
        {"DNxHR 444", dnxhr444, DNXFrameHeader{1270, 256, 120, 10, false, 28672}, {}},
    };
    for (const auto &c : cases) {
        // Declared outside the lambda so that it stays empty when parsing throws, which the second
        // check relies on.
        std::optional<DNXFrameHeader> h;
        EXPECT_EQ(errorOf([&] { h = DNXFrames::parseHeader(c.bytes); }), c.error) << c.name;
        EXPECT_EQ(h, c.header) << c.name;
    }
}

TEST(DNXFrames, FrameSize) {
    struct Case {
        int cid;
        std::optional<std::int64_t> width, height, size;
    };
    constexpr std::int64_t big = INT64_MAX;
    // 1235 has a fixed size and ignores the dimensions, even absent ones; 1270 and its neighbours
    // need both. The huge values must give no size instead of a wrapped one: INT64_MAX - 10 leaves
    // no room to add 15 for rounding up to 16, and 2^40 by 2^40 is 2^80 pixels.
    const Case cases[] = {
        {1235, 1, 1, 917504},
        {1235, {}, {}, 917504},
        {1236, 1920, 1080, {}},
        {1274, 1920, 1080, 188416},
        {1270, 16, 16, 8192},
        {1271, {}, 1080, {}},
        {1272, 1920, {}, {}},
        {9999, 1920, 1080, {}},
        {1270, big, big, {}},
        {1270, big - 10, 16, {}},
        {1270, 1ll << 40, 1ll << 40, {}},
        {1270, -16, 16, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DNXFrames::frameSize(c.cid, c.width, c.height), c.size) << c.cid;
}

TEST(DNXFrames, FrameRanges) {
    Bytes two = header(1235, 1920, 1080);
    two.resize(917504, 0xEE);
    two.insert(two.end(), two.begin(), two.end());
    // These 100 zero bytes are too few for a 640-byte header, and are expected to yield neither a
    // range nor an error.
    two.resize(two.size() + 100, 0);
    auto ranges = DNXFrames::frameRanges(two);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].begin, 917504u);
    EXPECT_EQ(ranges[1].end, 2u * 917504);
    EXPECT_EQ(ranges[0].header.compressionID, 1235);
    // The second argument caps the number of ranges returned.
    EXPECT_TRUE(DNXFrames::frameRanges(two, 0).empty());
    EXPECT_EQ(DNXFrames::frameRanges(two, 1).size(), 1u);

    // A last frame cut by the end of the buffer gives a shorter range.
    Bytes cut(two.begin(), two.begin() + 917504 + 1000);
    // The 1000 bytes left of the second frame still hold its whole header, so it is recognised and
    // its range ends at 918504, the end of the buffer.
    ranges = DNXFrames::frameRanges(cut);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].end, 917504u + 1000);

    Bytes unsized = header(1236, 1920, 1080);
    unsized.resize(5000);
    // The 1236 header has a valid prefix but no known size. The error carries prefix 0, so it
    // comes from the zeros behind that header.
    EXPECT_EQ(errorOf([&] { DNXFrames::frameRanges(unsized); }), DNXFrameError::unknownPrefix(0));

    // One bad byte in the second frame makes the whole call throw; the range of the good first
    // frame is not handed back.
    Bytes badSecond = two;
    badSecond[917504 + 3] = 0x81;
    EXPECT_EQ(errorOf([&] { DNXFrames::frameRanges(badSecond); }),
              DNXFrameError::unknownPrefix(0x000002810100));
}

TEST(DNXFrames, CompressionLabels) {
    EXPECT_EQ(DNXFrames::compressionAUIDsByCID().size(), 22u);
    // Letter case is ignored. In the labels of this test the second group holds the ID as an
    // offset from 1234: 0x0A is 10, giving 1244, and 0x28 is 40, giving 1274.
    EXPECT_EQ(DNXFrames::cid("04010202-710A-0000-060E-2B340401010A"), 1244);
    EXPECT_EQ(DNXFrames::cid("04010202-7128-0000-060e-2b340401010d"), 1274);
    // The version byte is not compared: DNxHR labels as ffmpeg writes them,
    // and a DNxHD label with the later version.
    EXPECT_EQ(DNXFrames::cid("04010202-7124-0000-060e-2b340401010a"), 1270);
    EXPECT_EQ(DNXFrames::cid("04010202-7126-0000-060E-2B340401010A"), 1272);
    EXPECT_EQ(DNXFrames::cid("04010202-7101-0000-060e-2b340401010d"), 1235);
    // The byte before the version byte does count. The next rows refuse a text one digit short,
    // and braces or a URN prefix around a good label.
    EXPECT_EQ(DNXFrames::cid("04010202-7124-0000-060e-2b340401020d"), std::nullopt);
    EXPECT_EQ(DNXFrames::cid("04010202-7124-0000-060e-2b340401010"), std::nullopt);
    EXPECT_EQ(DNXFrames::cid("{04010202-7101-0000-060e-2b340401010a}"), std::nullopt);
    EXPECT_EQ(DNXFrames::cid("urn:uuid:04010202-7101-0000-060e-2b340401010a"), std::nullopt);
    // As the version byte is not compared, this also fails if two entries of the table differ in
    // nothing else.
    for (const auto &[id, text] : DNXFrames::compressionAUIDsByCID())
        EXPECT_EQ(DNXFrames::cid(text), id);
}
