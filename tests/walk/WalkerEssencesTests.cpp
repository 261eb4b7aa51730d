// Essences of the used MasterMobs: audio facts from descriptors and their
// Summaries, locators, embedding, user comments, source timecode and the
// physical source at the end of the source chain.
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/EssenceRecords.h"
#include "support/DiagnosticPrinting.h"
#include "support/EssenceBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace velloc::test;

namespace {

// The three mobs of a source chain, from the master through the file to the tape. The first two
// are in the OneEssence fixture; the tape is added by the tests that follow the chain further.
const MobID kMaster = testMobID(1);
const MobID kFile = testMobID(2);
const MobID kTape = testMobID(3);

// One MasterMob whose Sound slot 1 plays slot 1 of a file SourceMob; `describe`
// gives the SourceMob its descriptor (or none).
struct OneEssence {
    // Must stay the first member: the initialisers below run in the order of declaration, and each
    // of them adds something to this builder.
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    AafObject master = file.addMasterMob(kMaster, "Take 1");
    AafObject source = file.addSourceMob(kFile, "Take 1.wav");
    OneEssence() {
        // The clip in the master's slot starts at 0 of slot 1 of the file mob and is 100 units
        // long. It is this reference that leads the walk from the master to the source and its
        // descriptor.
        addClipSlot(file, master, 1, defs.sound, kFile, 1, 0, 100);
        file.addSlot(source, 1, "TimelineMobSlot");
    }
};

// Keeps together what a walk needs and what it returns. Members are destroyed in reverse order, so
// the phase goes before the context it was made from, and the context before the fixture with the
// document.
struct Walked {
    OpenedFixture fixture;
    // Held by pointer so that the context keeps its address when a Walked is moved; the phase is
    // constructed from a reference to it.
    std::unique_ptr<WalkContext> context;
    // Kept after the walk because it holds physicalSourceByMobID, which the test of shared
    // physical sources reads.
    std::unique_ptr<EssenceRecords> phase;
    EssenceCatalog catalog;
};

// Opens the built file and collects its essences. The file is read here, so a test has to finish
// building before it calls this.
Walked walkAll(const AafFileBuilder &file) {
    Walked w{openFixture(file), nullptr, nullptr, {}};
    w.context = std::make_unique<WalkContext>(w.fixture.document);
    w.phase = std::make_unique<EssenceRecords>(*w.context);
    // Null means that no set of used masters is given, and then the masters count whether or not a
    // composition plays them.
    w.catalog = w.phase->collect(nullptr);
    return w;
}

} // namespace

TEST(Essences, AudioFactsByDescriptorKind) {
    struct Case {
        const char *name;
        // Receives the SourceMob of a fresh fixture and adds the descriptor under test to it.
        std::function<void(AafObject source)> describe;
        const char *type;
        std::int64_t rateHz;
        AnyValue rate;
        std::int64_t bits, channels;
        bool isFloat;
        // The exact list of expected diagnostic codes, so an empty one also requires that the walk
        // reports nothing.
        std::vector<std::string> codes;
    };
    // The helpers return a function that is called much later, in the loop, so the inner lambda
    // holds its own copies of the Summary and the rate.
    auto wave = [](Bytes summary, std::optional<std::pair<int, int>> rate = std::nullopt) {
        return [summary, rate](AafObject source) {
            AafObject d = setDescriptor(source, "WAVEDescriptor");
            d.set(0x3801, summary);
            // The descriptor's own rate is optional, since the WAVE facts are to come from the
            // Summary; one case gives both, with different values, to show which one counts.
            if (rate)
                d.setRational(0x3001, rate->first, rate->second);
        };
    };
    auto aifc = [](Bytes summary) {
        return [summary](AafObject source) { setDescriptor(source, "AIFCDescriptor").set(0x3101, summary); };
    };
    // These descriptors have no Summary, so the facts are plain properties. A size or channel
    // count left out here is not written at all, and the record then gives 0 for it.
    auto sound = [](const char *cls, int n, int d, std::optional<std::uint32_t> bits,
                    std::optional<std::uint32_t> ch) {
        return [=](AafObject source) {
            AafObject desc = setDescriptor(source, cls);
            desc.setRational(0x3001, n, d);
            if (bits)
                desc.setUInt32(0x3D01, *bits);
            if (ch)
                desc.setUInt32(0x3D07, *ch);
        };
    };
    // The RIFF header takes 12 bytes, the chunk header 8 and the format fields 16, together 36.
    // Cut to 35, the Summary lacks the last byte of the sample size, and none of its facts are
    // used, not even the rate that is still whole.
    Bytes thirtyFive = riffWave({fmtChunk(1, 2, 48000, 24)});
    thirtyFive.resize(35);
    // The rate in Hz is cut to a whole number: 30000/1001 is about 29.97 and gives 29, with the
    // rational kept as it is. 96000/2 is reduced to 48000/1. A denominator of 0 gives 0 Hz without
    // a division, and the rational still shows 5/0. The AIFC float types are known in both upper
    // and lower case, whereas PCM counts as float by its 32 bits alone. 4294967296 is 2 to the
    // power 32, too large for a rational.
    const std::vector<Case> cases = {
        {"WAVE from its fmt chunk",
         wave(riffWave({fmtChunk(1, 2, 48000, 24)})),
         "WAVE",
         48000,
         rationalNode(48000, 1),
         24,
         2,
         false,
         {}},
        {"WAVE float",
         wave(riffWave({fmtChunk(3, 1, 96000, 32)})),
         "WAVE",
         96000,
         rationalNode(96000, 1),
         32,
         1,
         true,
         {}},
        {"WAVE extensible is not float",
         wave(riffWave({fmtChunk(0xFFFE, 2, 48000, 32)})),
         "WAVE",
         48000,
         rationalNode(48000, 1),
         32,
         2,
         false,
         {}},
        // The media's head describes the media, whatever rate the
        // descriptor was given (DR_Mono_Clip_Positioning.aaf).
        {"WAVE head rate describes the media",
         wave(riffWave({fmtChunk(1, 2, 44100, 16)}), std::pair{48000, 1}),
         "WAVE",
         44100,
         rationalNode(44100, 1),
         16,
         2,
         false,
         {}},
        // A WAVE rate beyond a signed 32-bit numerator has no rational record.
        {"WAVE rate beyond int32",
         wave(riffWave({fmtChunk(1, 1, 3000000000u, 16)})),
         "WAVE",
         3000000000,
         AnyValue::null(),
         16,
         1,
         false,
         {}},
        {"WAVE Summary unreadable",
         wave(thirtyFive),
         "WAVE",
         0,
         AnyValue::null(),
         0,
         0,
         false,
         {"source.description_unreadable"}},
        // A format chunk declaring 0 bytes, the next chunk's header where
        // its fields would be: no facts from that header, as with no chunk.
        {"WAVE fmt chunk of 0 bytes",
         wave(riffWave({{"fmt ", {}, {}}, {"JUNK", Bytes(40, 0xAB), {}}})),
         "WAVE",
         0,
         AnyValue::null(),
         0,
         0,
         false,
         {"source.description_unreadable"}},
        {"AIFC COMM chunk of 0 bytes",
         aifc(formAiff(true, {{"COMM", {}, {}}, {"JUNK", Bytes(40, 0xAB), {}}})),
         "AIFC",
         0,
         AnyValue::null(),
         0,
         0,
         false,
         {"source.description_unreadable"}},
        {"AIFC fl64",
         aifc(formAiff(true, {commChunk(2, 64, 48000, "fl64")})),
         "AIFC",
         48000,
         rationalNode(48000, 1),
         64,
         2,
         true,
         {}},
        {"AIFC FL32",
         aifc(formAiff(true, {commChunk(1, 32, 44100, "FL32")})),
         "AIFC",
         44100,
         rationalNode(44100, 1),
         32,
         1,
         true,
         {}},
        {"AIFC integer",
         aifc(formAiff(true, {commChunk(2, 24, 48000, "NONE")})),
         "AIFC",
         48000,
         rationalNode(48000, 1),
         24,
         2,
         false,
         {}},
        {"AIFF form",
         aifc(formAiff(false, {commChunk(2, 16, 44100)})),
         "AIFC",
         44100,
         rationalNode(44100, 1),
         16,
         2,
         false,
         {}},
        {"AIFF rate beyond int32",
         aifc(formAiff(false, {commChunk(1, 16, 4294967296.0)})),
         "AIFC",
         4294967296,
         AnyValue::null(),
         16,
         1,
         false,
         {}},
        {"AIFC Summary unreadable",
         aifc(Bytes(40, 0)),
         "AIFC",
         0,
         AnyValue::null(),
         0,
         0,
         false,
         {"source.description_unreadable"}},
        {"PCM 32-bit counts as float",
         sound("PCMDescriptor", 48000, 1, 32, 2),
         "PCM",
         48000,
         rationalNode(48000, 1),
         32,
         2,
         true,
         {}},
        {"PCM 24-bit",
         sound("PCMDescriptor", 30000, 1001, 24, std::nullopt),
         "PCM",
         29,
         rationalNode(30000, 1001),
         24,
         0,
         false,
         {}},
        {"other sound descriptor",
         sound("SoundDescriptor", 96000, 2, 16, 1),
         "UNK",
         48000,
         rationalNode(48000, 1),
         16,
         1,
         false,
         {}},
        {"zero denominator",
         sound("PCMDescriptor", 5, 0, 16, 1),
         "PCM",
         0,
         rationalNode(5, 0),
         16,
         1,
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneEssence f;
        c.describe(f.source);
        auto w = walkAll(f.file);
        // An unreadable Summary still gives a record, with zeros and nulls for its facts. That
        // differs from a missing descriptor, where the essence is left out.
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        EXPECT_EQ(textField(e, "type"), c.type);
        EXPECT_EQ(intField(e, "sample_rate_hz"), c.rateHz);
        EXPECT_EQ(field(e, "sample_rate_rational"), c.rate);
        EXPECT_EQ(intField(e, "sample_size_bits"), c.bits);
        EXPECT_EQ(intField(e, "channel_count"), c.channels);
        EXPECT_EQ(field(e, "is_float"), AnyValue::boolean(c.isFloat));
        EXPECT_EQ(diagnosticCodes(*w.fixture.sink), c.codes);
        EXPECT_EQ(intField(e, "index"), 0);
        // The number of keys is the same for each kind of descriptor and for unreadable ones, so a
        // fact that is not known has to be written as 0 or null.
        EXPECT_EQ(e.size(), 24u);
    }
}

// A descriptor's length counts units of its own rate: when the media's head
// gives another rate, the length is carried over to it and keeps its time.
TEST(Essences, LengthFollowsTheMediaRate) {
    struct Case {
        const char *name;
        std::optional<std::pair<int, int>> descriptorRate;
        // Goes into the WAVE format chunk, whereas the length and the optional rate go on the
        // descriptor. The two places can therefore disagree.
        std::uint32_t headRate;
        std::int64_t length;
        std::int64_t rateHz, expectedLength;
    };
    // The new length is length * head rate / descriptor rate, rounded to nearest: 144000 * 44100 /
    // 48000 = 132300, and 1 * 44100 / 48000 = 0.92 gives 1. 48000000/1001 is 48000 slowed by
    // 1000/1001 and 48048 is 48000 * 1.001, so over 48000 Hz media the length stays. Over 44100 Hz
    // media the slowed rate is used as it stands: 144000 * 44100 * 1001 / 48000000 = 132432.3,
    // which gives 132432.
    const Case cases[] = {
        {"3 s at 48000 over 44,100 Hz media", std::pair{48000, 1}, 44100, 144000, 44100, 132300},
        {"22,050 Hz media", std::pair{48000, 1}, 22050, 144000, 22050, 66150},
        {"rounded to the nearest sample", std::pair{48000, 1}, 44100, 1, 44100, 1},
        {"same rate", std::pair{48000, 1}, 48000, 144000, 48000, 144000},
        {"no descriptor rate", std::nullopt, 44100, 1000, 44100, 1000},
        {"head rate 0 keeps the descriptor", std::pair{48000, 1}, 0, 144000, 48000, 144000},
        // A pulled-down or pulled-up rate names the media's own sample clock
        // played at another speed: the same samples, never 0.1% more or less.
        {"pulled down", std::pair{48000000, 1001}, 48000, 144000, 48000, 144000},
        {"pulled up", std::pair{48048, 1}, 48000, 144000, 48000, 144000},
        {"pulled down from 44.1 kHz", std::pair{44100000, 1001}, 44100, 1000, 44100, 1000},
        {"a pulled-down rate of another clock still converts", std::pair{48000000, 1001}, 44100, 144000,
         44100, 132432},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneEssence f;
        AafObject d = setDescriptor(f.source, "WAVEDescriptor");
        d.set(0x3801, riffWave({fmtChunk(1, 1, c.headRate, 16)}));
        d.setInt64(0x3002, c.length);
        // Without a descriptor rate there is nothing to convert from, and the length of 1000 is
        // expected unchanged.
        if (c.descriptorRate)
            d.setRational(0x3001, c.descriptorRate->first, c.descriptorRate->second);
        auto w = walkAll(f.file);
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        EXPECT_EQ(intField(e, "sample_rate_hz"), c.rateHz);
        EXPECT_EQ(intField(e, "length_samples_per_channel"), c.expectedLength);
    }
}

// A descriptor of a class that the file's own meta-dictionary defines below
// SoundDescriptor (MC_Audio_Warp.aaf: an MPEG audio descriptor) describes
// the essence as any other sound descriptor does; without the definition
// the object is of no class the walk knows, and no essence is written.
TEST(Essences, DescriptorOfAClassTheFileDefines) {
    const AUID mpegAudio = testAUID(0x4D);
    // The two runs differ only in the class definition, so the definition alone must decide
    // whether the essence is written.
    for (const bool defined : {true, false}) {
        SCOPED_TRACE(defined);
        OneEssence f;
        // Made as a SoundDescriptor first and given the other class ID afterwards. The object
        // keeps the properties of a sound descriptor, while its class can be known only through
        // the file's definition.
        AafObject d = setDescriptor(f.source, "SoundDescriptor");
        d.setClassID(mpegAudio);
        d.setRational(0x3001, 48000, 1);
        d.setUInt32(0x3D07, 2);
        // Names SoundDescriptor as the parent class. That link lets the walk treat the unknown
        // class as a sound descriptor and read the rate and the channels from it.
        if (defined)
            f.file.writer.addClassDefinition(mpegAudio, "MPEGAudioDescriptor", classID("SoundDescriptor"));
        auto w = walkAll(f.file);
        if (!defined) {
            EXPECT_TRUE(w.catalog.records.empty());
            continue;
        }
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        // The class is accepted for its parent but has no type name of its own in the record, so
        // it gets the same "UNK" as a plain SoundDescriptor.
        EXPECT_EQ(textField(e, "type"), "UNK");
        EXPECT_EQ(intField(e, "sample_rate_hz"), 48000);
        EXPECT_EQ(intField(e, "channel_count"), 2);
        EXPECT_TRUE(w.fixture.sink->entries().empty());
    }
}

TEST(Essences, DescriptorsThatGiveNoEssence) {
    {
        OneEssence f; // no descriptor at all
        auto w = walkAll(f.file);
        EXPECT_TRUE(w.catalog.records.empty());
        // The missing descriptor is reported exactly once, and the detail names the master so that
        // a reader can find the take concerned.
        ASSERT_EQ(w.fixture.sink->entries().size(), 1u);
        const auto &d = w.fixture.sink->entries()[0];
        EXPECT_EQ(d.code, "source.description_missing");
        EXPECT_EQ(d.message, "used SourceMob has no EssenceDescriptor; essence omitted");
        EXPECT_EQ(d.detail.at("master_name"), "Take 1");
        // The MobID is given as hex text: 32 bytes make 64 digits.
        EXPECT_EQ(d.detail.at("source_mob_id").size(), 64u);
    }
    {
        OneEssence f; // a picture descriptor behind a Sound slot
        setDescriptor(f.source, "CDCIDescriptor");
        auto w = walkAll(f.file);
        EXPECT_TRUE(w.catalog.records.empty());
        // A picture descriptor is no error. The essence is left out without a diagnostic, unlike
        // the case above where the descriptor was missing.
        EXPECT_TRUE(w.fixture.sink->entries().empty());
    }
}

// A file of picture and sound is described by a MultipleDescriptor holding a
// descriptor per kind of essence; the sound one describes the essence.
TEST(Essences, SoundDescriptorInsideAMultipleDescriptor) {
    struct Case {
        const char *name;
        // The order matters: where two sound descriptors are present, the first one in this list
        // must describe the essence.
        std::vector<const char *> inner;  // classes of the FileDescriptors, in order
        bool innerLocator;                // the sound descriptor has its own locator
        std::optional<const char *> type; // absent: no essence
        std::int64_t rateHz, channels;
    };
    const std::vector<Case> cases = {
        {"picture and PCM, one locator", {"CDCIDescriptor", "PCMDescriptor"}, false, "PCM", 48000, 6},
        {"picture and PCM, locator on each", {"CDCIDescriptor", "PCMDescriptor"}, true, "PCM", 48000, 6},
        {"picture and WAVE", {"RGBADescriptor", "WAVEDescriptor"}, false, "WAVE", 44100, 2},
        {"the first sound descriptor", {"WAVEDescriptor", "PCMDescriptor"}, false, "WAVE", 44100, 2},
        {"picture only", {"CDCIDescriptor"}, false, std::nullopt, 0, 0},
        {"no descriptors", {}, false, std::nullopt, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneEssence f;
        AafObject multiple = setDescriptor(f.source, "MultipleDescriptor");
        // The outer descriptor has the picture rate. If the walk took its facts from here, the
        // sample rate would be 23 instead of the 48000 or 44100 expected.
        multiple.setRational(0x3001, 24000, 1001);
        // This locator is the fallback; it is used when the chosen sound descriptor has none of
        // its own.
        addLocator(multiple, "file:///media/take1.mov");
        for (const char *cls : c.inner) {
            AafObject d = addSubDescriptor(multiple, cls);
            // The string_view compares the text of the class names. Each sound class gets values
            // of its own, so the record shows which descriptor was chosen.
            if (std::string_view(cls) == "PCMDescriptor") {
                d.setRational(0x3001, 48000, 1);
                d.setUInt32(0x3D01, 24);
                d.setUInt32(0x3D07, 6);
            } else if (std::string_view(cls) == "WAVEDescriptor") {
                d.set(0x3801, riffWave({fmtChunk(1, 2, 44100, 16)}));
            } else {
                d.setRational(0x3001, 24000, 1001);
            }
            // The path ends in the name of the class, so in the case with a locator on each, the
            // picture descriptor's path can be told from the sound descriptor's.
            if (c.innerLocator)
                addLocator(d, std::string("file:///media/") + cls);
        }
        auto w = walkAll(f.file);
        // Checked before the cases part: a MultipleDescriptor without sound is passed over
        // silently, just as a picture descriptor is.
        EXPECT_TRUE(w.fixture.sink->entries().empty());
        if (!c.type) {
            EXPECT_TRUE(w.catalog.records.empty());
            continue;
        }
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        EXPECT_EQ(textField(e, "type"), *c.type);
        EXPECT_EQ(intField(e, "sample_rate_hz"), c.rateHz);
        EXPECT_EQ(intField(e, "channel_count"), c.channels);
        // Type and class name differ only by the suffix, so "PCM" gives the path ending in
        // PCMDescriptor that was added above.
        const std::string path = c.innerLocator ? std::string("file:///media/") + *c.type + "Descriptor"
                                                : "file:///media/take1.mov";
        EXPECT_EQ(textField(e, "original_file_path"), path);
    }
}

TEST(Essences, BroadcastWaveTimeReference) {
    struct Case {
        Bytes summary;
        bool hasBext;
        AnyValue origin;
    };
    // The bext chunk is put last so that shortening the Summary cuts into it and leaves the format
    // chunk whole.
    Bytes cut = riffWave({fmtChunk(1, 2, 48000, 24), bextChunk(7)});
    // Takes off the whole 602-byte body and gives 100 bytes back. The chunk's header is still
    // there, so the chunk is found but its time is out of reach.
    cut.resize(cut.size() - 602 + 100); // the bext body ends before TimeReference
    // 172800000 samples are one hour at 48000 Hz. The second case puts bext before the format
    // chunk, so the order of the chunks must not matter. The cut chunk gives has_bext true with a
    // null origin: the two keys answer different questions, and a null origin does not mean that
    // there is no chunk.
    const std::vector<Case> cases = {
        {riffWave({fmtChunk(1, 2, 48000, 24), bextChunk(172800000)}), true, AnyValue::integer(172800000)},
        {riffWave({bextChunk(5), fmtChunk(1, 2, 48000, 24)}), true, AnyValue::integer(5)},
        {cut, true, AnyValue::null()},
        {riffWave({fmtChunk(1, 2, 48000, 24)}), false, AnyValue::null()},
    };
    for (const Case &c : cases) {
        OneEssence f;
        setDescriptor(f.source, "WAVEDescriptor").set(0x3801, c.summary);
        auto w = walkAll(f.file);
        ASSERT_EQ(w.catalog.records.size(), 1u);
        EXPECT_EQ(field(w.catalog.records[0], "has_bext"), AnyValue::boolean(c.hasBext));
        EXPECT_EQ(field(w.catalog.records[0], "source_origin_samples"), c.origin);
    }
}

TEST(Essences, LocatorsEmbeddingAndComments) {
    // The flag changes two things together: the first locator's path is empty, and the essence
    // data is left out. One run therefore covers a path with embedding, the other neither of them.
    for (bool firstEmpty : {false, true}) {
        SCOPED_TRACE(firstEmpty);
        OneEssence f;
        AafObject d = setDescriptor(f.source, "PCMDescriptor");
        addLocator(d, firstEmpty ? std::optional<std::string>("") : "file:///media/take1.wav");
        // Must not be used, even when the first path is empty: the record then has a null path
        // rather than this one.
        addLocator(d, "file:///elsewhere/take1.wav");
        // The data is stored under the ID of the file SourceMob, not of the master, and that makes
        // the essence count as embedded.
        if (!firstEmpty)
            addEssenceData(f.file, kFile);
        addUserComment(f.master, "Scene", "12A");
        // An integer comment is expected as the text "3", so a reader of the record meets text for
        // both kinds of value.
        addUserCommentInt(f.master, "Take", 3);
        // Name and value are both empty and come out as null, but the comment itself stays in the
        // list.
        addUserComment(f.master, "", "");
        auto w = walkAll(f.file);
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        // Only the first locator is read.
        EXPECT_EQ(field(e, "original_file_path"),
                  firstEmpty ? AnyValue::null() : AnyValue::text("file:///media/take1.wav"));
        // Null in both runs, also where the locator gives a path: collecting the essences does not
        // fill this key.
        EXPECT_EQ(field(e, "usable_file_path"), AnyValue::null());
        EXPECT_EQ(field(e, "is_embedded"), AnyValue::boolean(!firstEmpty));
        EXPECT_EQ(textField(e, "name"), "Take 1");
        EXPECT_EQ(textField(e, "unique_name"), "Take 1");
        ASSERT_NE(dictField(e, "source_mob_id"), nullptr);
        EXPECT_EQ(textField(*dictField(e, "source_mob_id"), "hex"), canonicalMobIDHex(kFile.urn()));
        EXPECT_EQ(textField(*dictField(e, "master_mob_id"), "hex"), canonicalMobIDHex(kMaster.urn()));
        // Builds the expected comment with AnyValue arguments, so that the name and the value can
        // each be null.
        auto comment = [](AnyValue name, AnyValue value) {
            AnyDict c;
            c.set("name", std::move(name));
            c.set("value", std::move(value));
            return AnyValue::dict(std::move(c));
        };
        EXPECT_EQ(field(e, "user_comments"),
                  AnyValue::list({comment(AnyValue::text("Scene"), AnyValue::text("12A")),
                                  comment(AnyValue::text("Take"), AnyValue::text("3")),
                                  comment(AnyValue::null(), AnyValue::null())}));
    }
}

TEST(Essences, OnePerSoundSlotOfTheUsedMasters) {
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    AafObject master = file.addMasterMob(kMaster, "Stereo");
    AafObject other = file.addMasterMob(testMobID(9), "Unused");
    AafObject source = file.addSourceMob(kFile);
    setDescriptor(source, "PCMDescriptor").setRational(0x3001, 48000, 1);
    file.addSlot(source, 1);
    file.addSlot(source, 2);
    // The 12 is set on the master's slot, as the source's slots are added without an origin. It is
    // expected back as source_mob_slot_origin_edit_units, in spite of that key's name.
    addClipSlot(file, master, 1, defs.sound, kFile, 1, 0, 100, 48000, 1).setInt64(0x4B02, 12);
    addClipSlot(file, master, 2, defs.sound, kFile, 2, 0, 100, 48000, 1);
    // Plays the same file as the sound slots but is a picture slot, so it must give no essence.
    addClipSlot(file, master, 3, defs.picture, kFile, 1, 0, 100);
    // No composition plays this master. It is here to show the difference between collecting
    // without a set and with one.
    addClipSlot(file, other, 1, defs.sound, kFile, 1, 0, 100);

    auto w = walkAll(file);
    // Two sound slots of the first master and one of the other make three. The records follow the
    // masters, and within a master the slots, and the index counts on through them.
    ASSERT_EQ(w.catalog.records.size(), 3u);
    const AnyDict &left = w.catalog.records[0], &right = w.catalog.records[1];
    EXPECT_EQ(intField(left, "master_mob_slot_id"), 1);
    EXPECT_EQ(intField(right, "master_mob_slot_id"), 2);
    EXPECT_EQ(intField(right, "source_mob_slot_id"), 2);
    EXPECT_EQ(intField(right, "index"), 1);
    EXPECT_EQ(field(left, "source_mob_slot_edit_rate"), rationalNode(48000, 1));
    EXPECT_EQ(intField(left, "source_mob_slot_origin_edit_units"), 12);
    EXPECT_EQ(textField(w.catalog.records[2], "name"), "Unused");

    // With a set, only its masters count; an empty set gives nothing.
    auto opened = openFixture(file);
    WalkContext context(opened.document);
    // The set holds MobIDs as canonical hex text, so a master is found in it only if its ID was
    // put in that same form.
    std::unordered_set<std::string> used = {*canonicalMobIDHex(kMaster.urn())};
    // A new EssenceRecords is made for each collect call here, over the one context.
    EXPECT_EQ(EssenceRecords(context).collect(&used).records.size(), 2u);
    std::unordered_set<std::string> empty;
    // An empty set is not the same as a null pointer: null lets the masters through, while an
    // empty set lets none through.
    EXPECT_TRUE(EssenceRecords(context).collect(&empty).records.empty());
}

namespace {

// The physical_source record as the walk should write it, for comparing whole dictionaries; a key
// too many or too few would fail the test.
AnyDict physical(const MobID &id, const char *name, const char *kind) {
    AnyDict p;
    p.set("mob_id", recordOrNull(mobIDRecord(id)));
    p.set("name", AnyValue::text(name));
    p.set("descriptor", AnyValue::text(kind));
    return p;
}

} // namespace

TEST(Essences, SourceTimecodeAndTape) {
    // master -> file SourceMob (48 kHz, clip starts at 48000) -> tape (timecode at 25/1).
    struct Case {
        const char *name;
        // tcInSequence concerns the tape's timecode alone; the file's timecode is always added as
        // a plain segment.
        bool fileTimecode, tapeTimecode, embedded, tcInSequence;
        // The start is that of the timecode found. The offset is where the clip begins in the mob
        // with the timecode, in the timecode's units: 48000 at 48000/1 is one second, which is 25
        // at 25/1.
        std::optional<std::int64_t> start, offset; // of the timecode record, absent for none
        bool hasPhysical;
    };
    const std::vector<Case> cases = {
        {"tape timecode, offset converted", false, true, false, false, 90000, 25, true},
        {"tape timecode inside a sequence", false, true, false, true, 90000, 25, true},
        {"file timecode first", true, true, false, false, 1000, 0, true},
        {"no timecode", false, false, false, false, std::nullopt, std::nullopt, true},
        {"embedded: no physical source", false, true, true, false, 90000, 25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AafFileBuilder file;
        DataDefs defs = addDataDefs(file);
        AafObject master = file.addMasterMob(kMaster, "Take");
        AafObject fileMob = file.addSourceMob(kFile, "Take.wav");
        AafObject tape = file.addSourceMob(kTape, "Tape 7");
        setDescriptor(fileMob, "PCMDescriptor").setRational(0x3001, 48000, 1);
        setDescriptor(tape, "TapeDescriptor");
        // Starts at 0 in the file, which is why a timecode found on the file mob itself has offset
        // 0.
        addClipSlot(file, master, 1, defs.sound, kFile, 1, 0, 480000, 48000, 1);
        // The file plays the tape from 48000 on. This start is what turns into the offset of 25
        // when the timecode is found on the tape.
        addClipSlot(file, fileMob, 1, defs.sound, kTape, 2, 48000, 480000, 48000, 1);
        // The nearer timecode wins: with both present the record gives the file's 1000 and not the
        // tape's 90000.
        if (c.fileTimecode)
            addTimecodeSlot(file, fileMob, 5, defs.timecode, 1000, 25, false, 25, 1);
        // The clip refers to slot 2, while the timecode is in slot 3. The timecode has to be
        // looked for among the slots of the mob, not in the slot that is played.
        file.addSlot(tape, 2);
        if (c.tapeTimecode)
            addTimecodeSlot(file, tape, 3, defs.timecode, 90000, 25, true, 25, 1, c.tcInSequence);
        // Embedding takes away the physical source but not the timecode, which is still expected
        // from the tape.
        if (c.embedded)
            addEssenceData(file, kFile);
        auto w = walkAll(file);
        ASSERT_EQ(w.catalog.records.size(), 1u);
        const AnyDict &e = w.catalog.records[0];
        if (!c.start) {
            EXPECT_EQ(field(e, "source_timecode"), AnyValue::null());
        } else {
            const AnyDict *tc = dictField(e, "source_timecode");
            ASSERT_NE(tc, nullptr);
            EXPECT_EQ(intField(*tc, "start_edit_units"), c.start);
            EXPECT_EQ(intField(*tc, "fps"), 25);
            // Of the two timecodes the tape's is drop-frame and the file's is not, so this flag
            // also shows which one was read.
            EXPECT_EQ(field(*tc, "is_drop_frame"), AnyValue::boolean(!c.fileTimecode));
            EXPECT_EQ(field(*tc, "edit_rate"), rationalNode(25, 1));
            EXPECT_EQ(intField(*tc, "source_offset_edit_units"), c.offset);
        }
        EXPECT_EQ(field(e, "physical_source"),
                  c.hasPhysical ? AnyValue::dict(physical(kTape, "Tape 7", "TapeDescriptor"))
                                : AnyValue::null());
    }
}

// Two files made from one tape must give the same physical source, and a chain that runs in a
// circle must end and still give the source it passed.
TEST(Essences, PhysicalSourcesAreSharedAndChainsEnd) {
    AafFileBuilder file;
    DataDefs defs = addDataDefs(file);
    const MobID fileB = testMobID(4), loopA = testMobID(5), loopB = testMobID(6);
    AafObject tape = file.addSourceMob(kTape, "Shared tape");
    // An import counts as a physical source just as a tape does, and the record names its
    // descriptor class.
    setDescriptor(tape, "ImportDescriptor");
    file.addSlot(tape, 1);
    // The loop goes over pointers so that comparing addresses tells the first round from the
    // second; the first file gets kMaster and the second a master of its own.
    for (const MobID *id : {&kFile, &fileB}) {
        AafObject m = file.addMasterMob(id == &kFile ? kMaster : testMobID(7));
        addClipSlot(file, m, 1, defs.sound, *id, 1, 0, 10);
        AafObject s = file.addSourceMob(*id);
        // No rate is set on this descriptor or on that of loopA; a record is written for them all
        // the same.
        setDescriptor(s, "PCMDescriptor");
        addClipSlot(file, s, 1, defs.sound, kTape, 1, 0, 10);
    }
    // Two mobs naming each other: the walk stops at the repeated MobID.
    AafObject m = file.addMasterMob(testMobID(8));
    addClipSlot(file, m, 1, defs.sound, loopA, 1, 0, 10);
    AafObject a = file.addSourceMob(loopA);
    setDescriptor(a, "PCMDescriptor");
    // The chain runs from loopA to loopB and, by the clip added to loopB below, back to loopA.
    // Without the stop at a repeated MobID the walk would not end.
    addClipSlot(file, a, 1, defs.sound, loopB, 1, 0, 10);
    AafObject b = file.addSourceMob(loopB);
    // loopB is reached before the chain closes, so its TapeDescriptor must be found even though
    // the chain has no proper end.
    setDescriptor(b, "TapeDescriptor");
    addClipSlot(file, b, 1, defs.sound, loopA, 1, 0, 10);

    auto w = walkAll(file);
    ASSERT_EQ(w.catalog.records.size(), 3u);
    const AnyValue shared = AnyValue::dict(physical(kTape, "Shared tape", "ImportDescriptor"));
    EXPECT_EQ(field(w.catalog.records[0], "physical_source"), shared);
    EXPECT_EQ(field(w.catalog.records[1], "physical_source"), shared);
    // The phase keeps the physical sources by MobID, and the tape that both files lead to is found
    // there after collect.
    EXPECT_EQ(w.phase->physicalSourceByMobID.count(kTape), 1u);
    // Stops the test if there is no physical source, as the next line dereferences the pointer.
    ASSERT_NE(dictField(w.catalog.records[2], "physical_source"), nullptr);
    EXPECT_EQ(textField(*dictField(w.catalog.records[2], "physical_source"), "descriptor"), "TapeDescriptor");
}
