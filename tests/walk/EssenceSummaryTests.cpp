// WAVE and AIFF heads kept in descriptor Summaries: fmt and COMM chunks, the
// 80-bit sample rate, broadcast-wave time references.
#include "Corvane/walk/EssenceSummary.h"
#include "support/EssenceBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace velloc::test;

namespace {

// Checks the readers of WAVE and AIFF heads against byte buffers put together chunk by chunk. The
// tests then spoil some buffers by cutting them, changing a byte of the form type or declaring a
// size that differs from the body. A head that cannot be read must give an empty optional, or 0
// for an 80-bit number, and must not be read past its end. The filler bytes are 0xAB rather than
// zero, so a field read from the wrong place shows up as a wrong value.
Bytes junk(std::size_t n) {
    return Bytes(n, 0xAB);
}

// The argument must hold at least four characters, because exactly four are read and the length is
// not checked.
FourCC fourCC(const char *s) {
    return FourCC{std::uint8_t(s[0]), std::uint8_t(s[1]), std::uint8_t(s[2]), std::uint8_t(s[3])};
}

} // namespace

TEST(RIFFFormat, ReadsFmtFields) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::optional<WaveFacts> expected;
    };
    // The format tag comes last here but first in fmtChunk(): fmtChunk(3, 1, 96000, 32) is
    // expected back as {1, 96000, 32, 3}.
    const WaveFacts stereo48{2, 48000, 24, 1};
    Bytes shortFmt = riffWave({{"JUNK", junk(10), {}}, {"fmt ", junk(15), 16}}, false);
    Bytes fourteen = riffWave({Chunk{"fmt ", fmtChunk(1, 2, 48000, 24).body, 14}}, false);
    Bytes thirtyFive = riffWave({fmtChunk(1, 2, 48000, 24)});
    // A complete head takes 12 bytes of RIFF header, 8 of chunk header and 16 of fmt body, 36 in
    // all, so 35 cuts the last byte of the sample size.
    thirtyFive.resize(35);
    Bytes wrongMagic = riffWave({fmtChunk(1, 2, 48000, 24)});
    // Byte 8 is the W of WAVE, after the RIFF mark and the four-byte size.
    wrongMagic[8] = 'X';
    // A body of 3 bytes takes up 4 in the file, and a reader that skips only 3 would miss the next
    // header. The JUNK chunk that declares 5000 bytes hides the good fmt chunk behind it. The
    // first fmt chunk settles the result: after one that declares 0 bytes, the valid one further
    // on is not used.
    const std::vector<Case> cases = {
        {"plain", riffWave({fmtChunk(1, 2, 48000, 24)}), stereo48},
        {"float", riffWave({fmtChunk(3, 1, 96000, 32)}), WaveFacts{1, 96000, 32, 3}},
        {"after junk chunk", riffWave({{"JUNK", junk(28), {}}, fmtChunk(1, 2, 48000, 24)}), stereo48},
        {"odd chunks are padded",
         riffWave({{"odd1", junk(3), {}}, {"odd2", junk(5), {}}, fmtChunk(1, 2, 48000, 24)}), stereo48},
        {"35 bytes", thirtyFive, std::nullopt},
        {"not WAVE", wrongMagic, std::nullopt},
        {"chunk runs past end", riffWave({{"JUNK", junk(20), 5000}, fmtChunk(1, 2, 48000, 24)}),
         std::nullopt},
        {"fmt body of 15 bytes", shortFmt, std::nullopt},
        // A field past the declared size is the next chunk's: a chunk of 14
        // bytes holds no sample size, and one of 0 none of its fields (read
        // anyway, the JUNK header after it gave 19,278 channels at 24 Hz).
        {"fmt declaring 14 bytes with 16 present", fourteen, std::nullopt},
        {"fmt declaring 0 bytes before a JUNK chunk",
         riffWave({{"fmt ", {}, {}}, {"JUNK", junk(40), {}}, fmtChunk(1, 2, 48000, 24)}), std::nullopt},
        {"no fmt chunk", riffWave({{"JUNK", junk(40), {}}}), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseRIFFFormat(c.bytes), c.expected);
    }
}

TEST(AIFFCommon, ReadsCommFields) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::optional<AIFFFacts> expected;
    };
    // The chunk still declares 24 bytes, so the declared size alone cannot show that the type is
    // there. The fields before the type are intact and must still be returned, without a type.
    Bytes cutType = formAiff(true, {Chunk{"COMM", commChunk(2, 24, 48000, "fl64").body, 24}});
    cutType.resize(cutType.size() - 4); // the buffer ends inside the compression type
    Bytes wrongMagic = formAiff(false, {commChunk(2, 16, 44100)});
    // Byte 11 is the last letter of the form type, the one that tells AIFF from AIFC.
    wrongMagic[11] = 'X';
    // The form type decides whether a compression type is read: "fl32" in an AIFF file is ignored,
    // while in AIFC it is returned. An AIFC chunk of 18 bytes has no room for a type and is still
    // valid. As with fmt, a first COMM chunk that declares 0 bytes is not made good by a later
    // one.
    const std::vector<Case> cases = {
        {"AIFF", formAiff(false, {commChunk(2, 16, 44100)}), AIFFFacts{2, 44100, 16, std::nullopt}},
        {"AIFF ignores a type", formAiff(false, {commChunk(1, 16, 44100, "fl32")}),
         AIFFFacts{1, 44100, 16, std::nullopt}},
        {"AIFC with type", formAiff(true, {{"FVER", junk(4), {}}, commChunk(2, 32, 48000, "fl32")}),
         AIFFFacts{2, 48000, 32, fourCC("fl32")}},
        {"AIFC with COMM of 18", formAiff(true, {commChunk(2, 24, 48000)}),
         AIFFFacts{2, 48000, 24, std::nullopt}},
        {"AIFC buffer ends before type", cutType, AIFFFacts{2, 48000, 24, std::nullopt}},
        {"fractional rate truncates", formAiff(false, {commChunk(1, 16, 48000.5)}),
         AIFFFacts{1, 48000, 16, std::nullopt}},
        {"not AIF?", wrongMagic, std::nullopt},
        {"COMM body too short", formAiff(false, {{"JUNK", junk(10), {}}, {"COMM", junk(16), {}}}),
         std::nullopt},
        {"AIFC COMM declaring 0 bytes before a JUNK chunk",
         formAiff(true, {{"COMM", {}, {}}, {"JUNK", junk(40), {}}, commChunk(2, 24, 48000, "fl32")}),
         std::nullopt},
        {"no COMM", formAiff(false, {{"JUNK", junk(40), {}}}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAIFFCommon(c.bytes), c.expected);
    }
}

TEST(Extended80, TruncatesTowardZero) {
    struct Case {
        Bytes bytes;
        std::int64_t expected;
    };
    // The first two bytes hold the sign and an exponent biased by 16383, the other eight the
    // mantissa. 0x400E is 16398, so the exponent is 15 and the top 16 mantissa bits, 0xAC44, are
    // the whole part: 44100. Truncation shows with -2.9, which gives -2 where rounding down would
    // give -3.
    const std::vector<Case> cases = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0}, // 0.5
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0}, // infinity
        {{0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 0}, // NaN
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0}, 0}, // 9 bytes
        {extended80(-2.9), -2},
        {extended80(48000.5), 48000},
        {extended80(4294967296.0), 4294967296},
    };
    for (const Case &c : cases)
        EXPECT_EQ(extended80ToInt(c.bytes, 0), c.expected) << ::testing::PrintToString(c.bytes);
    // Offsets near the end of the buffer give 0 instead of reading past it.
    Bytes b = extended80(44100);
    // From offset 1 only nine of the ten bytes are left.
    EXPECT_EQ(extended80ToInt(b, 1), 0);
    // Adding 10 to this offset wraps round to 9, which would pass a bounds check made on the sum.
    EXPECT_EQ(extended80ToInt(b, UINT64_MAX), 0);
    // Magnitudes of 2^63 and above wrap without failing.
    Bytes huge = {0x40, 0x3E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    (void)extended80ToInt(huge, 0);
    huge[0] = 0xC0;
    // 16508 less the bias is 125, which is 62 more than the 63 at which the mantissa is already a
    // whole number, so it would have to move left by 62 bits. Only the return is checked, not the
    // value.
    huge[1] = 0x7C; // exponent 16508, sign set: the left-shift range
    (void)extended80ToInt(huge, 0);
}

TEST(Bext, TimeReferenceFromTheBextChunk) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::optional<std::int64_t> expected;
    };
    // The value needs more than 32 bits, so a reader that takes only the low half of the field
    // fails.
    const Chunk bext = bextChunk(0x0000000112345678ull);
    // Another chunk's data holding the four bytes "bext" followed by what
    // would read as a time reference if taken for a chunk header.
    Bytes decoy(400, 0x11);
    // Taken for a header at offset 2, its time reference would end at 2 + 8 + 346 = 356, inside
    // the 400 bytes, so a plain search for the four letters would return a false value.
    std::copy_n("bext", 4, decoy.begin() + 2);
    Bytes notWave = riffWave({fmtChunk(1, 2, 48000, 24), bext});
    notWave[8] = 'X';
    Bytes cut = riffWave({fmtChunk(1, 2, 48000, 24), bext});
    // The terms are the RIFF header, the whole fmt chunk, the bext header and 345 bytes of body.
    // The time reference fills body bytes 338 to 345, so its last byte is missing.
    cut.resize(12 + 24 + 8 + 345);
    Bytes fieldInBuffer = cut;
    // Growing the cut copy appends a zero, which equals the lost byte: the field is little-endian
    // and the top byte of 0x112345678 is zero.
    fieldInBuffer.resize(12 + 24 + 8 + 346);
    Chunk shortBext = bext;
    shortBext.declaredSize = 345; // the field lies past the declared end
    const std::vector<Case> cases = {
        {"after fmt", riffWave({fmtChunk(1, 2, 48000, 24), bext}), 0x112345678},
        {"first chunk", riffWave({bext}), 0x112345678},
        {"after data holding the bytes bext",
         riffWave({{"JUNK", decoy, {}}, fmtChunk(1, 2, 48000, 24), bext}), 0x112345678},
        {"only inside another chunk's data", riffWave({fmtChunk(1, 2, 48000, 24), {"LIST", decoy, {}}}),
         std::nullopt},
        {"declared too short", riffWave({shortBext, fmtChunk(1, 2, 48000, 24)}), std::nullopt},
        {"cut before the field ends", cut, std::nullopt},
        {"cut just after the field", fieldInBuffer, 0x112345678},
        {"not WAVE", notWave, std::nullopt},
        {"bare bytes", Bytes{'b', 'e', 'x', 't'}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bextTimeReference(c.bytes), c.expected);
    }
}

// Presence asks less than the time reference does: a chunk that declares 8 bytes counts here,
// though it is too short to hold the field. The letters must still stand where a chunk header is
// due, in a WAVE head.
TEST(Bext, PresenceIsABextChunkOfAWaveHead) {
    Bytes inText{'x', 'b', 'e', 'x', 't', 'y'};
    Bytes notWave = riffWave({fmtChunk(1, 2, 48000, 24), bextChunk(1)});
    notWave[8] = 'X';
    Chunk shortBext = bextChunk(1);
    shortBext.declaredSize = 8; // a broadcast-wave chunk all the same, without its time reference
    const std::vector<std::pair<const char *, Bytes>> present = {
        {"after fmt", riffWave({fmtChunk(1, 2, 48000, 24), bextChunk(1)})},
        {"after a LIST holding the bytes", riffWave({{"LIST", inText, {}}, bextChunk(1)})},
        {"declared short", riffWave({shortBext})},
    };
    const std::vector<std::pair<const char *, Bytes>> absent = {
        {"only inside a LIST's text", riffWave({fmtChunk(1, 2, 48000, 24), {"LIST", inText, {}}})},
        {"bare bytes", Bytes{'b', 'e', 'x', 't'}},
        {"not WAVE", notWave},
        {"empty", Bytes{}},
        {"three bytes", Bytes{'b', 'e', 'x'}},
    };
    for (const auto &[name, bytes] : present)
        EXPECT_TRUE(containsBext(bytes)) << name;
    for (const auto &[name, bytes] : absent)
        EXPECT_FALSE(containsBext(bytes)) << name;
}

TEST(FloatFormats, TagsAndCompressionTypes) {
    EXPECT_TRUE(isFloatWaveFormatTag(3));
    EXPECT_FALSE(isFloatWaveFormatTag(1));
    EXPECT_FALSE(isFloatWaveFormatTag(0xFFFE)); // extensible: the sub-format is not read
    for (const char *t : {"fl32", "FL32", "fl64", "FL64"})
        EXPECT_TRUE(isFloatAIFCCompressionType(fourCC(t))) << t;
    // "Fl32" shows that the two spellings are matched as they stand, not by ignoring case.
    for (const char *t : {"Fl32", "NONE", "sowt", "in24"})
        EXPECT_FALSE(isFloatAIFCCompressionType(fourCC(t))) << t;
}
