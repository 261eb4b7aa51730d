/*
 * Checks that MXF bytes become typed objects with named properties, and that bad input gives the
 * right error or leaves the right gap. The helpers build a small file in memory: classKey picks
 * the set's class, uid gives it an identity, and oneSet wraps both into one packet for the table
 * tests. MXFFile::fromBuffer then parses the bytes, and the tests read the result through the
 * objects map, keyed by InstanceUID, and each object's data map, keyed by property name.
 * References between sets are followed through the parsed file, so its lifetime matters to some
 * tests.
 */
#include "Corvane/mxf/MXFObjects.h"
#include "support/ErrorCapture.h"
#include "support/MxfWriter.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test::mxf;
using velloc::test::descriptionThrownBy;

namespace {

// Only the last argument varies, so the tables below can name a class by its single byte xx.
Label classKey(std::uint8_t xx) {
    return setKey(0x01, xx);
}

// The bytes between the first and the last stay zero, so two IDs differ exactly when their n
// differs, and uid(2) in one set refers to the set whose InstanceUID is uid(2).
Label uid(std::uint8_t n) {
    Label l{};
    l[0] = 0xAA;
    l[15] = n;
    return l;
}

// Callers compare the result with an empty string to say that f must not throw an MXFError.
template <class F> std::string errorOf(F f) {
    return descriptionThrownBy<MXFError>(f);
}

// A file with a header partition and one set of the given class holding
// InstanceUID 1 and the entries given.
Bytes oneSet(std::uint8_t xx, std::vector<std::pair<std::uint16_t, Bytes>> entries) {
    // The list is taken by value, so putting the InstanceUID in front leaves the caller's entries
    // alone. A case therefore lists just the property under test and still gets an object stored
    // under uid(1).
    entries.insert(entries.begin(), {0x3C0A, labelBytes(uid(1))});
    return MxfFileBuilder()
        .headerPartition({.headerByteCount = 4096})
        .packet(classKey(xx), localSetValue(entries))
        .bytes();
}

} // namespace

// Checks the mapping in both directions: key to object through mxfClass, and class back to key
// through setKey. A new class belongs in the table with its byte and its kind.
TEST(MXFObjects, SetKeys) {
    struct Case {
        std::uint8_t xx;
        MXFClass cls;
        MXFKind kind;
    };
    const Case cases[] = {
        {0x2f, MXFClass::preface, MXFKind::preface},
        {0x18, MXFClass::contentStorage, MXFKind::contentStorage},
        {0x36, MXFClass::materialPackage, MXFKind::package},
        {0x37, MXFClass::sourcePackage, MXFKind::package},
        {0x3b, MXFClass::track, MXFKind::track},
        {0x3a, MXFClass::staticTrack, MXFKind::track},
        {0x39, MXFClass::eventTrack, MXFKind::track},
        {0x0f, MXFClass::sequence, MXFKind::component},
        {0x11, MXFClass::sourceClip, MXFKind::component},
        {0x14, MXFClass::timecode, MXFKind::component},
        {0x0c, MXFClass::pulldown, MXFKind::component},
        {0x09, MXFClass::filler, MXFKind::component},
        {0x0d, MXFClass::scopeReference, MXFKind::component},
        {0x05, MXFClass::essenceGroup, MXFKind::component},
        {0x44, MXFClass::multipleDescriptor, MXFKind::descriptor},
        {0x28, MXFClass::cdciDescriptor, MXFKind::descriptor},
        {0x29, MXFClass::rgbaDescriptor, MXFKind::descriptor},
        {0x5c, MXFClass::ancDataDescriptor, MXFKind::descriptor},
        {0x51, MXFClass::mpeg2VideoDescriptor, MXFKind::descriptor},
        {0x48, MXFClass::pcmDescriptor, MXFKind::descriptor},
        {0x47, MXFClass::aes3AudioDescriptor, MXFKind::descriptor},
        {0x42, MXFClass::soundDescriptor, MXFKind::descriptor},
        {0x4a, MXFClass::importDescriptor, MXFKind::descriptor},
        {0x2e, MXFClass::tapeDescriptor, MXFKind::descriptor},
        {0x32, MXFClass::networkLocator, MXFKind::locator},
        {0x23, MXFClass::essenceData, MXFKind::essenceData},
        {0x3f, MXFClass::taggedValue, MXFKind::taggedValue},
    };
    for (const auto &c : cases) {
        Label key = classKey(c.xx);
        auto object = mxfClass(labelAUID(key.data()));
        // Stops the test on an unknown key, because the lines below dereference the object.
        ASSERT_TRUE(object) << int(c.xx);
        EXPECT_EQ(object->mxfClass(), c.cls) << int(c.xx);
        EXPECT_EQ(object->kind(), c.kind) << int(c.xx);
        EXPECT_EQ(setKey(c.cls), labelAUID(key.data())) << int(c.xx);
        // A freshly made object is blank; its ID and properties come later, from the entries of
        // the set.
        EXPECT_FALSE(object->instanceID);
        EXPECT_TRUE(object->data.empty());
    }
    // Exact keys only: another version byte or another set names no class.
    Label otherVersion = classKey(0x2f);
    // The class byte is still that of the Preface, so only the version byte can make the lookup
    // fail.
    otherVersion[7] = 0x02;
    EXPECT_FALSE(mxfClass(labelAUID(otherVersion.data())));
    EXPECT_FALSE(mxfClass(labelAUID(classKey(0x30).data())));

    // A set naming no class is walked and nothing is stored.
    auto f = MXFFile::fromBuffer(
        MxfFileBuilder().packet(otherVersion, localSetValue({{0x3C0A, labelBytes(uid(1))}})).bytes());
    // The set carries a valid InstanceUID, so the map is empty because the class is unknown and
    // not because the object lacks an ID.
    EXPECT_TRUE(f->objects.empty());
    EXPECT_FALSE(f->preface);
}

// Decodes one property per case and compares both the stored value and the error text. The cases
// pin down the integer signs, the text and date rules, and which bad values throw and which are
// merely left out.
TEST(MXFObjects, DecodeCases) {
    const Bytes soundDef = labelBytes(label("060e2b34-0401-0101-0103-020202000000"));
    // A label without a known name still yields a data definition, but an empty one, so the
    // property is present in the object.
    const Bytes privateDef = labelBytes(label("060e2b34-0401-0101-0e04-020202000000"));
    // The expected constant has the two eight-byte halves exchanged: 060e2b340401010a moves from
    // the front to the back, and 0401020271010000 takes its place.
    const Bytes compression = labelBytes(label("060e2b34-0401-010a-0401-020271010000"));
    struct Case {
        const char *name;
        std::uint8_t xx;
        std::uint16_t tag;
        Bytes value;
        const char *property;
        // No value means that the property must be absent from the object. Where an error is
        // expected there is no object to look at, and this field is not compared.
        std::optional<MXFValue> expected;
        std::string error;
    };
    // The same bytes FFFFFFFE give -2 for PhaseFrame but 4294967294 for SlotID, so signedness
    // belongs to the property. The line map starts with a count of 2 and an item size of 4, and
    // its two numbers follow. 29 February 2023 does not exist, so that time is left out without an
    // error, whereas a value too short for its type throws. The bad UTF-16 name has three bytes,
    // one and a half code units.
    const Case cases[] = {
        {"sound data definition", 0x0f, 0x0201, soundDef, "DataDef", MXFDataDef{"DataDef_Sound"}, ""},
        {"private data definition", 0x11, 0x0201, privateDef, "DataDef", MXFDataDef{}, ""},
        {"Length top bit", 0x0f, 0x0202, be64(1ull << 63), "Length", MXFValue{std::uint64_t{1ull << 63}}, ""},
        {"PhaseFrame is signed", 0x0c, 0x0D04, be32(0xFFFFFFFE), "PhaseFrame", MXFValue{std::int64_t{-2}},
         ""},
        {"SlotID is unsigned", 0x3b, 0x4801, be32(0xFFFFFFFE), "SlotID", MXFValue{std::int64_t{4294967294}},
         ""},
        {"Drop 2 is false", 0x14, 0x1503, {2}, "Drop", MXFValue{false}, ""},
        {"Drop 1 is true", 0x14, 0x1503, {1}, "Drop", MXFValue{true}, ""},
        {"FPS", 0x14, 0x1502, be16(25), "FPS", MXFValue{std::int64_t{25}}, ""},
        {"EditRate", 0x3a, 0x4B01, concat({be32(30000), be32(1001)}), "EditRate", MXFRational{30000, 1001},
         ""},
        {"Origin", 0x39, 0x4B02, be64(~0ull), "Origin", MXFValue{std::int64_t{-1}}, ""},
        {"package name", 0x36, 0x4402, utf16be(u"Reel 1"), "Name", MXFValue{std::string("Reel 1")}, ""},
        {"valid creation time", 0x37, 0x4405, timestamp(2024, 2, 29, 8, 5, 0), "CreationTime",
         MXFTimestamp{2024, 2, 29, 8, 5, 0}, ""},
        {"invalid creation time", 0x37, 0x4405, timestamp(2023, 2, 29, 8, 5, 0), "CreationTime", std::nullopt,
         ""},
        {"compression swapped", 0x28, 0x3201, compression, "Compression",
         MXFValue{labelConstant("04010202-7101-0000-060e-2b340401010a")}, ""},
        {"channels", 0x42, 0x3D07, be32(2), "Channels", MXFValue{std::int64_t{2}}, ""},
        {"block align", 0x48, 0x3D0A, be16(6), "BlockAlign", MXFValue{std::int64_t{6}}, ""},
        {"locked", 0x47, 0x3D02, {1}, "Locked", MXFValue{true}, ""},
        {"line map", 0x51, 0x320D, concat({be32(2), be32(4), be32(21), be32(584)}), "VideoLineMap",
         MXFValue{std::vector<std::int32_t>{21, 584}}, ""},
        {"URL", 0x32, 0x4001, utf16be(u"file:///a.mxf"), "URLString", MXFValue{std::string("file:///a.mxf")},
         ""},
        {"unknown indirect stores nothing", 0x3f, 0x5003, Bytes(20, 0x11), "Value", std::nullopt, ""},
        {"tag of another class ignored", 0x3b, 0x3D07, be32(2), "Channels", std::nullopt, ""},
        {"short SlotID",
         0x3b,
         0x4801,
         {0, 1},
         "SlotID",
         std::nullopt,
         "MXF data truncated while reading u32be"},
        {"short MobID", 0x37, 0x4401, Bytes(20, 0), "MobID", std::nullopt,
         "MXF data truncated while reading MobID (need 32 bytes, got 20)"},
        {"bad UTF-16",
         0x36,
         0x4402,
         {0, 'A', 0},
         "Name",
         std::nullopt,
         "malformed MXF data: invalid UTF-16BE string"},
    };
    for (const auto &c : cases) {
        // Declared outside the lambda so that the file survives it; when fromBuffer throws, the
        // assignment never happens and f stays null.
        std::shared_ptr<MXFFile> f;
        EXPECT_EQ(errorOf([&] {
                      f = MXFFile::fromBuffer(oneSet(c.xx, {{c.tag, c.value}}));
                  }),
                  c.error)
            << c.name;
        // A case that threw has had its message compared already and has no objects to inspect.
        if (!f)
            continue;
        // Must hold before begin() is dereferenced below.
        ASSERT_EQ(f->objects.size(), 1u) << c.name;
        const auto &data = f->objects.begin()->second->data;
        auto it = data.find(c.property);
        // Turns a missing property into an empty optional, so that one comparison covers both
        // absent and present values.
        EXPECT_EQ(it == data.end() ? std::nullopt : std::optional(it->second), c.expected) << c.name;
    }
}

// Length is stored unsigned and can exceed what intValue returns. Here 2^63 is
// 9223372036854775808, one more than INT64_MAX, and must come back as INT64_MAX instead of
// wrapping to a negative number.
TEST(MXFObjects, IntValueCapsUnsigned) {
    auto f = MXFFile::fromBuffer(oneSet(0x0f, {{0x0202, be64(1ull << 63)}, {0x0201, Bytes(16, 0)}}));
    auto object = f->objects.at(labelAUID(uid(1).data()));
    EXPECT_EQ(object->intValue("Length"), INT64_MAX);
    // The property exists but holds a data definition, so asking for an integer gives nothing,
    // just as a missing name does.
    EXPECT_EQ(object->intValue("DataDef"), std::nullopt);
    EXPECT_EQ(object->intValue("Missing"), std::nullopt);
}

TEST(MXFObjects, InstanceIDsAndPreface) {
    // A zero-length InstanceUID leaves the object unstored; the Preface is kept anyway.
    auto f = MXFFile::fromBuffer(
        MxfFileBuilder()
            .packet(classKey(0x2f), localSetValue({{0x3C0A, {}},
                                                   {0x3B02, timestamp(2024, 1, 1, 0, 0, 0)},
                                                   {0x3B03, labelBytes(uid(9))}}))
            .bytes());
    EXPECT_TRUE(f->objects.empty());
    ASSERT_TRUE(f->preface);
    // The entries after the empty InstanceUID are still read. No set in this file has uid(9),
    // which shows that the reference is stored as an ID without looking for its target.
    EXPECT_EQ(f->preface->data.at("ContentStorage"), MXFValue{MXFRef{labelAUID(uid(9).data())}});

    // A later set with the same InstanceUID replaces the earlier one.
    auto twice = MXFFile::fromBuffer(
        MxfFileBuilder()
            .packet(classKey(0x36),
                    localSetValue({{0x3C0A, labelBytes(uid(1))}, {0x4402, utf16be(u"first")}}))
            .packet(classKey(0x37),
                    localSetValue({{0x3C0A, labelBytes(uid(1))}, {0x4402, utf16be(u"second")}}))
            .bytes());
    ASSERT_EQ(twice->objects.size(), 1u);
    // The class comes from the second packet, so the whole object was replaced, not merged into
    // the material package.
    EXPECT_EQ(twice->objects.begin()->second->mxfClass(), MXFClass::sourcePackage);
}

// The primer maps tag numbers to labels, and a property can be found through its label even when
// the tag number means nothing by itself. The builder gets its tags first, then writes the primer,
// then the set that uses them.
TEST(MXFObjects, DynamicTagsThroughThePrimer) {
    Label resolutionID = label("a0240060-94eb-75cb-ce2a-ca4d51ab11d3");
    Label subDescriptors = label("060e2b34-0101-0109-0601-010406100000");
    Label unknown = label("060e2b34-0101-0101-0101-010101010101");
    auto f =
        MXFFile::fromBuffer(MxfFileBuilder()
                                .tag(0xFF01, resolutionID)
                                .tag(0x3D07, subDescriptors) // a known tag number, mapped to another label
                                .tag(0xFF03, unknown)
                                .primer()
                                .packet(classKey(0x28), localSetValue({{0x3C0A, labelBytes(uid(1))},
                                                                       {0xFF01, be32(1235)},
                                                                       {0xFF03, be32(7)},
                                                                       {0x3D07, batch({uid(2)})}}))
                                .bytes());
    const auto &data = f->objects.at(labelAUID(uid(1).data()))->data;
    EXPECT_EQ(data.at("ResolutionID"), MXFValue{std::int64_t{1235}});
    EXPECT_EQ(data.at("SubDescriptors"), MXFValue{std::vector<MXFRef>{{labelAUID(uid(2).data())}}});
    // The three are ResolutionID, SubDescriptors and Channels. Tag 0xFF03 has a label that names
    // no property and adds nothing, and the InstanceUID is not counted among the data.
    EXPECT_EQ(data.size(), 3u); // plus the local decoding of 0x3D07 as "Channels"
}

// The storage lists uid(2), uid(7) and uid(3), but no set has uid(7); likewise the material
// package points to a descriptor uid(8) that does not exist.
TEST(MXFObjects, DanglingReferences) {
    auto f = MXFFile::fromBuffer(
        MxfFileBuilder()
            .packet(classKey(0x18),
                    localSetValue({{0x3C0A, labelBytes(uid(1))}, {0x1901, batch({uid(2), uid(7), uid(3)})}}))
            .packet(classKey(0x36),
                    localSetValue({{0x3C0A, labelBytes(uid(2))}, {0x4701, labelBytes(uid(8))}}))
            .packet(classKey(0x37), localSetValue({{0x3C0A, labelBytes(uid(3))}}))
            .bytes());
    auto storage = f->objects.at(labelAUID(uid(1).data()));
    auto packages = storage->refs("Packages");
    // The missing uid(7) is skipped without leaving a null entry, and the other two keep their
    // order in the list. Callers cannot use a position here as a position in the stored list.
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0]->mxfClass(), MXFClass::materialPackage);
    EXPECT_EQ(packages[1]->mxfClass(), MXFClass::sourcePackage);
    EXPECT_FALSE(packages[0]->ref("Descriptor"));
    // An unknown property name gives an empty list, not an error.
    EXPECT_TRUE(storage->refs("Missing").empty());
    EXPECT_FALSE(storage->ref("Packages")); // a list is not a single reference

    // References resolve only while the file lives.
    f.reset();
    // The stored list of IDs is still in the object, but nothing is left to look them up in. Code
    // that follows references must keep the MXFFile alive.
    EXPECT_TRUE(storage->refs("Packages").empty());
}

TEST(MXFObjects, SetLengthOverstatesItsEntries) {
    // The last value reads into the bytes after the set, bounded by the file.
    Bytes file = oneSet(0x42, {{0x3D07, be32(2)}});
    // The partition packet takes 17 bytes of key and length plus 88 of value, 105 in all; 16 more
    // for the set's key put its length at offset 121. A change to what oneSet writes before the
    // set moves this offset.
    std::size_t lengthAt = 17 + 88 + 16; // the partition packet, then the set's key
    // The set really holds 28 bytes: 20 for the InstanceUID entry and 8 for the channel count,
    // each with a four-byte header. Claiming 32 makes the reader expect one more entry header
    // where the file has already ended. Adding to the byte works because the length fits in one
    // byte and stays below 128.
    file[lengthAt] = static_cast<std::uint8_t>(file[lengthAt] + 4);
    EXPECT_EQ(errorOf([&] { MXFFile::fromBuffer(file); }),
              "MXF data truncated while reading local set tag header");
}
