/*
 * Checks the low-level MXF reader against byte sequences built in memory. The tests work at three
 * levels: readKLVHeader on one key and length, MXFFile::fromBuffer on the scan that finds the
 * partition pack, primer and essence element, and the free functions that decode single property
 * values. The table-driven tests pass each call through errorOf, which turns a thrown MXFError
 * into text, so a row can state a result or the exact message. Some readers can refuse input in
 * two ways, with an empty optional or with an exception, and the rows keep the two apart.
 */
#include "Corvane/mxf/MXFKLV.h"
#include "support/ErrorCapture.h"
#include "support/MxfWriter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace corvane;
using namespace velloc::test::mxf;
using velloc::test::descriptionThrownBy;

namespace {

// An ordinary label that the scan has no special use for, which makes it suitable as filler in
// front of the packets a test is really about.
Label someKey() {
    return label("060e2b34-0101-0101-0101-010101010101");
}

// The MXFError's description, or "" when nothing was thrown.
template <class F> std::string errorOf(F f) {
    return descriptionThrownBy<MXFError>(f);
}

} // namespace

// The value offset is the 16-byte key plus the length field. A first length byte below 0x80 is the
// length itself, so the value starts at 17. Above 0x80 its low bits count the length bytes that
// follow, so 0x83 gives 16 + 1 + 3 = 20 and 0x88 gives 25. BER uses a bare 0x80 for an indefinite
// length, but here it has to read as length 0.
TEST(MXFKLV, HeaderCases) {
    struct Case {
        const char *name;
        Bytes bytes;
        // Empty both when the reader returns nothing and when it throws; the error column tells
        // the two apart. Fifteen bytes cannot hold a key and give a quiet empty result, while a
        // full key without a length byte is an error.
        std::optional<std::pair<std::int64_t, std::int64_t>> header; // value offset, length
        std::string error;
    };
    Bytes key = labelBytes(someKey());
    // The overflow limit applies to value offset plus length, not to the length alone. 2^63 - 1
    // still fits a signed 64-bit integer, but not once the offset of 25 is added, so that row
    // fails with the same message as eight FF bytes.
    const Case cases[] = {
        {"shorter than a key", Bytes(15, 0x06), std::nullopt, ""},
        {"key without length", key, std::nullopt, "MXF data truncated while reading BER length"},
        {"short form", concat({key, {5}, Bytes(5, 0)}), std::pair{17, 5}, ""},
        {"0x80 is length 0", concat({key, {0x80}}), std::pair{17, 0}, ""},
        {"long form, 3 bytes", concat({key, {0x83, 0, 0, 5}, Bytes(5, 0)}), std::pair{20, 5}, ""},
        {"value past the end is kept", concat({key, {0x82, 0, 9}, Bytes(4, 0)}), std::pair{19, 9}, ""},
        {"long form cut", concat({key, {0x84, 0, 1}}), std::nullopt,
         "MXF data truncated while reading BER long-form length"},
        {"0x89", concat({key, {0x89}, Bytes(9, 0)}), std::nullopt,
         "malformed MXF data: BER length longer than 8 bytes"},
        {"0x88 FF x 8", concat({key, {0x88}, Bytes(8, 0xFF)}), std::nullopt,
         "malformed MXF data: KLV length overflows"},
        {"length 2^63 - 1 at offset 25", concat({key, {0x88, 0x7F}, Bytes(7, 0xFF)}), std::nullopt,
         "malformed MXF data: KLV length overflows"},
        // A cut file: the length is kept as declared, and nothing is sized by it.
        {"length far beyond the file", concat({key, {0x88, 0, 0, 1, 0, 0, 0, 0, 0}}),
         std::pair{25, std::int64_t{1} << 40}, ""},
    };
    for (const auto &c : cases) {
        // Declared outside the lambda so that it stays empty when the call throws, which is what
        // the error rows expect.
        std::optional<KLVHeader> h;
        std::string error = errorOf([&] { h = readKLVHeader(c.bytes, 0); });
        EXPECT_EQ(error, c.error) << c.name;
        // This must be an ASSERT: the checks below dereference c.header, which is only valid when
        // both sides agree that there is a header.
        ASSERT_EQ(h.has_value(), c.header.has_value()) << c.name;
        if (h) {
            EXPECT_EQ(h->valueOffset, c.header->first) << c.name;
            EXPECT_EQ(h->length, c.header->second) << c.name;
            EXPECT_EQ(Bytes(h->key.begin(), h->key.end()), key) << c.name;
        }
    }
    // The buffer holds a complete key, so only the negative offset can be the reason for the empty
    // result.
    EXPECT_FALSE(readKLVHeader(key, -1));
}

TEST(MXFKLV, LabelsSpellTheirBytesInOrder) {
    // The qualification is needed because corvane and velloc::test::mxf both have a primerPackKey
    // and both namespaces are imported. Comparing the two below ties the label the writer uses to
    // the one the reader looks for.
    Label primer = velloc::test::mxf::primerPackKey();
    AUID a = labelAUID(primer.data());
    EXPECT_EQ(a.description(), "060e2b34-0205-0101-0d01-020101050100");
    EXPECT_EQ(a, corvane::primerPackKey());
    EXPECT_EQ(labelBytes(a), primer);
    Label dataDef = label("060e2b34-0401-0101-0103-020201000000");
    // Bytes 8 to 15 move in front of bytes 0 to 7 and neither half is reordered inside: 01030202
    // 01000000 comes first, then 060e2b34 04010101.
    EXPECT_EQ(swapLabelHalves(labelAUID(dataDef.data())).description(),
              "01030202-0100-0000-060e-2b3404010101");
    EXPECT_EQ(labelConstant("not a label"), zeroAUID());
}

TEST(MXFKLV, PartitionPacks) {
    struct Case {
        const char *name;
        PartitionPack pack;
        std::optional<std::int64_t> size;
        std::string error;
    };
    // The pack's value takes 80 fixed bytes, plus 8 for the count and item length of an empty
    // essence container batch. The expected size is that value padded to the KAG, plus the header
    // and index byte counts: 600 + 1024 = 1624 for KAG 512. With KAG 8 and no batch, 80 is already
    // a multiple and gets no padding.
    PartitionPack kag512{.kag = 512, .headerByteCount = 1024};
    PartitionPack kag1{.kag = 1, .headerByteCount = 300, .indexByteCount = 7};
    PartitionPack kag0{.kag = 0};
    PartitionPack exact{.kag = 8, .headerByteCount = 16, .essenceContainerBatch = false};
    // The counts are unsigned 64-bit numbers but the size is signed. Plain addition would wrap to
    // a much smaller number, so the sum has to stop at INT64_MAX.
    PartitionPack huge{.kag = 512, .headerByteCount = ~0ull, .indexByteCount = 1ull << 62};
    const Case cases[] = {
        // 88 is padded by a whole KAG to 600, not to 512.
        {"KAG 512", kag512, 1624, ""},
        {"KAG 1", kag1, 88 + 300 + 7, ""},
        {"multiples stay", exact, 80 + 16, ""},
        {"top bit saturates", huge, INT64_MAX, ""},
        {"KAG 0", kag0, std::nullopt, "malformed MXF data: KAG size is zero"},
    };
    for (const auto &c : cases) {
        Bytes file = MxfFileBuilder().headerPartition(c.pack).bytes();
        std::shared_ptr<MXFFile> f;
        EXPECT_EQ(errorOf([&] { f = MXFFile::fromBuffer(file); }), c.error) << c.name;
        // After a throw the assignment never happened and the pointer is still null, so the KAG 0
        // row ends here and its empty size is not compared.
        if (!f)
            continue;
        EXPECT_EQ(f->headerPartitionSize, c.size) << c.name;
        EXPECT_EQ(f->kagSize, c.pack.kag) << c.name;
        EXPECT_EQ(f->mxfVersionMajor, 1) << c.name;
        EXPECT_EQ(f->mxfVersionMinor, 3) << c.name;
        EXPECT_EQ(describeOperationalPattern(f->headerOperationPattern), "OP1a") << c.name;
    }

    Bytes cut = MxfFileBuilder().headerPartition({}).bytes();
    // The key and its one length byte take 17 bytes, and 64 bytes of fields precede the
    // operational pattern. That leaves 10 of the pattern's 16 bytes, so the fields before it read
    // well and the error names the pattern.
    cut.resize(17 + 64 + 10);
    EXPECT_EQ(errorOf([&] { MXFFile::fromBuffer(cut); }),
              "MXF data truncated while reading operational pattern");
}

TEST(MXFKLV, ScanWalk) {
    Label tagLabel = label("060e2b34-0101-0101-0601-010400000000");
    // An open header partition is skipped: the scan runs to the end and
    // reads a primer far beyond where a closed pack would have stopped it.
    auto open = MXFFile::fromBuffer(MxfFileBuilder()
                                        .packet(openIncompleteHeaderKey(), partitionPackValue({}))
                                        .packet(someKey(), Bytes(5000, 0))
                                        .tag(0x8001, tagLabel)
                                        .primer()
                                        .bytes());
    // Nothing is taken from the open pack, so there is neither a KAG nor a size that could bound
    // the scan.
    EXPECT_FALSE(open->kagSize);
    EXPECT_FALSE(open->headerPartitionSize);
    ASSERT_EQ(open->localTags.size(), 1u);
    EXPECT_EQ(open->localTags.at(0x8001), labelAUID(tagLabel.data()));

    // Closed: a packet whose value starts past the bound is not read.
    auto closed = MXFFile::fromBuffer(MxfFileBuilder()
                                          .headerPartition({.kag = 1})
                                          .packet(someKey(), Bytes(5000, 0))
                                          .tag(0x8001, tagLabel)
                                          .primer()
                                          .bytes());
    EXPECT_EQ(closed->kagSize, 1u);
    // The 5000 filler bytes push the primer past the bound. The same filler, tag and primer
    // produced an entry in the open file, so the bound alone accounts for the empty map.
    EXPECT_TRUE(closed->localTags.empty());

    // A zero-length packet is followed right after its length byte.
    auto zero =
        MXFFile::fromBuffer(MxfFileBuilder().packet(someKey(), {}, 0).tag(0x8001, tagLabel).primer().bytes());
    // The primer is found only if the scan moves on by exactly the key and the length field.
    // Treating a zero length as the end of the file would leave the map empty.
    EXPECT_EQ(zero->localTags.size(), 1u);

    // Fifteen bytes cannot hold a key, so the scan finishes without reading a packet. This is a
    // valid empty result and not an error, and each optional field stays unset.
    auto tiny = MXFFile::fromBuffer(Bytes(15, 0));
    EXPECT_TRUE(tiny->localTags.empty());
    EXPECT_FALSE(tiny->kagSize);
    EXPECT_FALSE(tiny->essenceElementKeyBytes);
}

TEST(MXFKLV, Primer) {
    Label a = label("060e2b34-0101-0101-0601-010400000000");
    Label b = label("060e2b34-0101-0101-0601-010500000000");
    struct Case {
        const char *name;
        Bytes value;
        std::map<std::uint16_t, Label> tags;
        std::string error;
    };
    // An entry is a 2-byte tag and a 16-byte label, 18 bytes in all. Dropping the last byte leaves
    // 17 for the only entry.
    Bytes cutEntry = primerValue({{1, a}});
    cutEntry.resize(cutEntry.size() - 1);
    // A primer with an unexpected item length or too large a count is passed over without an
    // error, whereas a cut entry throws. The 65537 row carries no entries at all, so a reader that
    // began to loop over the count would report a truncation instead of an empty map.
    const Case cases[] = {
        {"two entries", primerValue({{1, a}, {2, b}}), {{1, a}, {2, b}}, ""},
        {"repeated tag keeps the last", primerValue({{1, a}, {1, b}}), {{1, b}}, ""},
        {"item length 20 is ignored", primerValue({{1, a}}, 20), {}, ""},
        {"more than 65536 items is ignored", concat({be32(65537), be32(18)}), {}, ""},
        {"cut entry", cutEntry, {}, "MXF data truncated while reading primer entry"},
    };
    for (const auto &c : cases) {
        // The primer is read to the end of the file, not by its own length.
        Bytes file = concat({labelBytes(velloc::test::mxf::primerPackKey()), {0x80}, c.value});
        std::shared_ptr<MXFFile> f;
        EXPECT_EQ(errorOf([&] { f = MXFFile::fromBuffer(file); }), c.error) << c.name;
        if (!f)
            continue;
        // The file keeps the labels as AUIDs, so they are turned back into label bytes before they
        // are compared with the table.
        std::map<std::uint16_t, Label> got;
        for (const auto &[tag, l] : f->localTags)
            got[tag] = labelBytes(l);
        EXPECT_EQ(got, c.tags) << c.name;
    }
}

TEST(MXFKLV, EssenceElement) {
    // The two labels differ only in byte 11, 01 against 02. The near miss is written first in the
    // file, so a match that ignored this byte would report its 3 bytes instead of the 200 that
    // follow.
    Label essence = label("060e2b34-0102-0101-0d01-030115010500");
    Label notEssence = label("060e2b34-0102-0101-0d01-030215010500");
    auto withEssence = MXFFile::fromBuffer(MxfFileBuilder()
                                               .headerPartition({.kag = 1})
                                               .packet(notEssence, Bytes(3, 0))
                                               .packet(essence, Bytes(200, 7))
                                               .bytes());
    ASSERT_TRUE(withEssence->essenceElementKeyBytes);
    EXPECT_EQ(*withEssence->essenceElementKeyBytes, labelBytes(essence));
    EXPECT_EQ(withEssence->essenceByteLength, 200);
    // The value is filled with 7 while the near miss is filled with 0, so an offset that landed in
    // the earlier packet would show up here.
    EXPECT_EQ(withEssence->fileData()[*withEssence->essenceByteOffset], 7);

    auto without =
        MXFFile::fromBuffer(MxfFileBuilder().headerPartition({}).packet(notEssence, Bytes(3, 0)).bytes());
    // Key, offset and length are absent together, so a caller does not meet an offset without a
    // length.
    EXPECT_FALSE(without->essenceElementKeyBytes);
    EXPECT_FALSE(without->essenceByteOffset);
    EXPECT_FALSE(without->essenceByteLength);
}

TEST(MXFKLV, UnknownLocalSetTagHeaders) {
    // The set is 24 bytes: 4 + 16 for the first entry and 4 for the second, which has no value.
    // The empty entry ends exactly where the set ends, and that must not be taken for a cut
    // header.
    Bytes set = localSetValue({{0x3C0A, Bytes(16, 1)}, {0x1234, {}}});
    EXPECT_NO_THROW(MXFFile::fromBuffer(MxfFileBuilder().packet(setKey(0x7f, 0x00), set).bytes()));
    // The set claims more than its entries: the next header is cut by the end.
    Bytes file = MxfFileBuilder().packet(setKey(0x7f, 0x00), set).bytes();
    // Byte 16 is the length byte right after the key. The set now claims 26 bytes, and the two
    // zeros added below make those bytes present, but a tag header needs 4 (tag and length), so
    // the walk runs out in the middle of one.
    file[16] = static_cast<std::uint8_t>(set.size() + 2);
    file.push_back(0);
    file.push_back(0);
    EXPECT_EQ(errorOf([&] { MXFFile::fromBuffer(file); }),
              "MXF data truncated while reading local set tag header");
}

TEST(MXFKLV, OperationalPatternNames) {
    struct Case {
        Label label;
        std::optional<std::string> name;
    };
    // The match is strict on the fixed part of the label: changing byte 7 or byte 9 alone is
    // enough to lose the name.
    Label otherVersion = opLabel(1, 1);
    otherVersion[7] = 4;
    Label notOP = opLabel(1, 1);
    notOP[9] = 2;
    // The first argument gives the digit and the second the letter, so (2, 3) is OP2c. Both run
    // from 1 to 3 and a 4 in either place has no name, while a first value of 0x10 stands for
    // OPAtom.
    const Case cases[] = {
        {opLabel(1, 1), "OP1a"}, {opLabel(2, 3), "OP2c"},
        {opLabel(3, 2), "OP3b"}, {opLabel(0x10, 0), "OPAtom"},
        {opLabel(4, 1), {}},     {opLabel(1, 4), {}},
        {otherVersion, {}},      {notOP, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeOperationalPattern(labelAUID(c.label.data())), c.name)
            << labelAUID(c.label.data()).description();
    EXPECT_EQ(describeOperationalPattern(std::nullopt), std::nullopt);
}

TEST(MXFKLV, Timestamps) {
    struct Case {
        Bytes value;
        std::optional<std::string> iso;
    };
    // A date that cannot exist gives no value instead of an error. 2000 is a leap year because 400
    // divides it, 1900 is not, and years outside 1 to 9999 are refused because the text has four
    // year digits. The last argument of the first row does not appear in the text, which stops at
    // whole seconds.
    const Case cases[] = {
        {timestamp(2024, 2, 29, 8, 5, 0, 3), "2024-02-29T08:05:00Z"},
        {timestamp(2000, 2, 29, 0, 0, 0), "2000-02-29T00:00:00Z"},
        {timestamp(1900, 2, 29, 0, 0, 0), {}},
        {timestamp(2023, 2, 29, 0, 0, 0), {}},
        {timestamp(12, 4, 30, 23, 59, 59), "0012-04-30T23:59:59Z"},
        {timestamp(2024, 4, 31, 0, 0, 0), {}},
        {timestamp(0, 1, 1, 0, 0, 0), {}},
        {timestamp(10000, 1, 1, 0, 0, 0), {}},
        {timestamp(2024, 13, 1, 0, 0, 0), {}},
        {timestamp(2024, 1, 0, 0, 0, 0), {}},
        {timestamp(2024, 1, 1, 24, 0, 0), {}},
        {timestamp(2024, 1, 1, 0, 60, 0), {}},
        {timestamp(2024, 1, 1, 0, 0, 60), {}},
    };
    for (const auto &c : cases) {
        auto t = readMXFTimestamp(c.value);
        EXPECT_EQ(t ? std::optional(t->isoText()) : std::nullopt, c.iso);
    }
    // A timestamp takes 8 bytes. One that is a byte short throws, unlike a complete one that holds
    // an impossible date.
    EXPECT_EQ(errorOf([] { readMXFTimestamp(Bytes(7, 0)); }), "MXF data truncated while reading u32be");
}

TEST(MXFKLV, ValueReaders) {
    // UTF-16: the text ends at its first U+0000; ill-formed input is malformed.
    struct TextCase {
        const char *name;
        Bytes value;
        std::string text;
        std::string error;
    };
    Bytes odd = utf16be(u"AB");
    odd.push_back('C');
    // The NUL row passes the length 4 because a string built from the pointer alone would stop at
    // the NUL. The literal after xD800 is split in two because a hex escape would otherwise take
    // in the following b as another digit.
    const TextCase texts[] = {
        {"cut at NUL", utf16be(std::u16string(u"AB\0C", 4)), "AB", ""},
        {"empty", {}, "", ""},
        {"pair", utf16be(u"x\U0001F600"), "x\xF0\x9F\x98\x80", ""},
        {"odd byte count", odd, "", "malformed MXF data: invalid UTF-16BE string"},
        {"lone high surrogate",
         utf16be(u"a\xD800"
                 "b"),
         "", "malformed MXF data: invalid UTF-16BE string"},
        {"lone low surrogate", utf16be(u"\xDC00"), "", "malformed MXF data: invalid UTF-16BE string"},
        {"high surrogate at the end", utf16be(u"a\xD800"), "", "malformed MXF data: invalid UTF-16BE string"},
    };
    for (const auto &c : texts) {
        std::string text;
        EXPECT_EQ(errorOf([&] { text = readUTF16BEString(c.value); }), c.error) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }

    // Video line map: always two values when the item size is 4.
    struct LineCase {
        Bytes value;
        std::vector<std::int32_t> lines;
    };
    // A value is a count, an item size and then the items as signed 32-bit numbers. With one item
    // the second line is filled in as 0, with three the last is dropped, and 0xFFFFFFFF reads as
    // -1. Any item size but 4 gives an empty list.
    const LineCase lineMaps[] = {
        {concat({be32(1), be32(4), be32(21)}), {21, 0}},
        {concat({be32(2), be32(4), be32(21), be32(0xFFFFFFFF)}), {21, -1}},
        {concat({be32(3), be32(4), be32(21), be32(584), be32(9)}), {21, 584}},
        {concat({be32(0), be32(4)}), {0, 0}},
        {concat({be32(2), be32(8), be64(1)}), {}},
    };
    for (const auto &c : lineMaps)
        EXPECT_EQ(readVideoLineMap(c.value), c.lines);
    // The filling in with 0 follows the count, not the bytes: a count of 2 with only one item
    // present is a cut value and throws.
    EXPECT_EQ(errorOf([] {
                  readVideoLineMap(concat({be32(2), be32(4), be32(1)}));
              }),
              "MXF data truncated while reading u32be");

    // Pixel layout: a zero code ends the list; eight entries at most.
    using PL = std::vector<MXFPixelLayoutEntry>;
    // Entries are pairs of a code and a depth. The X pair after the zero code must not appear, and
    // the twenty bytes below hold ten pairs of which eight are kept.
    EXPECT_EQ(readPixelLayout(Bytes{'R', 8, 'G', 8, 'B', 8, 0, 0, 'X', 1}),
              (PL{{'R', 8}, {'G', 8}, {'B', 8}}));
    EXPECT_EQ(readPixelLayout(Bytes(20, 'Y')).size(), 8u);
    EXPECT_EQ(errorOf([] { readPixelLayout(Bytes{'R', 8, 'G'}); }), "MXF data truncated while reading u8");

    // References: the count is bounded by the bytes present.
    Label r1 = label("00000000-0000-0000-0000-000000000001"),
          r2 = label("00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(readStrongRefArray(batch({r1, r2})).size(), 2u);
    Bytes overstated = batch({r1, r2});
    // Byte 3 is the low byte of the big-endian count, which now claims 200 references where two
    // are present.
    overstated[3] = 200;
    auto refs = readStrongRefArray(overstated);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].auid, labelAUID(r2.data()));
    // Four bytes hold a count but no item size. That gives an empty list and not an error.
    EXPECT_TRUE(readStrongRefArray(be32(5)).empty());

    EXPECT_EQ(errorOf([] { readAUID(Bytes(15, 0)); }),
              "MXF data truncated while reading AUID (need 16 bytes, got 15)");
}

TEST(MXFKLV, MobIDBranches) {
    // The sixteen bytes are all different, so each byte that moves can be seen in the expected
    // tail.
    std::array<std::uint8_t, 16> material{};
    for (int i = 0; i < 16; ++i)
        material[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The SMPTE-label branch: material number begins 06 0e 2b 34 7f 7f and byte 11 is 0.
    std::array<std::uint8_t, 16> smpte = {0x06, 0x0e, 0x2b, 0x34, 0x7f, 0x7f, 0x2a, 0x80,
                                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    struct Case {
        const char *name;
        Bytes umid;
        std::array<std::uint8_t, 16> storedTail;
    };
    // In the plain branch the number is stored as a little-endian AUID: the first 4 bytes and the
    // next two pairs are reversed, so A0 A1 A2 A3 becomes A3 A2 A1 A0. In the label branch the
    // halves are exchanged first, so 11 22 33 44 leads and is stored as 44 33 22 11, and the
    // label's 8 bytes follow unreversed. The third row shows that byte 11 alone decides between
    // them.
    const Case cases[] = {
        {"material number",
         umid(material),
         {0xA3, 0xA2, 0xA1, 0xA0, 0xA5, 0xA4, 0xA7, 0xA6, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
        {"SMPTE label",
         umid(smpte, 0),
         {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 0x06, 0x0e, 0x2b, 0x34, 0x7f, 0x7f, 0x2a, 0x80}},
        {"SMPTE label but byte 11 set",
         umid(smpte, 0x0d),
         {0x34, 0x2b, 0x0e, 0x06, 0x7f, 0x7f, 0x80, 0x2a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    for (const auto &c : cases) {
        MobID m = readMobID(c.umid);
        EXPECT_TRUE(std::equal(c.umid.begin(), c.umid.begin() + 16, m.bytesLE().begin())) << c.name;
        EXPECT_TRUE(std::equal(c.storedTail.begin(), c.storedTail.end(), m.bytesLE().begin() + 16)) << c.name;
        // The URN spells the UMID's own byte order back.
        std::string hex = hexLowercase(c.umid);
        // Characters 32 to 39 of the hex text are bytes 16 to 19, the start of the material
        // number, which both branches store in reversed order or elsewhere.
        EXPECT_NE(m.urn().find(hex.substr(32, 8)), std::string::npos) << c.name << " " << m.urn();
    }
    EXPECT_EQ(errorOf([] { readMobID(Bytes(31, 0)); }),
              "MXF data truncated while reading MobID (need 32 bytes, got 31)");
}

TEST(MXFKLV, IndirectValues) {
    // The type of the value: a byte-order letter, then the type's AUID in that byte order.
    const Bytes stringLE = {0x4c, 0x00, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00,
                            0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    const Bytes stringBE = {0x42, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    const Bytes int32LE = {0x4c, 0x00, 0x07, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
                           0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    const Bytes int32BE = {0x42, 0x01, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    // Only the last of the 17 header bytes changes. The type is otherwise a known one, so this is
    // reported as malformed, unlike the row of 0x11 bytes, which is merely an unknown type.
    Bytes badMarker = stringLE;
    badMarker[16] = 0;
    Bytes oddPayload = concat({stringLE, utf16le(u"Hi")});
    oddPayload.pop_back();
    struct Case {
        const char *name;
        Bytes value;
        std::optional<MXFIndirectValue> result;
        std::string error;
    };
    // An unknown type gives no value and no error, and big-endian Int32 counts as unknown. For a
    // known type the payload must be sound: an odd byte count, a lone surrogate or fewer than 4
    // integer bytes throws. Trailing NULs are not part of the text.
    const Case cases[] = {
        {"UTF-16LE", concat({stringLE, utf16le(std::u16string(u"Hi\0\0", 4))}), MXFIndirectValue{"Hi"}, ""},
        {"UTF-16BE", concat({stringBE, utf16be(u"Yo")}), MXFIndirectValue{"Yo"}, ""},
        {"Int32LE", concat({int32LE, Bytes{0xFB, 0xFF, 0xFF, 0xFF}}), MXFIndirectValue{std::int32_t{-5}}, ""},
        {"Int32BE is not known", concat({int32BE, be32(5)}), std::nullopt, ""},
        {"other type", Bytes(20, 0x11), std::nullopt, ""},
        {"byte-order marker", concat({badMarker, utf16le(u"Hi")}), std::nullopt,
         "malformed MXF data: indirect value byte-order marker"},
        {"odd string payload", oddPayload, std::nullopt, "malformed MXF data: indirect UTF-16LE string"},
        {"lone surrogate BE", concat({stringBE, utf16be(u"\xD800")}), std::nullopt,
         "malformed MXF data: indirect UTF-16BE string"},
        {"short Int32", concat({int32LE, Bytes{1, 2, 3}}), std::nullopt,
         "MXF data truncated while reading indirect s32le"},
        {"16 bytes", Bytes(stringLE.begin(), stringLE.begin() + 16), std::nullopt,
         "MXF data truncated while reading indirect value (need 17 bytes, got 16)"},
    };
    for (const auto &c : cases) {
        std::optional<MXFIndirectValue> v;
        EXPECT_EQ(errorOf([&] { v = decodeIndirectValue(c.value); }), c.error) << c.name;
        EXPECT_EQ(v, c.result) << c.name;
    }
}
