// Identifications, the header record, ISO dates and the linked media that no
// essence of the walk uses.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/HeaderRecords.h"
#include "support/EssenceBuilder.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

// Fractions of a second are dropped, not rounded: 999000000 nanoseconds still print as second 07.
// Second -1 must fall on the previous day, so the split into days and time has to round down, not
// toward zero. 2000 is a leap year because it divides by 400, and the last case is the final
// second with a four-digit year.
TEST(IsoDate, WholeSecondsInUTC) {
    struct Case {
        std::int64_t seconds;
        std::int32_t nanos;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00Z"},
        {1614834367, 999000000, "2021-03-04T05:06:07Z"},
        {951782400, 0, "2000-02-29T00:00:00Z"},
        {-1, 0, "1969-12-31T23:59:59Z"},
        {253402300799, 0, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HeaderRecords::isoDateString(AAFInstant{c.seconds, c.nanos}), c.text);
    EXPECT_EQ(HeaderRecords::isoDateString(std::nullopt), std::nullopt);
}

TEST(Identifications, RecordsAndHeader) {
    AafFileBuilder file;
    file.header.set(0x3B02, enc::timestamp(2024, 1, 18, 21, 7, 9));
    file.header.set(0x3B05, Bytes{1, 1});
    file.header.setAUID(0x3B09, AUID::fromString("0d011201-0100-0000-060e-2b3404010105"));
    // The returned object still refers to the entry in the file: properties set on it afterwards
    // show up in the first record, provided they are set before openFixture.
    AafObject full = addIdentification(file, "Digidesign, Inc.", "ProTools");
    full.setString(0x3C04, "12.0");
    full.setString(0x3C08, "Linux");
    full.set(0x3C06, enc::timestamp(2021, 3, 4, 5, 6, 7));
    full.setAUID(0x3C05, testAUID(1));
    full.setAUID(0x3C09, testAUID(2));
    // Covers both ways a name can be missing, absent and empty. Each is expected to read back as
    // null.
    addIdentification(file, std::nullopt, "");
    auto f = openFixture(file);

    // Records come back in the order the identifications were added, so ids[0] is the full one.
    auto ids = HeaderRecords::identificationRecords(*f.document);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(textField(ids[0], "company_name"), "Digidesign, Inc.");
    EXPECT_EQ(textField(ids[0], "product_name"), "ProTools");
    EXPECT_EQ(textField(ids[0], "product_version_string"), "12.0");
    EXPECT_EQ(textField(ids[0], "platform"), "Linux");
    EXPECT_EQ(textField(ids[0], "date"), "2021-03-04T05:06:07Z");
    EXPECT_EQ(textField(ids[0], "product_id"), testAUID(1).description());
    EXPECT_EQ(textField(ids[0], "generation_auid"), testAUID(2).description());
    // Keys without a value are checked for null, so the bare identification still yields a record.
    for (const char *key : {"company_name", "product_name", "product_version_string", "platform", "date",
                            "product_id", "generation_auid"})
        EXPECT_EQ(field(ids[1], key), AnyValue::null()) << key;

    auto header = HeaderRecords::headerRecord(*f.document);
    ASSERT_TRUE(header);
    EXPECT_EQ(textField(*header, "last_modified"), "2024-01-18T21:07:09Z");
    AnyDict version;
    version.set("major", AnyValue::integer(1));
    version.set("minor", AnyValue::integer(1));
    EXPECT_EQ(field(*header, "version"), AnyValue::dict(version));
    EXPECT_EQ(intField(*header, "object_model_version"), 1);
    EXPECT_EQ(textField(*header, "operational_pattern"), "0d011201-0100-0000-060e-2b3404010105");
}

// A document without a header must still open. It gives an empty list and no header record, not a
// record filled with nulls.
TEST(Identifications, NoHeader) {
    AafWriter writer; // a root without a Header
    writer.root();
    TempAafFile temp(writer.bytes());
    auto document = AAFDocument::open(temp.string(), std::make_shared<DiagnosticsSink>());
    EXPECT_TRUE(HeaderRecords::identificationRecords(*document).empty());
    EXPECT_EQ(HeaderRecords::headerRecord(*document), std::nullopt);
}

// Six source mobs are added and three are expected back. The others drop out for different
// reasons: one is in the used set, one has a tape descriptor despite its locator, and one has no
// locator.
TEST(LinkedSources, UnusedFileSourcesWithALocation) {
    AafFileBuilder file;
    const MobID used = testMobID(20), wave = testMobID(21), pcm = testMobID(22), multi = testMobID(23),
                tape = testMobID(24), noURL = testMobID(25);
    addLocator(setDescriptor(file.addSourceMob(used, "used"), "WAVEDescriptor"), "file:///used.wav");
    AafObject w = setDescriptor(file.addSourceMob(wave, "wave"), "WAVEDescriptor");
    // The empty location comes first on purpose: it has to be skipped, so the path is taken from
    // the second locator.
    addLocator(w, "");
    addLocator(w, "file:///second.wav");
    AafObject p = setDescriptor(file.addSourceMob(pcm), "PCMDescriptor");
    p.setRational(0x3001, 48000, 1);
    p.setUInt32(0x3D01, 24);
    p.setUInt32(0x3D07, 2);
    addLocator(p, "file:///pcm.wav");
    // The location and picture properties sit on the CDCI sub-descriptor, not on the outer one.
    // The source must still count as video and take its path from there, while "container" names
    // the outer descriptor. The WAVE sub-descriptor beside it does not change the kind.
    AafObject m = setDescriptor(file.addSourceMob(multi, "clip"), "MultipleDescriptor");
    AafObject cdci = addSubDescriptor(m, "CDCIDescriptor");
    cdci.setUInt32(0x3203, 1920);
    cdci.setUInt32(0x3202, 1080);
    // Stored unreduced so the result shows the reduction: 32/18 divided by 2 is 16/9.
    cdci.setRational(0x320E, 32, 18);
    cdci.setRational(0x3001, 25, 1);
    cdci.setAUID(0x3201, testAUID(5));
    addLocator(cdci, "file:///clip.mxf");
    addSubDescriptor(m, "WAVEDescriptor");
    addLocator(setDescriptor(file.addSourceMob(tape, "tape"), "TapeDescriptor"), "file:///tape");
    setDescriptor(file.addSourceMob(noURL, "nowhere"), "WAVEDescriptor");
    auto f = openFixture(file);

    // The used set is matched by canonical hex, so the MobID's URN goes through canonicalMobIDHex
    // first.
    auto list = HeaderRecords::linkedSources(*f.document, {*canonicalMobIDHex(used.urn())});
    // The size is asserted before the entries are indexed. They follow the order the mobs were
    // added: wave, pcm, multi.
    ASSERT_EQ(list.size(), 3u);

    EXPECT_EQ(textField(list[0], "path"), "file:///second.wav");
    EXPECT_EQ(textField(list[0], "kind"), "audio");
    EXPECT_EQ(textField(list[0], "container"), "WAVE");
    // Properties the descriptor lacks are null instead of zero, and an audio source has no video
    // record.
    for (const char *key : {"sample_rate_hz", "sample_size_bits", "channel_count", "video"})
        EXPECT_EQ(field(list[0], key), AnyValue::null()) << key;

    EXPECT_EQ(field(list[1], "name"), AnyValue::null());
    EXPECT_EQ(textField(list[1], "container"), "PCM");
    EXPECT_EQ(intField(list[1], "sample_rate_hz"), 48000);
    EXPECT_EQ(intField(list[1], "sample_size_bits"), 24);
    EXPECT_EQ(intField(list[1], "channel_count"), 2);

    EXPECT_EQ(textField(list[2], "kind"), "video");
    EXPECT_EQ(textField(list[2], "container"), "MultipleDescriptor");
    EXPECT_EQ(textField(list[2], "path"), "file:///clip.mxf");
    const AnyDict *video = dictField(list[2], "video");
    // Stops the test here if the video record is missing, since the lines below dereference the
    // pointer.
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(intField(*video, "stored_width"), 1920);
    EXPECT_EQ(intField(*video, "stored_height"), 1080);
    EXPECT_EQ(field(*video, "image_aspect_ratio"), rationalNode(16, 9));
    EXPECT_EQ(field(*video, "frame_layout"), AnyValue::null());
    EXPECT_EQ(textField(*video, "compression"), testAUID(5).description());
    EXPECT_EQ(field(*video, "frame_rate"), rationalNode(25, 1));

    // With an empty used set only the first mob joins the list, so the tape and the mob without a
    // location are left out regardless of use.
    EXPECT_EQ(HeaderRecords::linkedSources(*f.document, {}).size(),
              4u); // the used one too, once nothing is used
}

// Builds the kind of set linkedSources takes as its second argument. An essence whose source id is
// null adds nothing, not even an empty string.
TEST(LinkedSources, UsedSourceHexesFromEssences) {
    AnyDict withHex, withoutHex;
    AnyDict id;
    id.set("hex", AnyValue::text("ab"));
    withHex.set("source_mob_id", AnyValue::dict(id));
    withoutHex.set("source_mob_id", AnyValue::null());
    EXPECT_EQ(HeaderRecords::usedSourceMobHexes({withHex, withoutHex}),
              (std::unordered_set<std::string>{"ab"}));
}
