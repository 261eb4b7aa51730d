// AUID and MobID: storage order, text forms and parsing; the error texts.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/types/AAFValue.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using velloc::test::requireError;

namespace {

// The first three groups are stored little-endian and the last eight bytes in text order. So 44 33
// 22 11 reads as 11223344, 66 55 as 5566 and 88 77 as 7788, while 99 aa onward stays as it is.
const std::uint8_t kStored[16] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                                  0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
const char *kText = "11223344-5566-7788-99aa-bbccddeeff00";

} // namespace

// Goes from bytes to text and back to bytes, so a swap made on reading but not undone on writing
// would show.
TEST(AUID, StoredBytesGiveGuidText) {
    AUID a = AUID::fromData(ByteView(kStored, 16));
    EXPECT_EQ(a.description(), kText);
    auto back = a.bytesLE();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), kStored));
}

// Case, braces, prefixes and hyphens do not change the value. The last spelling puts its hyphens
// in odd places, which shows that they are dropped wherever they stand and that group lengths are
// not checked. The description returns to the lower-case hyphenated form.
TEST(AUID, ParsesEveryAcceptedSpelling) {
    AUID expected = AUID::fromData(ByteView(kStored, 16));
    for (const char *form :
         {"11223344-5566-7788-99aa-bbccddeeff00", "11223344-5566-7788-99AA-BBCCDDEEFF00",
          "{11223344-5566-7788-99aa-bbccddeeff00}", "urn:uuid:11223344-5566-7788-99aa-bbccddeeff00",
          "urn:11223344-5566-7788-99aa-bbccddeeff00", "uuid:11223344-5566-7788-99aa-bbccddeeff00",
          "112233445566778899aabbccddeeff00", "1-12233445566778899aabbccddeeff0-0"}) {
        SCOPED_TRACE(form);
        AUID a = AUID::fromString(form);
        EXPECT_EQ(a, expected);
        EXPECT_EQ(a.description(), kText);
    }
}

// The error carries the text as it stood after cleaning, not as it was passed in. Hyphens are gone
// and a recognised prefix is removed, but upper-case prefixes are not recognised. In the second
// row "uuid:" is taken off and "urn:" stays, because the prefixes are accepted only in the order
// urn, uuid. The other rows have 31 digits, 33 digits and one letter that is not hex.
TEST(AUID, RejectsMalformedText) {
    struct Case {
        const char *text;
        const char *carried;
    } cases[] = {
        {"URN:UUID:11223344-5566-7788-99aa-bbccddeeff00", "URN:UUID:112233445566778899aabbccddeeff00"},
        {"uuid:urn:11223344-5566-7788-99aa-bbccddeeff00", "urn:112233445566778899aabbccddeeff00"},
        {"112233445566778899aabbccddeeff0", "112233445566778899aabbccddeeff0"},
        {"112233445566778899aabbccddeeff000", "112233445566778899aabbccddeeff000"},
        {"112233445566778899aabbccddeeffg0", "112233445566778899aabbccddeeffg0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto e = requireError<AAFPropertyError>([&] { AUID::fromString(c.text); });
        EXPECT_EQ(e.kind(), AAFPropertyError::Kind::invalidHex);
        EXPECT_EQ(e.text(), c.carried);
        EXPECT_EQ(e.description(), std::string("invalid AUID hex: ") + c.carried);
    }
}

// The value is read from the middle of a larger buffer, so the view's own start must be used. One
// byte too few and one too many are both refused.
TEST(AUID, FromDataChecksLengthAndReadsSlices) {
    std::uint8_t big[20] = {};
    std::copy(kStored, kStored + 16, big + 2);
    EXPECT_EQ(AUID::fromData(ByteView(big + 2, 16)).description(), kText);
    for (std::size_t n : {15u, 17u}) {
        auto e = requireError<AAFPropertyError>([&] { AUID::fromData(ByteView(big, n)); });
        EXPECT_EQ(e.kind(), AAFPropertyError::Kind::badLength);
        EXPECT_EQ(e.description(), "AUID: expected 16 bytes, got " + std::to_string(n));
    }
}

// The first 16 bytes are written as stored. The last 16 hold an identifier whose first eight bytes
// are little-endian groups: 44 33 22 11 66 55 88 77 prints as 11223344.55667788.
TEST(MobID, UrnInBothGroupOrders) {
    std::uint8_t b[32] = {0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0f,
                          0x20, 0x13, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55,
                          0x88, 0x77, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01};
    MobID normal = MobID::fromBytes(ByteView(b, 32));
    EXPECT_EQ(normal.urn(),
              "urn:smpte:umid:060a2b34.01010105.01010f20.13000000.11223344.55667788.99aabbcc.ddeeff01");
    // The hex form is the URN's digits in the same order.
    const auto digitsOf = [](std::string urn) {
        urn.erase(0, std::string_view("urn:smpte:umid:").size());
        std::erase(urn, '.');
        return urn;
    };
    EXPECT_EQ(normal.urnHex(), digitsOf(normal.urn()));
    // Two conditions together swap the halves of the identifier: byte 11 is zero and bytes 24 to
    // 31 hold exactly this label. The label is then printed before 11223344.55667788 instead of
    // after it.
    b[11] = 0x00;
    const std::uint8_t tail[8] = {0x06, 0x0e, 0x2b, 0x34, 0x7f, 0x7f, 0x2a, 0x80};
    std::copy(tail, tail + 8, b + 24);
    MobID swapped = MobID::fromBytes(ByteView(b, 32));
    EXPECT_EQ(swapped.urn(),
              "urn:smpte:umid:060a2b34.01010105.01010f00.13000000.060e2b34.7f7f2a80.11223344.55667788");
    EXPECT_EQ(swapped.description(), swapped.urn());
    EXPECT_EQ(swapped.urnHex(), digitsOf(swapped.urn()));
    // One differing label byte, or a non-zero byte 11, keeps the normal order.
    b[29] = 0x7e;
    // Offset 51 is the fifth group: 15 characters of prefix, then four groups of eight digits with
    // a dot each, 15 + 36. It reads 11223344 in normal order and 060e2b34 when swapped.
    EXPECT_EQ(MobID::fromBytes(ByteView(b, 32)).urn().substr(51, 8), "11223344");
    // The label is made whole again first, so that byte 11 alone decides the next check.
    b[29] = 0x7f;
    b[11] = 0x01;
    EXPECT_EQ(MobID::fromBytes(ByteView(b, 32)).urn().substr(51, 8), "11223344");
    auto e = requireError<AAFPropertyError>([&] { MobID::fromBytes(ByteView(b, 31)); });
    EXPECT_EQ(e.description(), "MobID: expected 32 bytes, got 31");
}

// Pins the exact wording, number style included: the property errors print unpadded lower-case
// hex, so 5 gives 0x5, the magic is listed in decimal, and the byte order is in upper-case hex.
TEST(Errors, DescriptionTexts) {
    EXPECT_EQ(AAFPropertyError::badPropertyHeader(0x4d).description(),
              "property stream has unexpected byte_order=0x4d; only little-endian (0x4c) is supported");
    EXPECT_EQ(AAFPropertyError::badPropertyHeader(0x05).description(),
              "property stream has unexpected byte_order=0x5; only little-endian (0x4c) is supported");
    EXPECT_EQ(AAFPropertyError::truncatedStream(10, 4).description(),
              "property stream truncated: needed 10 bytes, have 4");
    EXPECT_EQ(AAFPropertyError::unknownFormat(0x1ab).description(),
              "unknown property storage format byte 0x1ab");
    EXPECT_EQ(AAFPropertyError::unsupportedStreamPath("/x").description(),
              "stream not found or not readable: /x");
    EXPECT_EQ(CFBError::invalidMagic({208, 207, 17}).description(), "Invalid CFB magic: [208, 207, 17]");
    EXPECT_EQ(CFBError::unsupportedByteOrder(0xfeff).description(), "Unsupported byte order: 0xFEFF");
    EXPECT_EQ(CFBError::cyclicChain("FAT", 7).description(), "Cyclic FAT chain starting at 7");
    EXPECT_EQ(CFBError::notAStream("/a").description(), "Not a stream: /a");
}

TEST(AAFValue, FormatsAndEquality) {
    EXPECT_EQ(propertyFormatFromRaw(0x82), AAFPropertyFormat::data);
    EXPECT_EQ(propertyFormatFromRaw(0x42), AAFPropertyFormat::dataStream);
    EXPECT_FALSE(propertyFormatFromRaw(0x00));
    // The low byte of 0x0182 is the valid 0x82, so this fails if the raw value is cut to a byte
    // before the lookup.
    EXPECT_FALSE(propertyFormatFromRaw(0x0182));
    // Equality compares what is stored, not what it means: 1/2 differs from 2/4, an enum value
    // with a name differs from one without, and sets with the same members in another order
    // differ.
    EXPECT_NE(AAFValue(aafv::Rational{1, 2}), AAFValue(aafv::Rational{2, 4}));
    EXPECT_NE(AAFValue(aafv::EnumValue{"T", std::nullopt, 1}), AAFValue(aafv::EnumValue{"T", "one", 1}));
    AAFRef a{1, std::uint32_t{1}}, b{2, std::uint32_t{2}};
    EXPECT_NE(AAFValue(aafv::StrongRefSet{"s", {a, b}}), AAFValue(aafv::StrongRefSet{"s", {b, a}}));
    EXPECT_NE(AAFValue(aafv::StrongRefSet{"s", {a}}), AAFValue(aafv::StrongRefSet{"t", {a}}));
    WeakRefKey k1{1, 2, AUID{}, std::nullopt}, k2{1, 2, AUID{}, std::string("/x")};
    EXPECT_NE(k1, k2);
    EXPECT_EQ(hexLowercase(Bytes{0x00, 0x0a, 0xff}), "000aff");
    EXPECT_EQ(hexLowercase(Bytes{}), "");
}
