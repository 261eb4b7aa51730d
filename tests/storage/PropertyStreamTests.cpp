// The properties stream: header, entry table, value area, stored forms, and
// the primitive value decoders.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "Corvane/storage/types/PrimitiveDecoders.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "Corvane/storage/types/Typedefs.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace corvane;
using velloc::test::captureError;
using velloc::test::requireError;

namespace {

// The constructor fills both tables, so a finished object can be const and never be seen half
// built.
struct Tables {
    PropertyCatalog catalog;
    TypedefRegistry registry;
    Tables() {
        buildPropertyCatalog(catalog);
        buildTypedefRegistry(registry);
    }
};

// Built on the first call and shared by the tests in this file. It is const because a change by
// one test would show in the others, and the initialisation of a local static is thread-safe, so
// the test that decodes on a second thread may use it too.
const Tables &tables() {
    static const Tables t;
    return t;
}

// A stream builder: entries are (pid, stored form, value bytes).
struct Prop {
    std::uint16_t pid;
    std::uint16_t form;
    // The length is written as 16 bits, so a value must stay under 65536 bytes or the table would
    // declare a shorter one.
    Bytes value;
};

// Low byte first, as the 0x4C mark demands: pid 0x4B01 goes out as 01 4B. The cast drops the high
// bits, which the second push then adds.
void put16(Bytes &b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Lays out a four-byte header (mark, version, 16-bit count), then six bytes for each entry, then
// the values without padding. An entry holds no offset, so a value's place follows from the
// lengths before it. One property with 8 value bytes gives 4 + 6 + 8 = 18 bytes.
Bytes stream(const std::vector<Prop> &props, std::uint8_t version = 1) {
    Bytes b{0x4C, version};
    put16(b, static_cast<std::uint16_t>(props.size()));
    // Two passes over the properties, since the whole entry table has to stand before the first
    // value byte.
    for (const auto &p : props) {
        put16(b, p.pid);
        put16(b, p.form);
        put16(b, static_cast<std::uint16_t>(p.value.size()));
    }
    for (const auto &p : props)
        b.insert(b.end(), p.value.begin(), p.value.end());
    return b;
}

// Works for ASCII only: each char becomes one 16-bit unit with a zero high byte, so "Mobs" turns
// into 4 * 2 + 2 = 10 bytes. A multi-byte UTF-8 character would be split into wrong units.
Bytes utf16(const std::string &ascii) {
    Bytes b;
    for (char c : ascii)
        put16(b, static_cast<std::uint8_t>(c));
    // The terminating NUL counts towards the value's length in the entry table.
    put16(b, 0);
    return b;
}

// Leaves the later parameters at their defaults, so no document is at hand for looking up
// references and no notes are taken.
PropertyStreamContents parse(const Bytes &b) {
    return parsePropertyStream(b, tables().catalog, tables().registry);
}

// The error comes back by value, so its kind, numbers and description can be checked after the
// throwing call is over.
AAFPropertyError parseError(const Bytes &b) {
    return requireError<AAFPropertyError>([&] { parse(b); });
}

} // namespace

// Four bytes with a count of zero are already a complete stream. The version byte is handed on as
// read and never refused, which the extremes 0x00 and 0xFF show.
TEST(PropertyStream, EmptyStreamAndVersions) {
    for (std::uint8_t version : {0x00, 0x01, 0xFF}) {
        auto c = parse(Bytes{0x4C, version, 0, 0});
        EXPECT_EQ(c.byteOrder, 0x4C);
        EXPECT_EQ(c.version, version);
        EXPECT_TRUE(c.records.empty());
    }
}

TEST(PropertyStream, HeaderFailures) {
    struct Case {
        const char *name;
        Bytes bytes;
        AAFPropertyError::Kind kind;
        // Their meaning depends on the kind: for a truncated stream the bytes needed and the bytes
        // present, for a bad header the mark that was found and zero.
        std::int64_t first, second;
    };
    // The count says two entries, so header and table need 4 + 2 * 6 = 16 bytes, but only one
    // whole entry follows and the stream ends at 10.
    Bytes twoEntriesTenBytes{0x4C, 1, 2, 0, 1, 0, 0x82, 0, 0, 0};
    // Two 4-byte values declared, only 6 value bytes present: 4 + 12 + 6 = 22.
    Bytes shortValues = stream({{0x0101, 0x82, {1, 2, 3, 4}}, {0x0102, 0x82, {5, 6, 7, 8}}});
    // The cut leaves the entry table whole, so the table check passes and only the value area,
    // which should end at 24, is found short.
    shortValues.resize(22);
    const Case cases[] = {
        {"three bytes", {0x4C, 1, 0}, AAFPropertyError::Kind::truncatedStream, 4, 3},
        {"big-endian mark", {0x4D, 1, 0, 0}, AAFPropertyError::Kind::badPropertyHeader, 0x4D, 0},
        {"table cut", twoEntriesTenBytes, AAFPropertyError::Kind::truncatedStream, 16, 10},
        {"value area cut", shortValues, AAFPropertyError::Kind::truncatedStream, 24, 22},
    };
    for (const auto &c : cases) {
        auto e = parseError(c.bytes);
        EXPECT_EQ(e.kind(), c.kind) << c.name;
        EXPECT_EQ(e.first(), c.first) << c.name;
        EXPECT_EQ(e.second(), c.second) << c.name;
    }
    // The mark is printed in lower-case hexadecimal, while the numeric field checked above carries
    // it as a plain integer.
    EXPECT_EQ(parseError({0x4D, 1, 0, 0}).description(),
              "property stream has unexpected byte_order=0x4d; only little-endian (0x4c) is supported");
}

// The stored form chooses how a value is decoded. Only 0x82 goes on to the catalog for a type by
// pid; the reference and data stream forms decode by themselves, and the rest keep their bytes.
// The checks below go by index, so a new entry belongs at the end or the indexes must move with
// it.
TEST(PropertyStream, DecodeByStoredForm) {
    // The same ten bytes serve five entries, so the different results come from the stored form
    // alone.
    auto name = utf16("Mobs");
    // 21 bytes: two 16-bit numbers, a byte of 16, then 16 key bytes. The second number, 2, is the
    // keyPID checked below.
    const Bytes weak{1, 0, 2, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto c = parse(stream({
        {0x4B01, 0x82, {0x19, 0, 0, 0, 1, 0, 0, 0}}, // Rational 25/1 from the catalog
        {0x9001, 0x82, {0xAA}},                      // unknown pid: raw, format data
        {0x1234, 0x82, {0xBB}},                      // stored form unknown only below
        {0x0001, 0x1234, {0xCC, 0xDD}},              // unknown stored form
        {0x4402, 0x42, {0x55, 'a', 0, 'b', 0, 0, 0}},
        {0x3B03, 0x22, name},
        {0x1901, 0x32, name},
        {0x1902, 0x3A, name},
        {0x4403, 0x12, name},
        {0x4404, 0x1A, name},
        {0x0002, 0x02, weak},
        {0x0003, 0x03, {9}},
        {0x0004, 0x86, {8}},
        {0x0005, 0x40, {7}},
        {0x0006, 0xD2, {6}},
        {0x0007, 0xDA, {5}},
    }));
    // Must stop the test on a mismatch, because the lines below index up to record 15.
    ASSERT_EQ(c.records.size(), 16u);
    const auto &r = c.records;
    EXPECT_EQ(r[0].value, AAFValue(aafv::Rational{25, 1}));
    EXPECT_EQ(r[0].format, AAFPropertyFormat::data);
    EXPECT_EQ(r[1].value, AAFValue(aafv::Raw{{0xAA}}));
    EXPECT_EQ(r[1].format, AAFPropertyFormat::data);
    EXPECT_EQ(r[3].value, AAFValue(aafv::Raw{{0xCC, 0xDD}}));
    // A form outside the known ones leaves format empty, and formatRaw keeps the number so that it
    // isn't lost. The value falls back to raw bytes without an error.
    EXPECT_FALSE(r[3].format.has_value());
    EXPECT_EQ(r[3].formatRaw, 0x1234);
    // The leading 0x55 byte isn't part of the text, and neither is the terminator: what remains is
    // "ab".
    EXPECT_EQ(r[4].value, AAFValue(aafv::DataStream{"ab"}));
    EXPECT_EQ(r[5].value, AAFValue(aafv::StrongRef{"Mobs"}));
    // Without a document, vectors and sets are not looked up.
    EXPECT_EQ(r[6].value, AAFValue(aafv::StrongRefVector{"Mobs", {AAFRef{}}}));
    EXPECT_EQ(r[7].value, AAFValue(aafv::StrongRefSet{"Mobs", {AAFRef{}}}));
    // The same bytes that give the name "Mobs" in the strong forms leave no trace in the weak
    // vector and set, which equal default-built ones.
    EXPECT_EQ(r[8].value, AAFValue(aafv::WeakRefVector{}));
    EXPECT_EQ(r[9].value, AAFValue(aafv::WeakRefSet{}));
    // Checked first because the next line dereferences the pointer, which would be null for
    // another case.
    ASSERT_TRUE(r[10].value.get<aafv::WeakRef>());
    EXPECT_EQ(r[10].value.get<aafv::WeakRef>()->key.keyPID, 2);
    // Records 11 to 15 have the forms 0x03, 0x86, 0x40, 0xD2 and 0xDA. They come out raw, even
    // with a single byte as value, and don't fail the stream.
    for (int i = 11; i < 16; ++i)
        EXPECT_EQ(r[i].value.valueCase(), AAFValue::Case::raw) << i;
    // A decoded record still carries its stored bytes, terminator included, beside the value.
    EXPECT_EQ(r[6].data, name);
}

// One value that its decoder refuses throws out of the whole parse. The good property before it
// isn't returned as a partial result.
TEST(PropertyStream, FailingValueFailsWholeStream) {
    // A Rational of 7 bytes, after a good property.
    auto e =
        parseError(stream({{0x4B02, 0x82, {1, 0, 0, 0, 0, 0, 0, 0}}, {0x4B01, 0x82, {1, 2, 3, 4, 5, 6, 7}}}));
    EXPECT_EQ(e.kind(), AAFPropertyError::Kind::badLength);
    EXPECT_EQ(e.description(), "Rational: expected 8 bytes, got 7");
    // A weak reference too short for its key.
    e = parseError(stream({{0x0002, 0x02, {0, 0, 0, 0, 16, 1, 2}}}));
    // Five bytes stand before the key and the key takes 16, which makes 21. Here only two key
    // bytes follow, so 7 are present.
    EXPECT_EQ(e.description(), "WeakRef: expected 21 bytes, got 7");
}

// The first byte is what makes a value a data stream: alone it gives an empty name, and without it
// there is nothing to skip, so the value stays raw instead of failing.
TEST(PropertyStream, DataStreamValues) {
    EXPECT_EQ(decodeDataStreamValue(Bytes{0x55}), AAFValue(aafv::DataStream{""}));
    EXPECT_EQ(decodeDataStreamValue(Bytes{}), AAFValue(aafv::Raw{}));
}

TEST(PropertyStream, DuplicatesAndSingleReads) {
    // The two entries with the same pid have another between them and differ in value (1/2 and
    // 3/4), so the checks can tell the first from the last and don't depend on repeats being
    // neighbours.
    auto b = stream({{0x4B01, 0x82, {1, 0, 0, 0, 2, 0, 0, 0}},
                     {0x0101, 0x82, {0xAA}},
                     {0x4B01, 0x82, {3, 0, 0, 0, 4, 0, 0, 0}}});
    auto c = parse(b);
    // The record list keeps both entries in stream order. Only the lookups by pid reduce them to
    // one.
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_EQ(c.records[2].value, AAFValue(aafv::Rational{3, 4}));
    // One answer for a repeated pid: the last entry, as the dictionary keeps it.
    const auto &t = tables();
    EXPECT_EQ(decodeProperty(b, 0x4B01, t.catalog, t.registry), AAFValue(aafv::Rational{3, 4}));
    EXPECT_EQ(decodePropertyDictionary(b, t.catalog, t.registry).find(0x4B01)->second,
              AAFValue(aafv::Rational{3, 4}));
    // A pid that isn't in the stream is an empty result, not an error.
    EXPECT_FALSE(decodeProperty(b, 0x4B02, t.catalog, t.registry).has_value());

    // Every reader notes the repeat alike; a single read notes it only when
    // its own pid is the repeated one.
    const std::vector<PropertyStreamNotes::RepeatedPid> repeated = {{0x4B01, 2}};
    struct Read {
        const char *name;
        // A common signature for three readers with different parameters and results. The lambdas
        // hold b and t by reference, so both must outlive the list.
        std::function<void(PropertyStreamNotes &)> read;
        std::vector<PropertyStreamNotes::RepeatedPid> noted;
    };
    const std::vector<Read> reads = {
        {"whole stream", [&](auto &n) { parsePropertyStream(b, t.catalog, t.registry, nullptr, {}, &n); },
         repeated},
        {"dictionary", [&](auto &n) { decodePropertyDictionary(b, t.catalog, t.registry, nullptr, {}, &n); },
         repeated},
        {"repeated pid", [&](auto &n) { decodeProperty(b, 0x4B01, t.catalog, t.registry, nullptr, {}, &n); },
         repeated},
        {"other pid",
         [&](auto &n) { decodeProperty(b, 0x0101, t.catalog, t.registry, nullptr, {}, &n); },
         {}},
        {"no repeat",
         [&](auto &n) {
             // The stream is a temporary, which lives until the call has returned. Its two pids
             // differ, so nothing may be noted.
             decodePropertyDictionary(stream({{0x0101, 0x82, {0xAA}}, {0xFFF1, 0x82, {0xBB}}}), t.catalog,
                                      t.registry, nullptr, {}, &n);
         },
         {}},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.name);
        // A fresh object for each read, so that a repeat noted by one reader can't pass for a note
        // of the next.
        PropertyStreamNotes notes;
        r.read(notes);
        EXPECT_EQ(notes.repeatedPids, r.noted);
    }
}

TEST(PropertyStream, DictionaryMatchesTheRecords) {
    // Out of pid order, with a duplicate: the dictionary is sorted by pid and
    // the later duplicate wins, as inserting the records one by one gives.
    const auto &t = tables();
    const std::vector<Bytes> streams = {
        stream({}),
        stream({{0x0101, 0x82, {0xAA}}, {0x4B01, 0x82, {1, 0, 0, 0, 2, 0, 0, 0}}}),
        stream({{0x4B01, 0x82, {1, 0, 0, 0, 2, 0, 0, 0}},
                {0x0101, 0x82, {0xAA}},
                {0x4B01, 0x82, {3, 0, 0, 0, 4, 0, 0, 0}},
                {0x0002, 0x22, utf16("Child")}}),
    };
    for (const auto &b : streams) {
        // Built the slow way as the reference: insert_or_assign lets a later record replace an
        // earlier one with the same pid, where a plain insert would keep the first.
        PropertyDictionary expected;
        // The range is a member of the temporary that parse returns. Binding to that member keeps
        // the whole result alive for the loop.
        for (auto &r : parse(b).records)
            expected.insert_or_assign(r.pid, r.value);
        auto d = decodePropertyDictionary(b, t.catalog, t.registry);
        EXPECT_EQ(d, expected);
        std::vector<std::uint16_t> pids;
        for (const auto &[pid, value] : d) {
            pids.push_back(pid);
            // Lookup by pid must agree with walking the dictionary, so both ways in are checked on
            // the same entries.
            EXPECT_EQ(*d.get(pid), value);
        }
        // Searches for a neighbouring pair where the left pid is greater than or equal to the
        // right one. Finding none proves the order strictly rising, so it catches a wrong order
        // and a duplicate at once. The third stream must give 0x0002, 0x0101, 0x4B01.
        EXPECT_EQ(std::adjacent_find(pids.begin(), pids.end(), std::greater_equal<>()), pids.end());
    }
    auto d = decodePropertyDictionary(streams[2], t.catalog, t.registry);
    // Four entries, of which two share a pid, leave three.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.find(0x4B01)->second, AAFValue(aafv::Rational{3, 4}));
    EXPECT_EQ(d.find(0x4B02), d.end());
    // A failing stream fails the same way.
    auto cut = stream({{0x0101, 0x82, {1, 2, 3, 4}}, {0x0102, 0x82, {5, 6, 7, 8}}});
    cut.resize(22);
    auto e = requireError<AAFPropertyError>([&] { decodePropertyDictionary(cut, t.catalog, t.registry); });
    // Compares with the error of the full parse on the same bytes, so the two readers can't drift
    // apart in what they report.
    EXPECT_EQ(e.description(), parseError(cut).description());
}

// Dictionary blocks freed by one object are handed to the next: dictionaries
// of every size, made and dropped in turns (also on another thread), must
// each keep exactly their own entries.
TEST(PropertyStream, DictionariesKeepTheirEntriesWhileOthersComeAndGo) {
    const auto &t = tables();
    // Pids outside the catalog decode to their raw bytes, which name the stream.
    auto streamOf = [](std::uint8_t tag, std::size_t size) {
        std::vector<Prop> props;
        // With sizes up to 10 the pids run from 0xFF00 to 0xFF09. Each value holds tag, size and
        // index, so an entry that strays into another dictionary or slot is recognised by its
        // bytes.
        for (std::size_t i = 0; i < size; ++i)
            props.push_back({static_cast<std::uint16_t>(0xFF00 + i),
                             0x82,
                             {tag, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(i)}});
        return stream(props);
    };
    // An ASSERT in here leaves only the lambda, so after a failure the loop at the end still
    // checks the remaining dictionaries.
    auto check = [&](const PropertyDictionary &d, std::uint8_t tag, std::size_t size) {
        ASSERT_EQ(d.size(), size) << int(tag);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(
                *d.get(static_cast<std::uint16_t>(0xFF00 + i)),
                AAFValue(aafv::Raw{{tag, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(i)}}))
                << int(tag) << " " << i;
    };
    // Tag and size travel with the dictionary because they are all that check needs to rebuild the
    // expected entries.
    struct Live {
        PropertyDictionary d;
        std::uint8_t tag;
        std::size_t size;
    };
    std::vector<Live> live;
    std::uint8_t tag = 0;
    // Six rounds of ten use the tags 0 to 59, each once. Halving after each round, rounded up,
    // leaves 5, 8, 9, 10, 10 and 10 dictionaries, so old ones live on beside new ones.
    for (int round = 0; round < 6; ++round) {
        for (std::size_t size = 1; size <= 10; ++size, ++tag)
            live.push_back({decodePropertyDictionary(streamOf(tag, size), t.catalog, t.registry), tag, size});
        // Drop every other one, so that the next round reuses their blocks.
        std::vector<Live> kept;
        for (std::size_t i = 0; i < live.size(); ++i)
            if (i % 2 == 0)
                kept.push_back(std::move(live[i]));
        // The entries not moved over, and the emptied shells of those that were, are destroyed by
        // the end of the round at the latest, before the next round allocates.
        live = std::move(kept);
    }
    std::vector<Live> made;
    // Joined at once, so made needs no lock. Its dictionaries are created on the other thread but
    // moved and destroyed on this one. Tag 200 lies outside the range the rounds use.
    std::thread([&] {
        for (std::size_t size = 1; size <= 10; ++size)
            made.push_back({decodePropertyDictionary(streamOf(200, size), t.catalog, t.registry), 200, size});
    }).join();
    for (auto &m : made)
        live.push_back(std::move(m));
    // Destroys the moved-from objects before the check, so that doing so would show if it
    // disturbed the entries now in live.
    made.clear();
    for (const auto &l : live)
        check(l.d, l.tag, l.size);
}

TEST(PropertyStream, LargeValuesKeepValueSemantics) {
    // Large cases live behind a pointer; copies must still be deep and equal.
    AAFValue a(aafv::EnumValue{"Enum", std::string("Label"), 3});
    AAFValue b = a;
    ASSERT_NE(b.get<aafv::EnumValue>(), nullptr);
    // Different addresses prove that the copy owns a value of its own, and the next line that its
    // content is the same.
    EXPECT_NE(a.get<aafv::EnumValue>(), b.get<aafv::EnumValue>());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.valueCase(), AAFValue::Case::enumValue);
    // Asking for a case that the value doesn't hold gives null rather than a wrongly typed
    // pointer.
    EXPECT_EQ(b.get<aafv::ExtEnum>(), nullptr);
    // Type name and number stay the same and only the label goes, so the inequality shows that the
    // label takes part in the comparison.
    b = AAFValue(aafv::EnumValue{"Enum", std::nullopt, 3});
    EXPECT_NE(a, b);
    // Checked after b was overwritten: had the copy shared its storage, the label of a would be
    // gone too.
    EXPECT_EQ(shortValueText(a), shortValueText(AAFValue(aafv::EnumValue{"Enum", std::string("Label"), 3})));
    AAFValue moved = std::move(a);
    // Read through moved alone, since a was given away by the move and its content no longer
    // matters.
    EXPECT_EQ(moved.get<aafv::EnumValue>()->rawInt, 3);
}

TEST(PropertyStream, SingleReadDecodesOnlyItsValue) {
    const auto &t = tables();
    // The second value's decoder would refuse it; reading the first ignores it.
    auto b = stream({{0x4B01, 0x82, {5, 0, 0, 0, 1, 0, 0, 0}}, {0x4B02, 0x82, {1, 2, 3}}});
    EXPECT_EQ(decodeProperty(b, 0x4B01, t.catalog, t.registry), AAFValue(aafv::Rational{5, 1}));
    // The same bytes as above: the three-byte Rational fails only when its own pid is asked for.
    EXPECT_THROW(decodeProperty(b, 0x4B02, t.catalog, t.registry), AAFPropertyError);
    // A value area cut short: even the value inside the stream is absent.
    auto cut = stream({{0x0101, 0x82, {1, 2, 3, 4}}, {0x0102, 0x82, {5, 6, 7, 8}}});
    cut.resize(22);
    // A single read answers with an empty result here, although parsing the whole stream throws
    // for the same bytes. Callers of decodeProperty can't tell this case from a missing pid.
    EXPECT_FALSE(decodeProperty(cut, 0x0101, t.catalog, t.registry).has_value());
    // Header failures still fail.
    EXPECT_THROW(decodeProperty(Bytes{0x4C, 1, 0}, 1, t.catalog, t.registry), AAFPropertyError);
}

TEST(PrimitiveDecoders, ValuesAndLengths) {
    // Not only 1 counts as true: 0x02 does as well.
    EXPECT_EQ(decodeBoolValue(Bytes{0x02}), AAFValue(true));
    EXPECT_EQ(decodeBoolValue(Bytes{0x00}), AAFValue(false));
    EXPECT_EQ(decodeUInt8Value(Bytes{0xFE}), AAFValue(std::uint8_t{0xFE}));
    // The same two bytes give -1 here and 65535 in the unsigned decoder below, so only the type
    // decides about the sign.
    EXPECT_EQ(decodeInt16Value(Bytes{0xFF, 0xFF}), AAFValue(std::int16_t{-1}));
    EXPECT_EQ(decodeUInt16Value(Bytes{0xFF, 0xFF}), AAFValue(std::uint16_t{0xFFFF}));
    EXPECT_EQ(decodeVersionTypeValue(Bytes{3, 7}), AAFValue(aafv::VersionType{3, 7}));
    EXPECT_EQ(decodeRationalValue(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}),
              AAFValue(aafv::Rational{-1, 2}));
    // The round brackets make eight bytes of value 7. Braces would make the two bytes 8 and 7.
    EXPECT_EQ(decodeUInt8Array8Value(Bytes(8, 7)), AAFValue(aafv::ByteArray{Bytes(8, 7)}));
    EXPECT_EQ(decodeUInt8Array12Value(Bytes(12, 7)), AAFValue(aafv::ByteArray{Bytes(12, 7)}));
    // Returns the identifier itself, not an AAFValue. Byte 31 is the last one, so the full length
    // was taken over.
    EXPECT_EQ(decodeMobIDValue(Bytes(32, 1)).bytesLE()[31], 1);

    struct Bad {
        // A plain function pointer, so only decoders that return an AAFValue fit into the table.
        // The MobID one is therefore checked apart, after the loop.
        AAFValue (*decode)(ByteView);
        std::size_t length;
        const char *text;
    };
    const Bad bad[] = {
        {decodeUInt8Value, 2, "UInt8: expected 1 bytes, got 2"},
        {decodeBoolValue, 0, "Bool: expected 1 bytes, got 0"},
        {decodeInt16Value, 1, "Int16: expected 2 bytes, got 1"},
        {decodeUInt16Value, 3, "UInt16: expected 2 bytes, got 3"},
        {decodeVersionTypeValue, 1, "VersionType: expected 2 bytes, got 1"},
        {decodeRationalValue, 7, "Rational: expected 8 bytes, got 7"},
        {decodeUInt8Array12Value, 11, "UInt8Array12: expected 12 bytes, got 11"},
        {decodeUInt8Array8Value, 9, "UInt8Array8: expected 8 bytes, got 9"},
    };
    for (const auto &c : bad) {
        // The content is all zeros, which leaves the length as the only thing to refuse.
        Bytes b(c.length, 0);
        auto e = captureError<AAFPropertyError>([&] { c.decode(b); });
        EXPECT_EQ(e->description(), c.text);
    }
    auto e = captureError<AAFPropertyError>([] { decodeMobIDValue(Bytes(31, 0)); });
    EXPECT_EQ(e->description(), "MobID: expected 32 bytes, got 31");
}

TEST(PrimitiveDecoders, ISO7Strings) {
    // The text ends at the first NUL, and the 0x43 after it is ignored.
    EXPECT_EQ(decodeISO7String(Bytes{0x41, 0x42, 0x00, 0x43}), AAFValue(aafv::UTF16String{"AB"}));
    EXPECT_EQ(decodeISO7String(Bytes{}), AAFValue(aafv::UTF16String{""}));
    EXPECT_EQ(decodeISO7String(Bytes{0x41, 0x42}), AAFValue(aafv::UTF16String{"AB"}));
    // One byte above 0x7F empties the whole text. The valid "A" before it isn't kept.
    EXPECT_EQ(decodeISO7String(Bytes{0x41, 0x80}), AAFValue(aafv::UTF16String{""}));
}

// `corvane props` prints one record a line: a text or a stored name from the
// file is quoted with its quotes, "\" and control characters escaped, the C1
// ones (two bytes in UTF-8, U+0085 a line break to some readers) included.
TEST(PropertyStream, ValueTextKeepsEachRecordOnOneLine) {
    struct Case {
        AAFValue value;
        std::string text;
    };
    // The expected texts are mostly raw literals, where \n is a backslash and a letter. A C1
    // character is escaped byte by byte, so U+0085 appears as \xc2\x85. U+00A0 is the first code
    // after that range and passes unchanged, like the accented letters.
    const std::vector<Case> cases = {
        {AAFValue(aafv::UTF16String{"a\nb\tc\"d\\"}), R"("a\nb\tc\"d\\")"},
        {AAFValue(aafv::UTF16String{"x\xC2\x85y\xC2\x9B[2J\x7F"}), R"("x\xc2\x85y\xc2\x9b[2J\x7f")"},
        {AAFValue(aafv::UTF16String{"\xC3\xA9t\xC3\xA9 \xC2\xA0/"}), "\"\xC3\xA9t\xC3\xA9 \xC2\xA0/\""},
        {AAFValue(aafv::StrongRef{"FORGED\n!\x1B"}), R"(strongRef "FORGED\n!\x1b")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortValueText(c.value), c.text);
}
