// The built-in typedef decoders, reached through the registry by typedef code.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "Corvane/storage/types/RecordDecoder.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "Corvane/storage/types/Typedefs.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using velloc::test::captureError;

namespace {

// Filled once inside the lambda and then const, so the tests can share it and no decoder table is
// rebuilt for each case.
const TypedefRegistry &registry() {
    static const TypedefRegistry r = [] {
        TypedefRegistry t;
        buildTypedefRegistry(t);
        return t;
    }();
    return r;
}

// Goes the way a stored value takes: code to identifier, identifier to entry, entry to decoder. An
// unknown code throws a runtime_error, so a mistyped code in a table shows up as such instead of
// as a null pointer.
AAFValue decode(std::uint32_t code, const Bytes &bytes) {
    const auto *e = registry().find(typedefAUID(code));
    if (!e)
        throw std::runtime_error("no typedef");
    return e->decode(bytes);
}

// Gives an empty text when the decoder accepts the bytes, which can't match any of the messages
// expected below.
std::string failure(std::uint32_t code, const Bytes &bytes) {
    auto e = captureError<AAFPropertyError>([&] { decode(code, bytes); });
    return e ? e->description() : "";
}

// A missing label stands for a number the enumeration doesn't list. The raw number is kept either
// way.
AAFValue enumValue(const char *type, std::optional<std::string> label, std::int64_t raw) {
    return aafv::EnumValue{type, std::move(label), raw};
}

// The identifier in the byte order in which it is stored, copied into the vector type the decoders
// are fed with.
Bytes stored(const AUID &a) {
    auto b = a.bytesLE();
    return Bytes(b.begin(), b.end());
}

AAFValue record(const char *name, std::vector<AAFRecordField> fields) {
    return aafv::Record{name, std::move(fields)};
}

// Sets the date part only, and the time fields stay as they are after construction.
AAFDateComponents date(int y, int m, int d) {
    AAFDateComponents c;
    c.year = y;
    c.month = m;
    c.day = d;
    return c;
}

} // namespace

TEST(TypedefDecoders, Values) {
    const AUID usageTopLevel = auidConstant("0d010102-0101-0700-060e-2b3404010101");
    // Differs from the one above only in the third group (7700 for 0700), so it is well formed but
    // not in the list of usages.
    const AUID unknown = auidConstant("0d010102-0101-7700-060e-2b3404010101");
    // Decoded as -1 by a signed type and as the largest value by the unsigned one.
    const Bytes ff8(8, 0xFF);
    struct Case {
        const char *name;
        std::uint32_t code;
        Bytes bytes;
        AAFValue expected;
    };
    // One-byte signed values come out as 16-bit ones. The bytes 01 00 00 80 are 0x80000001, which
    // is 2147483649 unsigned and, less 2^32, -2147483647 signed. Labels need not be contiguous:
    // EdgeType has one for 8 but none for 5. The RGBAComponentKind numbers are ASCII codes, 0x52
    // for R being 82 and 0x30 for the digit 0 being 48.
    const Case cases[] = {
        {"aafInt8 FF", 0x01010500, {0xFF}, std::int16_t{-1}},
        {"aafInt8 7F", 0x01010500, {0x7F}, std::int16_t{127}},
        {"aafUInt32", 0x01010300, {1, 0, 0, 0x80}, std::uint32_t{2147483649u}},
        {"aafInt32", 0x01010700, {1, 0, 0, 0x80}, std::int32_t{-2147483647}},
        {"aafPositionType", 0x01012001, ff8, std::int64_t{-1}},
        {"aafUInt64", 0x01010400, ff8, std::uint64_t{0xFFFFFFFFFFFFFFFFull}},
        {"aafCharacter", 0x01100100, {0x41, 0}, std::uint16_t{65}},
        {"aafChar", 0x01100300, {0x41}, std::uint8_t{65}},
        {"aafString", 0x01100200, {0x41, 0, 0x42, 0, 0, 0}, aafv::UTF16String{"AB"}},
        {"aafString empty", 0x01100200, {}, aafv::UTF16String{""}},
        {"aafString cut at NUL", 0x01100200, {0x41, 0, 0, 0, 0x42, 0}, aafv::UTF16String{"A"}},
        {"AUID", 0x01030100, stored(usageTopLevel), usageTopLevel},
        {"aafUUID", 0x01030300, stored(usageTopLevel), usageTopLevel},
        {"Boolean", 0x01040100, {2}, true},
        {"FadeType", 0x02010107, {1}, enumValue("FadeType", "FadeLinearAmp", 1)},
        {"FadeType unknown", 0x02010107, {3}, enumValue("FadeType", std::nullopt, 3)},
        {"ColorSiting FF", 0x02010105, {0xFF}, enumValue("ColorSitingType", "UnknownSiting", 255)},
        {"EdgeType 08", 0x0201010c, {8}, enumValue("EdgeType", "EtHeaderSize", 8)},
        {"EdgeType 05", 0x0201010c, {5}, enumValue("EdgeType", std::nullopt, 5)},
        {"RGBAComponentKind R", 0x0201010e, {0x52}, enumValue("RGBAComponentKind", "CompRed", 82)},
        {"RGBAComponentKind 0", 0x0201010e, {0x30}, enumValue("RGBAComponentKind", "CompNone", 48)},
        {"UsageType", 0x02020104, stored(usageTopLevel),
         aafv::ExtEnum{"UsageType", "Usage_TopLevel", usageTopLevel}},
        {"UsageType unknown", 0x02020104, stored(unknown), aafv::ExtEnum{"UsageType", std::nullopt, unknown}},
        {"SMPTE_DCDM ends in 08", 0x02020102, stored(auidConstant("04010101-0107-0000-060e-2b3404010101")),
         aafv::ExtEnum{"TransferCharacteristicType", std::nullopt,
                       auidConstant("04010101-0107-0000-060e-2b3404010101")}},
    };
    // The case name is printed on failure, since several cases share a code.
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.code, c.bytes), c.expected) << c.name;
}

TEST(TypedefDecoders, LengthFailures) {
    // Types that share a decoder report its name, so a code can fail as Int64. Lengths are exact:
    // ProductVersion takes 4 * 2 + 1 = 9 bytes and refuses 8 as well as 10. The -1 for
    // aafAUIDArray means that no single length is right, as 20 isn't a multiple of 16. For
    // aafIndirect and aafOpaque, 17 is the least: one mark byte and a 16-byte identifier.
    const std::pair<std::uint32_t, std::pair<Bytes, const char *>> cases[] = {
        {0x01010500, {{1, 2}, "Int8: expected 1 bytes, got 2"}},
        {0x01010300, {{1, 2, 3}, "UInt32: expected 4 bytes, got 3"}},
        {0x01012002, {Bytes(7, 0), "Int64: expected 8 bytes, got 7"}},
        {0x01010400, {Bytes(9, 0), "UInt64: expected 8 bytes, got 9"}},
        {0x01030100, {Bytes(15, 0), "AUID: expected 16 bytes, got 15"}},
        {0x02010107, {{1, 2}, "Enum(FadeType): expected 1 bytes, got 2"}},
        {0x02020104, {Bytes(15, 0), "ExtEnum(UsageType): expected 16 bytes, got 15"}},
        {0x03010400, {{1, 2, 3}, "Record(RGBAComponent): expected 2 bytes, got 3"}},
        {0x03010200, {Bytes(8, 0), "Record(ProductVersion): expected 9 bytes, got 8"}},
        {0x03010200, {Bytes(10, 0), "Record(ProductVersion): expected 9 bytes, got 10"}},
        {0x04020100, {Bytes(15, 0), "aafRGBALayout: expected 16 bytes, got 15"}},
        {0x03010500, {Bytes(5, 0), "DateStruct: expected 4 bytes, got 5"}},
        {0x03010600, {Bytes(3, 0), "TimeStruct: expected 4 bytes, got 3"}},
        {0x03010700, {Bytes(7, 0), "TimeStamp: expected 8 bytes, got 7"}},
        {0x04010600, {Bytes(20, 0), "aafAUIDArray: expected -1 bytes, got 20"}},
        {0x04100300, {Bytes(16, 0x4C), "aafIndirect: expected 17 bytes, got 16"}},
        {0x04100400, {Bytes(3, 0x4C), "aafOpaque: expected 17 bytes, got 3"}},
    };
    for (const auto &[code, c] : cases)
        EXPECT_EQ(failure(code, c.first), c.second) << c.second;
}

TEST(TypedefDecoders, Records) {
    // Four 16-bit numbers, low byte first, then one byte for the release type, which is decoded as
    // an enumeration with its label.
    EXPECT_EQ(decode(0x03010200, {3, 0, 2, 0, 1, 0, 0, 0, 4}),
              record("ProductVersion", {{"major", std::uint16_t{3}},
                                        {"minor", std::uint16_t{2}},
                                        {"tertiary", std::uint16_t{1}},
                                        {"patchLevel", std::uint16_t{0}},
                                        {"type", enumValue("ProductReleaseType", "VersionBeta", 4)}}));
    EXPECT_EQ(decode(0x03010400, {0x52, 8}),
              record("RGBAComponent",
                     {{"Code", enumValue("RGBAComponentKind", "CompRed", 82)}, {"Size", std::uint8_t{8}}}));
    // Eight pairs of code and size. Only the first pair is set, so the other seven test what zeros
    // give.
    Bytes layout(16, 0);
    layout[0] = 0x52;
    layout[1] = 8;
    // Kept in a variable because the pointer taken on the next line points into it.
    auto v = decode(0x04020100, layout);
    const auto *r = v.get<aafv::Record>();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->fields.size(), 8u);
    // The elements of the fixed array become fields named by their index in brackets.
    EXPECT_EQ(r->fields[0].name, "[0]");
    EXPECT_EQ(r->fields[7].name, "[7]");
    // Zero pairs at the end aren't trimmed: code 0 has a label of its own, and all eight elements
    // are returned.
    EXPECT_EQ(r->fields[7].value,
              record("RGBAComponent",
                     {{"Code", enumValue("RGBAComponentKind", "CompNull", 0)}, {"Size", std::uint8_t{0}}}));
}

TEST(TypedefDecoders, DatesAndTimes) {
    // The year is stored low byte first, E8 07 being 0x07E8 = 2024, a leap year, so February 29 is
    // accepted.
    EXPECT_EQ(decode(0x03010500, {0xE8, 0x07, 2, 29}), AAFValue(aafv::DateStruct{date(2024, 2, 29)}));
    // The form a date takes when it isn't a real calendar day: the stored numbers as plain fields,
    // so nothing is lost and nothing is thrown.
    auto dateRecord = [](std::int16_t y, std::uint8_t m, std::uint8_t d) {
        return record("DateStruct", {{"year", y}, {"month", m}, {"day", d}});
    };
    // The same day and month one year earlier, 0x07E7 = 2023, has no February 29.
    EXPECT_EQ(decode(0x03010500, {0xE7, 0x07, 2, 29}), dateRecord(2023, 2, 29));
    EXPECT_EQ(decode(0x03010500, {0, 0, 1, 1}), dateRecord(0, 1, 1));
    // The year is signed: 0x80FF is 33023, and less 65536 that makes -32513.
    EXPECT_EQ(decode(0x03010500, {0xFF, 0x80, 1, 1}), dateRecord(-32513, 1, 1));
    // 0x270F = 9999 is the last year accepted. The next line has 0x2710 = 10000, which falls back
    // to the record.
    EXPECT_EQ(decode(0x03010500, {0x0F, 0x27, 12, 31}), AAFValue(aafv::DateStruct{date(9999, 12, 31)}));
    EXPECT_EQ(decode(0x03010500, {0x10, 0x27, 1, 1}), dateRecord(10000, 1, 1));
    EXPECT_EQ(decode(0x03010500, {0xE8, 0x07, 4, 31}), dateRecord(2024, 4, 31));

    AAFDateComponents t;
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    // The fraction byte counts in steps of 1000 nanoseconds here, so 0xFF gives 255 * 1000.
    t.nanosecond = 255000;
    EXPECT_EQ(decode(0x03010600, {0x17, 0x3B, 0x3B, 0xFF}), AAFValue(aafv::TimeStruct{t}));
    // Hour 24 is out of range, so the time falls back to its four stored bytes as fields. The
    // value is used again for the time stamp at the end of this test.
    auto timeRecord = record("TimeStruct", {{"hour", std::uint8_t{24}},
                                            {"minute", std::uint8_t{0}},
                                            {"second", std::uint8_t{0}},
                                            {"fraction", std::uint8_t{0}}});
    EXPECT_EQ(decode(0x03010600, {24, 0, 0, 0}), timeRecord);

    // 2021-03-04T05:06:07Z and a fraction byte of 10.
    EXPECT_EQ(decode(0x03010700, {0xE5, 0x07, 3, 4, 5, 6, 7, 10}),
              AAFValue(aafv::Timestamp{AAFInstant{1614834367, 10000}}));
    // 0x07B2 = 1970, the start of the epoch, which gives zero seconds.
    EXPECT_EQ(decode(0x03010700, {0xB2, 0x07, 1, 1, 0, 0, 0, 0}),
              AAFValue(aafv::Timestamp{AAFInstant{0, 0}}));
    // The last second of year 9999 needs more than 64-bit nanoseconds can hold.
    EXPECT_EQ(decode(0x03010700, {0x0F, 0x27, 12, 31, 23, 59, 59, 0}),
              AAFValue(aafv::Timestamp{AAFInstant{253402300799, 0}}));
    // The earliest year accepted. Seconds before 1970 are negative.
    EXPECT_EQ(decode(0x03010700, {0x01, 0x00, 1, 1, 0, 0, 0, 0}),
              AAFValue(aafv::Timestamp{AAFInstant{-62135596800, 0}}));
    // Each half is judged by itself: the date is valid and stays a DateStruct, while the time with
    // hour 24 becomes a record. Without both there is no instant, so the whole is a record too.
    EXPECT_EQ(decode(0x03010700, {0xE8, 0x07, 2, 29, 24, 0, 0, 0}),
              record("TimeStamp", {{"date", aafv::DateStruct{date(2024, 2, 29)}}, {"time", timeRecord}}));
}

TEST(TypedefDecoders, VariableArrays) {
    const AUID a = auidConstant("11223344-5566-7788-99aa-bbccddeeff00");
    const AUID b = typedefAUID(0x01100200);
    Bytes two = stored(a);
    auto sb = stored(b);
    two.insert(two.end(), sb.begin(), sb.end());
    Bytes uuidPlus8 = stored(a);
    // Half an element of filler after one whole identifier, 16 + 8 = 24 bytes.
    uuidPlus8.resize(24, 0xEE);
    // Two 64-bit numbers, low byte first: 1, then -1 as eight bytes of FF.
    Bytes positions{1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char *name;
        std::uint32_t code;
        Bytes bytes;
        AAFValue expected;
    };
    // The array types treat a remainder differently. Most cases here drop it: 6 bytes give one
    // 4-byte number, 12 bytes one 8-byte number, and 24 bytes one identifier, whereas aafAUIDArray
    // fails. aafInt32Array yields unsigned numbers, so FF FF FF FF is 4294967295. In
    // aafStringArray each NUL ends a string: two NULs make two empty strings, and text without one
    // is left out.
    const Case cases[] = {
        {"aafAUIDArray empty", 0x04010600, {}, aafv::AUIDArray{}},
        {"aafAUIDArray two", 0x04010600, two, aafv::AUIDArray{{a, b}}},
        {"aafInt32Array",
         0x04010300,
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},
         aafv::UInt32Array{{4294967295u, 1}}},
        {"aafInt32Array 6 bytes", 0x04010300, {1, 0, 0, 0, 9, 9}, aafv::UInt32Array{{1}}},
        {"aafUInt32Array", 0x04010900, {2, 0, 0, 0}, aafv::UInt32Array{{2}}},
        {"aafInt64Array 12 bytes", 0x04010400, Bytes(12, 0), aafv::Int64Array{{0}}},
        {"aafInt64Array empty", 0x04010400, {}, aafv::Int64Array{}},
        {"aafUInt8Array", 0x04010100, {1, 2, 3}, aafv::ByteArray{{1, 2, 3}}},
        {"aafDataValue", 0x04100100, {9}, aafv::ByteArray{{9}}},
        {"aafStringArray",
         0x04010500,
         {0x41, 0, 0, 0, 0x42, 0, 0x43, 0, 0, 0},
         aafv::StringArray{{"A", "BC"}}},
        {"aafStringArray unterminated", 0x04010500, {0x41, 0, 0x42, 0}, aafv::StringArray{}},
        {"aafStringArray two empty", 0x04010500, {0, 0, 0, 0}, aafv::StringArray{{"", ""}}},
        {"aafChannelStatusModeArray",
         0x04010a00,
         {0, 3},
         aafv::Array{"aafChannelStatusModeArray",
                     {enumValue("ChannelStatusModeType", "ChannelStatusMode_None", 0),
                      enumValue("ChannelStatusModeType", "ChannelStatusMode_Fixed", 3)}}},
        {"aafUserDataModeArray",
         0x04010b00,
         {15},
         aafv::Array{"aafUserDataModeArray", {enumValue("UserDataModeType", "UserDataMode_Reserved9", 15)}}},
        {"aafUUIDArray 24 bytes", 0x04011500, uuidPlus8, aafv::Array{"aafUUIDArray", {a}}},
        {"aafPositionArray", 0x04010700, positions,
         aafv::Array{"aafPositionArray", {std::int64_t{1}, std::int64_t{-1}}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.code, c.bytes), c.expected) << c.name;
}

TEST(TypedefDecoders, IndirectValues) {
    // Puts the 0x4C mark and the inner type's identifier before the payload, 17 bytes in all. The
    // inner code isn't checked, so unknown types and nesting can be built with it.
    auto indirect = [](std::uint32_t innerCode, const Bytes &payload) {
        Bytes b{0x4C};
        auto a = typedefAUID(innerCode).bytesLE();
        b.insert(b.end(), a.begin(), a.end());
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    // Each call makes a new shared pointer, so the comparisons below can succeed only if equality
    // looks at the inner values and not at the addresses.
    auto wrap = [](std::uint32_t code, AAFValue v) {
        return AAFValue(aafv::Indirect{typedefAUID(code), std::make_shared<const AAFValue>(std::move(v))});
    };
    // An empty payload is allowed: the 17 bytes in front suffice, and the inner decoder is given
    // nothing.
    EXPECT_EQ(decode(0x04100300, indirect(0x01100200, {})), wrap(0x01100200, aafv::UTF16String{""}));
    EXPECT_EQ(decode(0x04100300, indirect(0x01010700, {5, 0, 0, 0})), wrap(0x01010700, std::int32_t{5}));
    Bytes notLE = indirect(0x01100200, {});
    // With another mark the value isn't decoded at all. All its bytes stay raw, the mark included,
    // and no error is raised.
    notLE[0] = 0x42;
    EXPECT_EQ(decode(0x04100300, notLE), AAFValue(aafv::Raw{notLE}));
    // The inner decoder's error comes through unchanged, so the message names Int32 and the
    // payload's length, not the wrapper.
    EXPECT_EQ(failure(0x04100300, indirect(0x01010700, {1, 2, 3})), "Int32: expected 4 bytes, got 3");
    // An inner type that the registry lacks keeps its identifier, and only the payload after the
    // 17 bytes becomes the raw value.
    EXPECT_EQ(decode(0x04100300, indirect(0x7F000000, {1, 2})), wrap(0x7F000000, aafv::Raw{{1, 2}}));

    // An aafIndirect inside an aafIndirect stays raw; inside an aafOpaque it is decoded.
    Bytes inner = indirect(0x01010700, {5, 0, 0, 0});
    // The raw value holds the inner wrapper whole, with its own mark and identifier, so it could
    // still be decoded later.
    EXPECT_EQ(decode(0x04100300, indirect(0x04100300, inner)), wrap(0x04100300, aafv::Raw{inner}));
    // The same bytes under the other outer code go one level further: the inner wrapper is opened
    // and its 5 read.
    EXPECT_EQ(decode(0x04100400, indirect(0x04100300, inner)),
              wrap(0x04100300, wrap(0x01010700, std::int32_t{5})));
}

TEST(TypedefDecoders, ValidatedDates) {
    using RecordDecoder::validatedDate;
    // The century rule: 2000 is divisible by 400 and has a February 29, while 1900 on the next
    // line is divisible by 100 only and has none.
    EXPECT_TRUE(validatedDate(2000, 2, 29));
    EXPECT_FALSE(validatedDate(1900, 2, 29));
    EXPECT_FALSE(validatedDate(2023, 2, 30));
    EXPECT_FALSE(validatedDate(2023, 13, 1));
    EXPECT_FALSE(validatedDate(2023, 1, 0));
    EXPECT_TRUE(validatedDate(1, 1, 1));
    // December 31 is a valid day, so the year 0 alone is refused. The line above shows year 1 as
    // the first accepted.
    EXPECT_FALSE(validatedDate(0, 12, 31));
}
