/*
 * Checks how the sets of an MXF header become an MXFMetadata tree and how that tree is written to
 * and read from JSON. Each case builds a file in memory, mostly through Sets, which gives every
 * set a small number as its identity so that references can be written as numbers.
 * MXFFile::fromBuffer scans the bytes and MXFMetadata::fromFile then follows the references from
 * the preface through the content storage to packages, tracks, components and descriptors. The
 * later tests feed it cyclic, shared, very deep or cut input and pin down the limit, error or
 * diagnostic that results.
 */
#include "Corvane/mxf/MXFKLV.h"
#include "Corvane/mxf/MXFMetadata.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "support/ErrorCapture.h"
#include "support/HostileMediaShapes.h"
#include "support/MxfWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace velloc::test::mxf;
using velloc::test::descriptionThrownBy;

namespace {

Label classKey(std::uint8_t xx) {
    return setKey(0x01, xx);
}

// The number goes into the last two bytes, high byte first, so each 16-bit number gives a
// different identity. The fixed first byte keeps even number 0 from being an all-zero label.
Label uid(std::uint16_t n) {
    Label l{};
    l[0] = 0xBB;
    l[14] = static_cast<std::uint8_t>(n >> 8);
    l[15] = static_cast<std::uint8_t>(n);
    return l;
}

// Header metadata as a list of sets, each with its InstanceUID first.
class Sets {
  public:
    // The entries are taken by value because the InstanceUID is inserted in front of them. That
    // entry is what references in other sets are matched against, so two sets in one file need
    // different ids.
    Sets &set(std::uint8_t xx, std::uint16_t id, std::vector<std::pair<std::uint16_t, Bytes>> entries) {
        entries.insert(entries.begin(), {0x3C0A, labelBytes(uid(id))});
        builder_.packet(classKey(xx), localSetValue(entries));
        return *this;
    }
    // A Preface and a content storage listing the packages.
    Sets &top(const std::vector<std::uint16_t> &packages) {
        // These are references only. The test has to add the package sets itself, and ids 1 and 2
        // are already taken by the preface and the storage. The preface names OPAtom, which lets a
        // test tell its pattern from the one in a partition pack.
        std::vector<Label> refs;
        for (auto p : packages)
            refs.push_back(uid(p));
        set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}, {0x3B09, labelBytes(opLabel(0x10, 0))}});
        return set(0x18, 2, {{0x1901, batch(refs)}});
    }
    // Gives access to packets that are not sets. Packets are written in call order, so a header
    // partition has to be added before the first set.
    MxfFileBuilder &builder() { return builder_; }
    // The scanned file is a temporary that lives until fromFile returns, so the metadata cannot
    // refer back to it afterwards.
    MXFMetadata parse() { return MXFMetadata::fromFile(*MXFFile::fromBuffer(builder_.bytes())); }

  private:
    MxfFileBuilder builder_;
};

Bytes refs(std::initializer_list<std::uint16_t> ids) {
    std::vector<Label> labels;
    for (auto id : ids)
        labels.push_back(uid(id));
    return batch(labels);
}

// The scan and the metadata builder both run inside parse(), so the type caught here has to cover
// the errors of both.
template <class F> std::string errorOf(F f) {
    return descriptionThrownBy<CorvaneError>(f);
}

const Bytes pictureDef = labelBytes(label("060e2b34-0401-0101-0103-020201000000"));

} // namespace

TEST(MXFMetadata, WholeFile) {
    Sets s;
    // The declared 1 MiB of header is far more than the file holds, so the scan bound lies beyond
    // each set and the essence packet. The pattern OP1a differs from the OPAtom that top() puts in
    // the preface, and the result must show the partition's.
    s.builder().headerPartition(
        {.kag = 512, .headerByteCount = 1u << 20, .operationalPattern = opLabel(1, 1)});
    // Four references but three packages: 40 leads to a track set and is dropped without an error.
    s.top({10, 20, 30, 40});
    // A package with good and bad properties side by side. 29 February 2023 does not exist, so the
    // modified time must be missing while the valid creation time is kept, and the descriptor
    // reference leads to the locator 99, so there is no descriptor.
    s.set(0x36, 10,
          {{0x4401, umid({1, 2, 3})},
           {0x4402, utf16be(u"Clip A")},
           {0x4405, timestamp(2024, 2, 29, 8, 5, 0)},
           {0x4404, timestamp(2023, 2, 29, 0, 0, 0)},
           {0x4403, refs({11, 12})},
           {0x4701, labelBytes(uid(99))}});
    s.set(0x3b, 11,
          {{0x4801, be32(1)}, {0x4B01, concat({be32(30000), be32(1001)})}, {0x4803, labelBytes(uid(13))}});
    // The numerator 0xFFFFFFFF does not fit a signed 32-bit number and must come out as
    // 2147483647, not as -1. The segment is the clip 16 itself, with no sequence in between.
    s.set(0x3a, 12,
          {{0x4801, be32(2)}, {0x4B01, concat({be32(0xFFFFFFFF), be32(1)})}, {0x4803, labelBytes(uid(16))}});
    // The track's duration and data definition are checked further down, yet the track set has
    // neither: both come from this sequence.
    s.set(0x0f, 13, {{0x0201, pictureDef}, {0x0202, be64(250)}, {0x1001, refs({14, 15})}});
    s.set(0x11, 14,
          {{0x0201, pictureDef},
           {0x0202, be64(250)},
           {0x1201, be64(5)},
           {0x1101, umid({9})},
           {0x1102, be32(1)}});
    s.set(0x14, 15, {{0x0202, be64(250)}, {0x1501, be64(90000)}, {0x1502, be16(25)}, {0x1503, {1}}});
    s.set(0x11, 16, {{0x0202, be64(3)}});
    s.set(0x32, 99, {{0x4001, utf16be(u"x")}}); // a Descriptor reference that leads to a locator
    s.set(0x37, 20, {{0x4701, labelBytes(uid(21))}});
    // The descriptor lists one real locator and one package set, and only the first adds a path.
    // The compression label is expected with its halves exchanged, so 04010202-7101-0000 comes
    // first.
    s.set(0x28, 21,
          {{0x3203, be32(1920)},
           {0x3202, be32(1080)},
           {0x3001, concat({be32(25), be32(1)})},
           {0x2F01, refs({22, 23})},
           {0x3201, labelBytes(label("060e2b34-0401-010a-0401-020271010000"))}});
    s.set(0x32, 22, {{0x4001, utf16be(u"file:///media/a.mxf")}});
    s.set(0x36, 23, {});                  // not a locator: adds nothing
    s.set(0x37, 30, {});                  // a source package without a descriptor
    s.set(0x3b, 40, {{0x4801, be32(1)}}); // not a package: left out
    s.builder().packet(label("060e2b34-0102-0101-0d01-030115010500"), Bytes(10, 0));
    MXFMetadata m = s.parse();

    EXPECT_EQ(m.operationalPattern, "060e2b34-0401-0101-0d01-020101010000");
    EXPECT_EQ(m.operationalPatternName, "OP1a");
    EXPECT_EQ(m.kagSize, 512);
    ASSERT_EQ(m.packages.size(), 3u);
    const auto &material = m.packages[0];
    EXPECT_EQ(material.kind, "material");
    EXPECT_EQ(material.name, "Clip A");
    EXPECT_EQ(material.creationTime, "2024-02-29T08:05:00Z");
    EXPECT_FALSE(material.modifiedTime);
    EXPECT_FALSE(material.descriptor);
    // The 32 bytes of the identifier print as 64 hex digits.
    ASSERT_TRUE(material.mobID);
    EXPECT_EQ(material.mobID->hex().size(), 64u);
    ASSERT_EQ(material.tracks.size(), 2u);
    const auto &timeline = material.tracks[0];
    EXPECT_EQ(timeline.kind, "timeline");
    EXPECT_EQ(timeline.editRate, AAFParsedRational(30000, 1001));
    EXPECT_EQ(timeline.duration, 250);
    EXPECT_EQ(timeline.dataDefName, "DataDef_Picture");
    EXPECT_EQ(timeline.dataDefKind, "Picture");
    ASSERT_EQ(timeline.components.size(), 2u);
    EXPECT_EQ(timeline.components[0].kind, "MXFSourceClip");
    EXPECT_EQ(timeline.components[0].startTime, 5);
    EXPECT_EQ(timeline.components[0].sourceTrackID, 1);
    EXPECT_TRUE(timeline.components[0].sourcePackageID);
    EXPECT_EQ(timeline.components[1].kind, "MXFTimecode");
    EXPECT_EQ(timeline.components[1].timecodeStart, 90000);
    EXPECT_EQ(timeline.components[1].timecodeFPS, 25);
    EXPECT_EQ(timeline.components[1].timecodeDropFrame, true);
    const auto &still = material.tracks[1];
    EXPECT_EQ(still.kind, "static");
    EXPECT_EQ(still.editRate, AAFParsedRational(2147483647, 1));
    ASSERT_EQ(still.components.size(), 1u); // a segment that is a clip is its own one component
    EXPECT_EQ(still.components[0].kind, "MXFSourceClip");
    EXPECT_EQ(still.duration, 3);

    // Only package 20 contributes: the material package's reference led to a locator and package
    // 30 has none.
    auto descriptors = m.descriptors();
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors[0].className, "MXFCDCIDescriptor");
    EXPECT_EQ(descriptors[0].storedWidth, 1920);
    EXPECT_EQ(descriptors[0].compression, "04010202-7101-0000-060e-2b340401010a");
    EXPECT_EQ(descriptors[0].locators, std::vector<std::string>{"file:///media/a.mxf"});
    EXPECT_FALSE(descriptors[0].fileDescriptors);
    ASSERT_TRUE(m.essenceElementKey);
    EXPECT_EQ(*m.essenceElementKey, "060e2b34010201010d01030115010500");

    // The JSON reads back to the same JSON.
    std::string json = encodeJSONText(m);
    // Comparing texts shows that nothing encoded is lost in decoding without needing an equality
    // operator on the whole tree.
    EXPECT_EQ(encodeJSONText(decodeJSONText<MXFMetadata>(json)), json);
    // A descriptor that is not a multiple descriptor has no list at all, and then the key is left
    // out instead of being written as null or as an empty list.
    EXPECT_EQ(json.find("file_descriptors"), std::string::npos);
    EXPECT_NE(json.find("\"edit_rate\":{\"num\":30000,\"den\":1001}"), std::string::npos);
}

TEST(MXFMetadata, Errors) {
    struct Case {
        const char *name;
        std::function<void(Sets &)> build;
        std::string error;
    };
    const std::string none = "no MXF header metadata found (preface/content storage missing)";
    // A missing preface, a missing storage, a dangling reference and a reference to the wrong kind
    // of set all end in the same message.
    const Case cases[] = {
        {"no preface", [](Sets &s) { s.set(0x18, 2, {}); }, none},
        {"preface without storage", [](Sets &s) { s.set(0x2f, 1, {}); }, none},
        {"storage reference to a package",
         [](Sets &s) {
             // Id 2 exists but belongs to a package set, so finding the identity is not enough;
             // the kind of set must match as well.
             s.set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}});
             s.set(0x36, 2, {});
         },
         none},
        {"dangling storage reference",
         [](Sets &s) {
             s.set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}});
         },
         none},
        {"scan error passes through",
         [](Sets &s) {
             s.top({});
             // The sets before it are complete, but a bare key follows with no length. The scan
             // fails before any metadata is built, and its own message has to reach the caller
             // unchanged.
             s.builder().raw(labelBytes(classKey(0x36)));
         },
         "MXF data truncated while reading BER length"},
    };
    for (const auto &c : cases) {
        Sets s;
        c.build(s);
        EXPECT_EQ(errorOf([&] { s.parse(); }), c.error) << c.name;
    }
}

TEST(MXFMetadata, WithoutHeaderPartition) {
    Sets s;
    s.top({});
    std::string json = encodeJSONText(s.parse());
    // Values that only a partition pack can supply are left out of the JSON, while the package
    // list is written even when it is empty. The pattern is OPAtom because, without a pack, the
    // preface is the only source.
    EXPECT_EQ(json.find("kag_size"), std::string::npos);
    EXPECT_EQ(json.find("mxf_version"), std::string::npos);
    EXPECT_NE(json.find("\"operational_pattern_name\":\"OPAtom\""), std::string::npos);
    EXPECT_NE(json.find("\"packages\":[]"), std::string::npos);
}

TEST(MXFMetadata, MultipleDescriptors) {
    // 30 -> 31 -> 30 and 31 -> 31: loops back are not followed.
    Sets s;
    s.top({10});
    s.set(0x37, 10, {{0x4701, labelBytes(uid(30))}});
    // Descriptor 30 keeps 31 and 32. Inside 31 the reference to 30 is its parent and 31 is itself,
    // so only the sound descriptor 33 remains.
    s.set(0x44, 30, {{0x3F01, refs({31, 32, 31})}});
    s.set(0x44, 31, {{0x3F01, refs({30, 31, 33})}});
    s.set(0x44, 32, {});
    s.set(0x42, 33, {{0x3D07, be32(2)}});
    MXFMetadata m = s.parse();
    ASSERT_TRUE(m.packages[0].descriptor);
    const auto &top = *m.packages[0].descriptor;
    ASSERT_TRUE(top.fileDescriptors);
    ASSERT_EQ(top.fileDescriptors->size(), 2u); // the repeated 31 is followed once
    const auto &inner = (*top.fileDescriptors)[0];
    ASSERT_TRUE(inner.fileDescriptors);
    ASSERT_EQ(inner.fileDescriptors->size(), 1u);
    // The two channels identify the remaining entry as the sound descriptor 33.
    EXPECT_EQ((*inner.fileDescriptors)[0].channels, 2);
    // A multiple descriptor without the property still writes the empty list.
    const auto &empty = (*top.fileDescriptors)[1];
    ASSERT_TRUE(empty.fileDescriptors);
    EXPECT_TRUE(empty.fileDescriptors->empty());
    EXPECT_NE(encodeJSONText(empty).find("\"file_descriptors\":[]"), std::string::npos);
}

TEST(MXFMetadata, SharedReferencesCannotMultiply) {
    // 20 packages share 100 tracks that share one sequence of 100 components:
    // a file of tens of KB that would build 200,000 records.
    Sets s;
    // The number ranges 1000, 2000, 3000 and 4000 are far enough apart that no two sets share an
    // identity.
    std::vector<std::uint16_t> packages;
    for (std::uint16_t p = 0; p < 20; ++p)
        packages.push_back(1000 + p);
    s.top(packages);
    std::vector<Label> tracks, components;
    for (std::uint16_t t = 0; t < 100; ++t)
        tracks.push_back(uid(2000 + t));
    for (std::uint16_t c = 0; c < 100; ++c)
        components.push_back(uid(3000 + c));
    // Each package lists the same hundred tracks. A shared set is built again under each parent,
    // so the records multiply to 20 x 100 x 100 = 200,000, twice the limit.
    for (auto p : packages)
        s.set(0x36, p, {{0x4403, batch(tracks)}});
    for (std::uint16_t t = 0; t < 100; ++t)
        s.set(0x3b, 2000 + t, {{0x4803, labelBytes(uid(4000))}});
    s.set(0x0f, 4000, {{0x1001, batch(components)}});
    for (std::uint16_t c = 0; c < 100; ++c)
        s.set(0x09, 3000 + c, {});
    EXPECT_EQ(errorOf([&] { s.parse(); }),
              "malformed MXF data: header metadata builds more than 100000 records");

    // One reference repeated thousands of times in a list is followed once.
    Sets repeated;
    repeated.top({10});
    // Repeats within one list are dropped, unlike a set shared by several parents, so 4000
    // references to track 11 give one track.
    std::vector<Label> same(4000, uid(11));
    repeated.set(0x36, 10, {{0x4403, batch(same)}});
    repeated.set(0x3b, 11, {});
    EXPECT_EQ(repeated.parse().packages[0].tracks.size(), 1u);
}

TEST(MXFMetadata, DataDefKinds) {
    struct Case {
        std::optional<std::string> name, kind;
    };
    // The kind is the name without the DataDef_ prefix and without Legacy after it; either may be
    // missing. What remains is kept whole, so PictureWithMatte does not shrink to Picture, and no
    // name gives no kind.
    const Case cases[] = {
        {"DataDef_LegacyPicture", "Picture"}, {"DataDef_PictureWithMatte", "PictureWithMatte"},
        {"DataDef_Sound", "Sound"},           {"LegacySound", "Sound"},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dataDefKind(c.name), c.kind);
}

TEST(MXFMetadata, DecodingRequiresItsKeys) {
    // Each text lacks a required key one level further down: the package list, then a package's
    // tracks, then the contents of a track. A descriptor with only its class name is refused as
    // well.
    EXPECT_THROW(decodeJSONText<MXFMetadata>("{}"), std::exception);
    EXPECT_THROW(decodeJSONText<MXFMetadata>(R"({"packages":[{"kind":"source"}]})"), std::exception);
    EXPECT_THROW(decodeJSONText<MXFMetadata>(R"({"packages":[{"kind":"source","tracks":[{"kind":"x"}]}]})"),
                 std::exception);
    EXPECT_THROW(decodeJSONText<MXFParsedDescriptor>(R"({"class_name":"MXFCDCIDescriptor"})"),
                 std::exception);
    // The smallest accepted document. The track list may be empty but must be there, while the KAG
    // size may be missing.
    auto m = decodeJSONText<MXFMetadata>(R"({"packages":[{"kind":"source","tracks":[]}]})");
    EXPECT_EQ(m.packages.size(), 1u);
    EXPECT_FALSE(m.kagSize);
}

namespace {

// A source package whose descriptor is the first of `depth` multiple
// descriptors, each holding the next as its one file descriptor, the last
// holding a sound descriptor.
Sets nestedDescriptors(std::uint16_t depth) {
    Sets s;
    s.top({10});
    s.set(0x37, 10, {{0x4701, labelBytes(uid(100))}});
    // Ids run from 100 upwards, so descriptor 100 + level refers to 101 + level and the last one
    // refers to the sound descriptor at 100 + depth. At depth 20000 the highest id is 20100, which
    // still fits 16 bits. The cast is needed because a braced list does not allow narrowing from
    // int.
    for (std::uint16_t level = 0; level < depth; ++level)
        s.set(0x44, 100 + level, {{0x3F01, refs({static_cast<std::uint16_t>(101 + level)})}});
    s.set(0x42, 100 + depth, {{0x3D07, be32(2)}});
    return s;
}

// Follows the first file descriptor at each level with a loop, so the count itself needs no stack
// for deep chains. It stops at a missing list as well as at an empty one, and a descriptor without
// children counts as 0.
int nestingOf(const MXFParsedDescriptor &d) {
    int levels = 0;
    for (const MXFParsedDescriptor *at = &d; at->fileDescriptors && !at->fileDescriptors->empty();
         at = &at->fileDescriptors->front())
        ++levels;
    return levels;
}

} // namespace

// Real files nest once; a chain thousands deep (a 1.4 MB file at 20,000)
// once exhausted the stack, and at 12,000 wrote gigabytes of JSON.
TEST(MXFMetadata, DescriptorNestingIsCapped) {
    // It has to be a constant expression: the table below puts it into a 16-bit field inside
    // braces, which a run-time int could not enter without a narrowing error.
    constexpr int cap = MXFMetadata::maxDescriptorNesting;
    struct Case {
        std::uint16_t depth;
        int built; // levels of file descriptors in the record
        bool capped;
    };
    // The rows sit on both sides of the limit. A chain of exactly cap levels is built whole with
    // no diagnostic, one more level is cut, and 20000 levels must give the same size of record as
    // cap + 1.
    const Case cases[] = {
        {1, 1, false},
        {cap, cap, false},
        {cap + 1, cap, true},
        {20000, cap, true},
    };
    for (const Case &c : cases) {
        Sets s = nestedDescriptors(c.depth);
        const MXFMetadata m = s.parse();
        ASSERT_TRUE(m.packages[0].descriptor) << c.depth;
        EXPECT_EQ(nestingOf(*m.packages[0].descriptor), c.built) << c.depth;
        EXPECT_EQ(m.diagnostics.has_value(), c.capped) << c.depth;
        const std::string json = encodeJSONText(m);
        // The text must stay small at each depth, so what is written depends on the levels built
        // and not on the levels in the file.
        EXPECT_LT(json.size(), 16u * 1024) << c.depth;
        if (!c.capped) {
            EXPECT_EQ(json.find("\"diagnostics\""), std::string::npos) << c.depth;
            continue;
        }
        // One diagnostic for the whole chain, however many levels were left out.
        ASSERT_EQ(m.diagnostics->size(), 1u) << c.depth;
        const AAFParsedDiagnostic &d = m.diagnostics->front();
        EXPECT_EQ(d.code, "mxf.descriptor_nesting_capped");
        EXPECT_EQ(d.layer, "mxf");
        EXPECT_EQ(d.detail.at("limit"), std::to_string(cap));
        EXPECT_NE(json.find("\"code\":\"mxf.descriptor_nesting_capped\""), std::string::npos);
    }
}

// A clip-wrapped essence element whose declared length runs past the end of
// the file: its key, offset and length are reported as declared, with a
// diagnostic that the file is cut.
TEST(MXFMetadata, CutEssenceElement) {
    const Label essence = label("060e2b34-0102-0101-0d01-030115010500");
    struct Case {
        const char *name;
        std::size_t declared;
        std::size_t present;
    };
    // The first row is the control without a diagnostic. In the last row nothing of the value is
    // present, so its offset equals the file size and points just past the last byte.
    const Case cases[] = {
        {"whole", 4000, 4000},
        {"cut inside the value", 100000, 1000},
        {"cut right after the length", 100000, 0},
    };
    for (const Case &c : cases) {
        Sets s;
        // The header size has to be generous: a packet whose value starts past the bound of a
        // closed header is not read, and the essence would then go unnoticed.
        s.builder().headerPartition({.kag = 1, .headerByteCount = 4096});
        s.top({});
        Bytes file = s.builder().packet(essence, Bytes(c.declared, 0x5A), 8).bytes();
        // The packet is written in full and the tail is then removed, so its length field keeps
        // the declared value. With 100000 declared and 1000 present, 99000 bytes go.
        file.resize(file.size() - (c.declared - c.present));
        const MXFMetadata m = MXFMetadata::fromFile(*MXFFile::fromBuffer(file));
        EXPECT_EQ(m.essenceElementKey, "060e2b34010201010d01030115010500") << c.name;
        // The essence is the last packet, so its value starts as many bytes before the end of the
        // file as are present of it.
        EXPECT_EQ(m.essenceByteOffset, static_cast<std::int64_t>(file.size() - c.present)) << c.name;
        EXPECT_EQ(m.essenceByteLength, static_cast<std::int64_t>(c.declared)) << c.name;
        if (c.present == c.declared) {
            EXPECT_FALSE(m.diagnostics) << c.name;
            continue;
        }
        ASSERT_TRUE(m.diagnostics) << c.name;
        ASSERT_EQ(m.diagnostics->size(), 1u) << c.name;
        const AAFParsedDiagnostic &d = m.diagnostics->front();
        EXPECT_EQ(d.code, "mxf.essence_cut") << c.name;
        EXPECT_EQ(d.detail.at("declared_length"), std::to_string(c.declared)) << c.name;
        EXPECT_EQ(d.detail.at("present_length"), std::to_string(c.present)) << c.name;
        EXPECT_EQ(d.detail.at("file_size"), std::to_string(file.size())) << c.name;
    }
}

// Nine multiple descriptors, each listing all nine and 4,000 references that
// name no set: every visit looked at 4,009 references, and the builder made
// tens of thousands of visits before its record cap stopped it.
TEST(MXFMetadata, DescriptorWebStopsAtItsReferenceBudget) {
    // The expected text is built from the reader's own constant, so changing the limit does not
    // break this test.
    EXPECT_EQ(errorOf([] {
                  MXFMetadata::fromFile(*MXFFile::fromBuffer(velloc::test::mxfDescriptorWebFile(9, 4000)));
              }),
              "malformed MXF data: header metadata makes the reader look at more than " +
                  std::to_string(MXFMetadata::maxReferencesScanned) + " references");
    // The same web with short lists stays within the budget and is built.
    const MXFMetadata small =
        MXFMetadata::fromFile(*MXFFile::fromBuffer(velloc::test::mxfDescriptorWebFile(3, 10)));
    ASSERT_TRUE(small.packages.at(0).descriptor);
    // Three descriptors list all three plus ten references that lead nowhere. The top one skips
    // itself and the ten, which leaves two.
    EXPECT_EQ(small.packages[0].descriptor->fileDescriptors->size(), 2u);
}

// An entry whose length runs past the end of its set is cut at the set's
// end: the package's Name no longer takes in the next set's key, and the next
// set is still read.
TEST(MXFMetadata, EntryRunningPastItsSetIsCutThere) {
    struct Case {
        const char *name;
        std::uint16_t extra; // bytes the Name's length claims beyond its set
    };
    // The Name is 8 bytes long. Claiming 24 more would cover the next set's 16-byte key and 8
    // bytes after it. 60000 more gives 60008, which still fits the 16-bit length field and runs
    // past the end of the file.
    const Case cases[] = {{"within the set", 0}, {"past the set", 24}, {"past the file", 60000}};
    for (const Case &c : cases) {
        Sets s;
        s.top({10, 20});
        Bytes package = localSetValue({{0x3C0A, labelBytes(uid(10))}, {0x4402, utf16be(u"Clip")}});
        // The InstanceUID entry takes 4 + 16 bytes and the Name's tag 2 more, so the length field
        // sits at bytes 22 and 23 of the set's value.
        const std::size_t nameLength = 16 + 4 + 2; // after the InstanceUID entry and the Name's tag
        const std::uint16_t declared = static_cast<std::uint16_t>(8 + c.extra);
        package[nameLength] = static_cast<std::uint8_t>(declared >> 8);
        package[nameLength + 1] = static_cast<std::uint8_t>(declared);
        // Only the entry's length was changed. The packet's own length is written from the real
        // size of the set, so the scan still knows where the next set begins.
        s.builder().packet(classKey(0x36), package);
        s.set(0x37, 20, {{0x4402, utf16be(u"Next")}});
        const MXFMetadata m = s.parse();
        ASSERT_EQ(m.packages.size(), 2u) << c.name;
        EXPECT_EQ(m.packages[0].name, "Clip") << c.name;
        // Reading the second name shows that the scan went on from the end of the first set and
        // not from where the overlong entry claimed to end.
        EXPECT_EQ(m.packages[1].name, "Next") << c.name;
        if (c.extra == 0) {
            EXPECT_FALSE(m.diagnostics) << c.name;
            continue;
        }
        ASSERT_TRUE(m.diagnostics) << c.name;
        ASSERT_EQ(m.diagnostics->size(), 1u) << c.name;
        EXPECT_EQ(m.diagnostics->front().code, "mxf.local_set_entry_cut") << c.name;
        EXPECT_EQ(m.diagnostics->front().detail.at("entries"), "1") << c.name;
    }
}
