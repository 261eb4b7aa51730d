// Sound slots as track records: which slots, transitions as fades or
// crossfades, fillers, format and channel count.
#include "Corvane/walk/CompositionRecords.h"
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace velloc::test;
using namespace corvane;

namespace {

const MobID kComposition = testMobID(1);
// Most tests here name kMaster as the source of their clips without putting such a mob into the
// file; mixedComponentsFile is the one place that builds the mobs of kMaster and kSub. The clips
// are expected in the track all the same.
const MobID kMaster = testMobID(2);
const MobID kSub = testMobID(3);

// The numbers in the names are the lengths walkSequence writes, and the expected starts are worked
// out from them, so a changed length means new numbers in the tests that use it.
enum Item { clip100, filler50, transition10 };

// Writes the items in order into one sequence on slot 1, reads the file back and returns its
// tracks. The sequence states its own length as 0, so the positions the tests expect follow from
// the lengths of the components.
std::vector<AnyDict> walkSequence(const std::vector<Item> &items) {
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 0);
    for (Item item : items) {
        auto place = CompositionBuilder::componentsOf(seq);
        if (item == clip100)
            b.sourceClip(place, 100, kMaster, 1);
        else if (item == filler50)
            b.filler(place, 50);
        else
            b.transition(place, 10, 5);
    }
    WalkFixture f(b.bytes());
    return f.tracks();
}

} // namespace

// Five slots are written and two are sound, those with the IDs 11 and 14. The timecode, the
// picture sequence and the sequence with the lower-case definition must give no track, yet they
// still take up places in the slot count.
TEST(AudioTracks, OnlySoundSlotsBecomeTracks) {
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    b.component(CompositionBuilder::segmentOf(b.slot(comp, 10)), "Timecode", 100, b.timecodeDef);
    AafObject first = b.slot(comp, 11);
    // These two properties come back as name and physical_track_number. Slot 14 is given neither,
    // and its record must then hold null for both, not an empty name or a number made up from its
    // position.
    first.setString(0x4802, "A1");
    first.setUInt32(0x4804, 3);
    b.sourceClip(CompositionBuilder::segmentOf(first), 100, kMaster, 1);
    b.component(CompositionBuilder::segmentOf(b.slot(comp, 12)), "Sequence", 100, b.pictureDef);
    // A data definition named in lower case is not sound.
    AUID lower = testAUID(50);
    b.file.addDataDef(lower, "sound");
    b.component(CompositionBuilder::segmentOf(b.slot(comp, 13)), "Sequence", 100, lower);
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(comp, 14, 48000, 1)), 100, kMaster, 1);

    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    // Vectors compare element by element, so this fixes the order of the keys as well as their
    // names. A key added to the record has to be added here at the same place.
    EXPECT_EQ(tracks[0].keys(), (std::vector<std::string>{
                                    "number", "physical_track_number", "channel_count", "physical_slot_index",
                                    "slot_id", "name", "format", "format_code", "edit_rate", "is_muted",
                                    "is_soloed", "gain", "pan", "clips", "crossfades", "filler_segments"}));
    // number counts the sound tracks from 1, while physical_slot_index counts all slots from 0.
    // Slots 10 to 14 stand at 0 to 4, so slot 11 is track 1 at index 1 and slot 14 is track 2 at
    // index 4.
    EXPECT_EQ(intAt(tracks[0], "number"), 1);
    EXPECT_EQ(intAt(tracks[0], "physical_slot_index"), 1);
    EXPECT_EQ(intAt(tracks[0], "slot_id"), 11);
    EXPECT_EQ(textAt(tracks[0], "name"), "A1");
    EXPECT_EQ(intAt(tracks[0], "physical_track_number"), 3);
    EXPECT_EQ(intAt(tracks[1], "number"), 2);
    EXPECT_EQ(intAt(tracks[1], "physical_slot_index"), 4);
    EXPECT_TRUE(isNullAt(tracks[1], "name"));
    EXPECT_TRUE(isNullAt(tracks[1], "physical_track_number"));
    EXPECT_EQ(intAt(dictAt(tracks[1], "edit_rate"), "num"), 48000);
}

TEST(AudioTracks, SoundSlotsKnownByTheirDataDefinitionIdentityOrName) {
    const AUID standardSound = AUID::fromString("01030202-0200-0000-060e-2b3404010101");
    const AUID legacySound = AUID::fromString("78e1ebe1-6cef-11d2-807d-006008143e6f");
    const AUID legacyPicture = AUID::fromString("6f3c8ce1-6cef-11d2-807d-006008143e6f");
    struct Case {
        const char *name;
        std::optional<AUID> id; // absent: a test AUID
        const char *defName;
        bool sound;
    } cases[] = {
        {"legacy sound under its own name", legacySound, "DataDef_LegacySound", true},
        {"legacy sound under a name without Sound", legacySound, "Audio data (legacy)", true},
        {"standard sound under another name", standardSound, "Audio", true},
        {"legacy sound named by a file of its own", std::nullopt, "DataDef_LegacySound", true},
        {"legacy picture", legacyPicture, "DataDef_LegacyPicture", false},
        {"a name in lower case", std::nullopt, "DataDef_legacysound", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CompositionBuilder b;
        // A case without an identity gets one that is none of the three above, so its name alone
        // has to decide. In the cases with a sound identity and a name such as "Audio", the name
        // is no help and the identity has to be enough.
        const AUID def = c.id.value_or(testAUID(60));
        b.file.addDataDef(def, c.defName);
        AafObject comp = b.composition(kComposition, "Edit");
        auto seq = b.component(CompositionBuilder::segmentOf(b.slot(comp, 1)), "Sequence", 100, def);
        b.component(CompositionBuilder::componentsOf(seq), "SourceClip", 100, def);
        WalkFixture f(b.bytes());
        EXPECT_EQ(f.tracks().size(), c.sound ? 1u : 0u);
        // The composition's length is that of its longest sound slot.
        EXPECT_EQ(intAt(CompositionRecords::compositionRecord(*f.composition()), "length_edit_units"),
                  c.sound ? 100 : 0);
    }
}

TEST(AudioTracks, TransitionsBecomeFadesOrCrossfades) {
    struct Case {
        const char *name;
        std::vector<Item> items;
        // A transition overlaps its neighbours, so the clip after it starts earlier by the
        // transition's length: 100 - 10 = 90 after a clip, 50 - 10 = 40 after a filler.
        std::vector<std::int64_t> clipStarts;
        // Null in the case that has no clip, where there is no record to look into.
        const char *fadeInOfFirst;  // of clip 1
        const char *fadeOutOfFirst; // of clip 1
        // Previous and next clip, counted from 1, with 0 for no clip. The last case expects {1,
        // 0}: the clip before the filler still counts as the previous one, and nothing follows the
        // transition.
        std::vector<std::pair<std::int64_t, std::int64_t>> crossfades;
    } cases[] = {
        {"between clips", {clip100, transition10, clip100}, {0, 90}, "none", "none", {{1, 2}}},
        {"after a filler", {filler50, transition10, clip100}, {40}, "fade_in", "none", {}},
        {"before a filler", {clip100, transition10, filler50}, {0}, "none", "fade_out", {}},
        {"between fillers", {filler50, transition10, filler50}, {}, nullptr, nullptr, {}},
        {"after a filler with no clip after",
         {clip100, filler50, transition10},
         {0},
         "none",
         "none",
         {{1, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto tracks = walkSequence(c.items);
        ASSERT_EQ(tracks.size(), 1u);
        const auto &clips = listAt(tracks[0], "clips");
        std::vector<std::int64_t> starts;
        for (const auto &clip : clips)
            starts.push_back(intAt(*clip.asDict(), "timeline_start_edit_units"));
        EXPECT_EQ(starts, c.clipStarts);
        if (c.fadeInOfFirst) {
            EXPECT_EQ(textAt(dictAt(dictIn(clips, 0), "fade_in"), "kind"), c.fadeInOfFirst);
            EXPECT_EQ(textAt(dictAt(dictIn(clips, 0), "fade_out"), "kind"), c.fadeOutOfFirst);
        }
        const auto &crossfades = listAt(tracks[0], "crossfades");
        ASSERT_EQ(crossfades.size(), c.crossfades.size());
        for (std::size_t i = 0; i < crossfades.size(); ++i) {
            const AnyDict &x = dictIn(crossfades, i);
            EXPECT_EQ(intAt(x, "previous_clip_index"), c.crossfades[i].first);
            EXPECT_EQ(intAt(x, "next_clip_index"), c.crossfades[i].second);
            const AnyDict &fade = dictAt(x, "fade");
            EXPECT_EQ(textAt(fade, "kind"), "crossfade");
            EXPECT_EQ(intAt(fade, "duration_edit_units"), 10);
            EXPECT_EQ(intAt(fade, "cut_point_edit_units"), 5);
            EXPECT_EQ(textAt(fade, "interpolation"), "linear");
        }
    }
    // With no transition in the sequence nothing is moved back, so the second filler starts at 50
    // + 100 = 150.
    auto fillers = walkSequence({filler50, clip100, filler50});
    const auto &records = listAt(fillers[0], "filler_segments");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(intAt(dictIn(records, 1), "start_edit_units"), 150);
    EXPECT_EQ(intAt(dictIn(records, 1), "duration_edit_units"), 50);
}

TEST(AudioTracks, TransitionShapesAsTheFileStatesThem) {
    const AUID powerInterp = AUID::fromString("c09153f7-bd18-4e5a-ad09-cbdd654fa001");
    // Two points with the values 0 and 1. Both cases with a level curve use them, so those cases
    // differ in the interpolation definition alone.
    const std::vector<PointSpec> rising = {{0, 1, IndirectValue::rational(0, 1), {}},
                                           {1, 1, IndirectValue::rational(1, 1), {}}};
    struct Case {
        const char *name;
        std::function<void(CompositionBuilder &, AafObject group)> configure;
        const char *interpolation;
        const char *rawName; // null: none
    } cases[] = {
        {"level curve with a named interpolation",
         [&](CompositionBuilder &b, AafObject group) {
             b.varyingParameter(group, "Level", "LogInterp", rising);
         },
         "log", "LogInterp"},
        {"standard power interpolation with an empty name",
         [&](CompositionBuilder &b, AafObject group) {
             // The curve is pointed at a definition with an empty name and the identity
             // powerInterp, so the identity is all that tells the shape. The empty name must be
             // reported as null, not as an empty text.
             AafObject level = b.varyingParameter(group, "Level", "", rising);
             b.file.refer(level, 0x4E01, b.file.interpolationDefTag, b.interpolationDef("", powerInterp));
         },
         "power", nullptr},
        {"curve type 1 is equal power",
         [](CompositionBuilder &b, AafObject group) {
             b.constantParameter(group, "Curve Type", IndirectValue::int32(1));
         },
         "power", nullptr},
        {"curve type known by its AUID under another name",
         [](CompositionBuilder &b, AafObject group) {
             // The definition comes before the parameter that uses its name. "Fade shape" does not
             // match the "Curve Type" of the other cases, so the value 1 can be read as a curve
             // only through the AUID.
             b.parameterDef("Fade shape", AUID::fromString("8134fc48-3bd6-4904-9520-7a6360cc7127"));
             b.constantParameter(group, "Fade shape", IndirectValue::int32(1));
         },
         "power", nullptr},
        {"curve type 0 is linear",
         [](CompositionBuilder &b, AafObject group) {
             b.constantParameter(group, "Curve Type", IndirectValue::int32(0));
         },
         "linear", nullptr},
        {"nothing stated", [](CompositionBuilder &, AafObject) {}, "linear", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each shape is read twice, since the same transition becomes a crossfade after a clip and
        // a fade-in after a filler, and both must state the same interpolation. The raw name is
        // checked on the fade-in alone.
        for (bool afterFiller : {false, true}) {
            CompositionBuilder b;
            AafObject comp = b.composition(kComposition, "Edit");
            auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 0);
            if (afterFiller)
                b.filler(CompositionBuilder::componentsOf(seq), 50);
            else
                b.sourceClip(CompositionBuilder::componentsOf(seq), 100, kMaster, 1);
            auto transition = b.transition(CompositionBuilder::componentsOf(seq), 10, 5);
            c.configure(b, b.operationGroup(CompositionBuilder::groupOf(transition), 10, "Audio Dissolve"));
            b.sourceClip(CompositionBuilder::componentsOf(seq), 100, kMaster, 1);
            WalkFixture f(b.bytes());
            auto tracks = f.tracks();
            ASSERT_EQ(tracks.size(), 1u);
            if (afterFiller) {
                const AnyDict &fade = dictAt(dictIn(listAt(tracks[0], "clips"), 0), "fade_in");
                EXPECT_EQ(textAt(fade, "interpolation"), c.interpolation);
                if (c.rawName) {
                    EXPECT_EQ(textAt(fade, "interpolation_raw_name"), c.rawName);
                } else {
                    EXPECT_TRUE(isNullAt(fade, "interpolation_raw_name"));
                }
            } else {
                const auto &crossfades = listAt(tracks[0], "crossfades");
                ASSERT_EQ(crossfades.size(), 1u);
                EXPECT_EQ(textAt(dictAt(dictIn(crossfades, 0), "fade"), "interpolation"), c.interpolation);
            }
        }
    }
}

TEST(AudioTracks, TransitionAfterAMultiClipEntryLinksItsFirstClip) {
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 0);
    b.sourceClip(CompositionBuilder::componentsOf(seq), 100, kMaster, 1);
    // The scope is one entry of the outer sequence but yields three clips, numbered 2 to 4 in the
    // track. The clip before it is 1 and the one after the transition is 5.
    auto scope = b.nestedScope(CompositionBuilder::componentsOf(seq), 300);
    auto inner = b.sequence(CompositionBuilder::slotsOf(scope), 300);
    for (int i = 0; i < 3; ++i)
        b.sourceClip(CompositionBuilder::componentsOf(inner), 100, kMaster, 1);
    b.transition(CompositionBuilder::componentsOf(seq), 10);
    b.sourceClip(CompositionBuilder::componentsOf(seq), 100, kMaster, 1);
    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(listAt(tracks[0], "clips").size(), 5u);
    const auto &crossfades = listAt(tracks[0], "crossfades");
    ASSERT_EQ(crossfades.size(), 1u);
    // The entry before the transition is linked by its first clip, 2, and not by clip 4, which
    // lies next to the transition. The fade is placed at 100 + 300 = 400, the end of the scope.
    EXPECT_EQ(intAt(dictIn(crossfades, 0), "previous_clip_index"), 2);
    EXPECT_EQ(intAt(dictIn(crossfades, 0), "next_clip_index"), 5);
    EXPECT_EQ(intAt(dictAt(dictIn(crossfades, 0), "fade"), "timeline_start_edit_units"), 400);
}

TEST(AudioTracks, FormatAndChannelCount) {
    struct Case {
        const char *name;
        std::function<void(CompositionBuilder &, AafObject slot)> build;
        const char *format;
        // The code goes with the format: 1 for mono, 2 for stereo, 0 for unknown and multi. The
        // channel count is a separate answer and can disagree with the format, as in the case that
        // is mono with six channels.
        std::int64_t formatCode, channels;
    } cases[] = {
        {"mono clips",
         [](CompositionBuilder &b, AafObject slot) {
             b.sourceClip(CompositionBuilder::segmentOf(slot), 10, kMaster, 1);
         },
         "mono", 1, 1},
        {"no clips",
         [](CompositionBuilder &b, AafObject slot) { b.filler(CompositionBuilder::segmentOf(slot), 10); },
         "unknown", 0, 1},
        {"stereo combiner clips",
         [](CompositionBuilder &b, AafObject slot) {
             // Two combiners of two inputs each: every clip of the track has two channels, so the
             // track is stereo and not multi.
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 20);
             for (int i = 0; i < 2; ++i) {
                 auto g =
                     b.operationGroup(CompositionBuilder::componentsOf(seq), 10, "Audio Channel Combiner");
                 b.sourceClip(CompositionBuilder::inputsOf(g), 10, kMaster, 1);
                 b.sourceClip(CompositionBuilder::inputsOf(g), 10, kMaster, 2);
             }
         },
         "stereo", 2, 2},
        {"mixed counts",
         [](CompositionBuilder &b, AafObject slot) {
             // One plain clip of one channel beside a combiner of two. Clips that disagree make
             // the format multi with code 0, and the channel count is 2, not 1.
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 20);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10, kMaster, 1);
             auto g = b.operationGroup(CompositionBuilder::componentsOf(seq), 10, "Audio Channel Combiner");
             b.sourceClip(CompositionBuilder::inputsOf(g), 10, kMaster, 1);
             b.sourceClip(CompositionBuilder::inputsOf(g), 10, kMaster, 2);
         },
         "multi", 0, 2},
        {"six-channel combiner",
         [](CompositionBuilder &b, AafObject slot) {
             // Six inputs are counted as six channels, but the format has no word for that many
             // and stays unknown.
             auto g = b.operationGroup(CompositionBuilder::segmentOf(slot), 10, "Audio Channel Combiner");
             for (std::uint32_t i = 1; i <= 6; ++i)
                 b.sourceClip(CompositionBuilder::inputsOf(g), 10, kMaster, i);
         },
         "unknown", 0, 6},
        {"combiner with three of four inputs holding clips",
         [](CompositionBuilder &b, AafObject slot) {
             // Each of the three clips sits in a sequence of its own, while the fourth input is a
             // bare filler. The filler is left out of the channel count, which gives 3.
             auto g = b.operationGroup(CompositionBuilder::segmentOf(slot), 10, "Audio Channel Combiner");
             for (int i = 0; i < 3; ++i)
                 b.sourceClip(
                     CompositionBuilder::componentsOf(b.sequence(CompositionBuilder::inputsOf(g), 10)), 10,
                     kMaster, 1);
             b.filler(CompositionBuilder::inputsOf(g), 10);
         },
         // The track's top steps into the group's first sequence, whose clip is mono.
         "mono", 1, 3},
        {"combiner over four fillers",
         [](CompositionBuilder &b, AafObject slot) {
             // When no input holds a clip, all of them count, so four fillers give 4 although the
             // single filler of the case above added nothing.
             auto g = b.operationGroup(CompositionBuilder::segmentOf(slot), 10, "Audio Channel Combiner");
             for (int i = 0; i < 4; ++i)
                 b.filler(CompositionBuilder::inputsOf(g), 10);
         },
         "unknown", 0, 4},
        {"track format attribute 3",
         [](CompositionBuilder &b, AafObject slot) {
             // The attribute settles the channel count, here 3 for six channels, over the one
             // channel of the clip. The format still comes from the clip and stays mono.
             b.slotAttribute(slot, "_TRACK_FORMAT", IndirectValue::int32(3));
             b.sourceClip(CompositionBuilder::segmentOf(slot), 10, kMaster, 1);
         },
         "mono", 1, 6},
        {"track format attribute 1 is not in the table",
         [](CompositionBuilder &b, AafObject slot) {
             // A value outside the table must not be taken as a count or fail the track; the
             // result is the same as for a mono clip without the attribute.
             b.slotAttribute(slot, "_TRACK_FORMAT", IndirectValue::int32(1));
             b.sourceClip(CompositionBuilder::segmentOf(slot), 10, kMaster, 1);
         },
         "mono", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CompositionBuilder b;
        AafObject comp = b.composition(kComposition, "Edit");
        c.build(b, b.slot(comp, 1));
        WalkFixture f(b.bytes());
        auto tracks = f.tracks();
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(textAt(tracks[0], "format"), c.format);
        EXPECT_EQ(intAt(tracks[0], "format_code"), c.formatCode);
        EXPECT_EQ(intAt(tracks[0], "channel_count"), c.channels);
    }
}

TEST(AudioTracks, GroupOverSequencesWalksOnlyTheFirstSequence) {
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    auto group = b.operationGroup(CompositionBuilder::segmentOf(b.slot(comp, 1)), 10, "Audio Gain");
    b.constantParameter(group, "Amplitude", IndirectValue::rational(2, 1));
    // The group has three inputs: this clip at 0 and the two sequences at 1 and 2. As the first
    // sequence is walked alone, neither this clip nor the 20 units long one in the second sequence
    // may show up.
    b.sourceClip(CompositionBuilder::inputsOf(group), 10, kMaster, 1);
    auto first = b.sequence(CompositionBuilder::inputsOf(group), 10);
    b.sourceClip(CompositionBuilder::componentsOf(first), 10, kMaster, 1);
    auto second = b.sequence(CompositionBuilder::inputsOf(group), 10);
    b.sourceClip(CompositionBuilder::componentsOf(second), 20, kMaster, 1);
    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const auto &clips = listAt(tracks[0], "clips");
    ASSERT_EQ(clips.size(), 1u);
    // The path reads from the top: input 1 of the group, then component 0 of that sequence.
    EXPECT_EQ(intsAt(dictIn(clips, 0), "component_path"), (std::vector<std::int64_t>{1, 0}));
    // The group itself is not walked, so its gain does not reach the clip.
    EXPECT_FALSE(boolAt(dictAt(dictIn(clips, 0), "static_gain"), "present"));
}

// Damaged files: a sequence whose Components index names the same element
// twice at every level, so each level holds the next one twice (2^depth paths
// without a visited set), and a chain of 10,000 nested sequences.
TEST(AudioTracks, DamagedDeepAndRepeatingTreesFinishQuickly) {
    struct Case {
        const char *name;
        int levels;
        bool repeat;
        bool underScope;
    } cases[] = {
        {"repeat at every level", 300, true, false},
        {"repeat at every level under a nested scope", 300, true, true},
        {"10,000 levels", 10000, false, false},
        {"10,000 levels under a nested scope", 10000, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CompositionBuilder b;
        AafObject comp = b.composition(kComposition, "Edit");
        Place place = CompositionBuilder::segmentOf(b.slot(comp, 1));
        // A nested scope sends the same tree through other code: bare sequences are flattened,
        // while those under a scope are met by the clip descent. Both need a bound of their own,
        // so each shape is tried both ways.
        if (c.underScope)
            place = CompositionBuilder::slotsOf(b.nestedScope(place, 10));
        // Kept because the index streams are rewritten after the whole chain has been built.
        std::vector<AafObject> sequences;
        for (int i = 0; i < c.levels; ++i) {
            sequences.push_back(b.sequence(place, 10));
            place = CompositionBuilder::componentsOf(sequences.back());
        }
        b.sourceClip(place, 10, kMaster, 1);
        // Each sequence holds one real component, and its index is replaced by one that names
        // element 0 twice. With 300 levels that makes 2^300 paths to the same clip, which no walk
        // could finish by following them all.
        if (c.repeat)
            for (auto &seq : sequences)
                seq.setIndexStream(0x1001, vectorIndexBytes({0, 0}));
        const Bytes bytes = b.bytes();
        // The clock starts after the file has been built, so the limit of 1000 ms covers opening
        // it and walking it, not the making of 10,000 sequences.
        const auto started = std::chrono::steady_clock::now();
        WalkFixture f(bytes);
        auto tracks = f.tracks();
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
        ASSERT_EQ(tracks.size(), 1u);
        // The one clip lies at the very bottom, deeper than the walk goes, so the track is there
        // but has no clips.
        EXPECT_TRUE(listAt(tracks[0], "clips").empty());
        // Only the clip descent reports the limit; flattening drops deeper levels silently.
        EXPECT_EQ(f.context->errors.size(), c.underScope ? 1u : 0u);
    }
}

namespace {

// One track of clips and fillers as editors write them, a clip reached through
// a sub-clip composition, a transition, and components whose storage is
// damaged or made as a class the model does not know.
Bytes mixedComponentsFile() {
    // The order of the components matters: PlainComponentsReadAsTheirObjectsDo names the plain
    // ones by their position, 0, 1, 2, 4 and 8. A component put in between moves those numbers,
    // and one more clip changes the count of 10 in the last test.
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 0);
    const auto place = [&] { return CompositionBuilder::componentsOf(seq); };
    b.sourceClip(place(), 100, kMaster, 1, 7);
    b.filler(place(), 50);
    b.sourceClip(place(), 30); // plays nothing
    b.transition(place(), 10, 5);
    b.sourceClip(place(), 40, kSub, 2, 3);
    // Its length stated twice, which its object reports.
    b.sourceClip(place(), 60, kMaster, 1)
        .setPropertiesStream(propertyStreamBytes({{0x0202, form::data, enc::i64(60)},
                                                  {0x0202, form::data, enc::i64(61)},
                                                  {0x1101, form::data, enc::mobID(kMaster)}}));
    // Without a properties stream there is nothing to read a length from, so this filler cannot be
    // taken as a plain one.
    b.filler(place(), 20).omitPropertiesStream();
    // This component keeps position 7 in the index though no object can be made for it, which is
    // why the intact clip after it is found at 8.
    b.sourceClip(place(), 5).setClassID(testAUID(77));
    b.sourceClip(place(), 70, kMaster, 1, 9);
    // Damaged in ways only the whole stream shows: a data definition too
    // short for its key, a value past the stream's end, and a property that
    // names storages of its own.
    b.sourceClip(place(), 80, kMaster, 1).set(0x0201, Bytes{0x01, 0x00, 0x02, 0x00, 0x10}, form::weakRef);
    // Three bytes are cut from the end while the entries still state the full lengths, so the last
    // value runs past what is stored.
    Bytes truncated =
        propertyStreamBytes({{0x0202, form::data, enc::i64(90)}, {0x1201, form::data, enc::i64(4)}});
    truncated.resize(truncated.size() - 3);
    b.sourceClip(place(), 90, kMaster, 1).setPropertiesStream(truncated);
    b.filler(place(), 15).set(0x0204, enc::string("Comments"), form::strongRefVector);
    // Kept values stored at lengths their types refuse: a slot id of eight
    // bytes, a start of four, a source id of sixteen, a filler's length of four.
    b.sourceClip(place(), 25, kMaster, 1).set(0x1102, enc::u64(1), form::data);
    b.sourceClip(place(), 26, kMaster, 1).set(0x1201, enc::u32(2), form::data);
    b.sourceClip(place(), 27, kMaster, 1).set(0x1101, enc::auid(testAUID(5)), form::data);
    b.filler(place(), 35).set(0x0202, enc::u32(35), form::data);
    // The sources of the track: a master mob with 500 units on slot 1, and a sub-clip composition
    // with 100 units on slot 2. The clip that names kSub starts at 3 and is 40 long, so it ends at
    // 43, inside the sub-clip, and leads on to kMaster.
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.masterMob(kMaster, "M"), 1)), 500);
    auto sub = b.sequence(
        CompositionBuilder::segmentOf(b.slot(b.composition(kSub, "Sub", usage::subClip()), 2)), 100);
    b.sourceClip(CompositionBuilder::componentsOf(sub), 100, kMaster, 1, 20);
    return b.bytes();
}

// Looks at the first slot alone and gives null when there is no slot or when its segment is not a
// sequence, so callers check the result. The fixture must have found a composition, as that is not
// tested here.
std::shared_ptr<Sequence> trackSequence(const WalkFixture &f) {
    auto slots = f.composition()->slots();
    return slots.empty() ? nullptr : std::dynamic_pointer_cast<Sequence>(slots.front()->segment());
}

} // namespace

TEST(AudioTracks, PlainComponentsReadAsTheirObjectsDo) {
    const Bytes bytes = mixedComponentsFile();
    // Two readings of the same bytes are needed. A component that already has an object is read
    // from it, so with a single fixture the objects made for one side would turn the plain
    // elements of the other into objects too, and the reports of both would land in one sink.
    WalkFixture plain(bytes), objects(bytes);
    const auto plainSequence = trackSequence(plain), objectSequence = trackSequence(objects);
    ASSERT_TRUE(plainSequence && objectSequence);
    const auto elements = plainSequence->elements();
    const auto components = objectSequence->indexedComponents();
    ASSERT_EQ(elements.size(), components.size());
    std::vector<std::size_t> plainIndexes;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        const SequenceElement &element = elements[i];
        const auto &[index, component] = components[i];
        // The index is the position in the file's component list, not in this vector. The
        // component of unknown class is missing from both sides, so from there on they differ by
        // one: at i = 7 the index is 8.
        EXPECT_EQ(element.index, index);
        // Both sides read their lengths in one order, so that what the
        // objects report is reported in the same order.
        const std::int64_t length = component->length();
        // An element comes either as plain values or as an object. When it is an object, it must
        // be of the same class as the one made on the other side and state the same length.
        if (!element.plain) {
            ASSERT_TRUE(element.component);
            // Named first: typeid of a dereference would evaluate it in place.
            const auto &kept = *element.component;
            const auto &read = *component;
            EXPECT_EQ(typeid(kept), typeid(read));
            EXPECT_EQ(element.component->length(), length);
            continue;
        }
        plainIndexes.push_back(index);
        EXPECT_FALSE(element.component);
        EXPECT_EQ(element.plain->length, length);
        // The class is compared exactly, so an object of a derived class would not pass as a plain
        // clip. The check also makes the static_cast below valid.
        if (isExactly<SourceClip>(*component)) {
            auto &clip = static_cast<SourceClip &>(*component);
            EXPECT_EQ(element.plain->kind, PlainComponent::Kind::sourceClip);
            // Where the object finds no source mob, the plain clip must have no source ID either,
            // instead of an ID made of zeros.
            const auto mob = clip.sourceMob();
            EXPECT_EQ(element.plain->sourceID, mob ? mob->mobID() : std::nullopt);
            EXPECT_EQ(element.plain->sourceMobSlotID, clip.sourceMobSlotID());
            EXPECT_EQ(element.plain->startTime, clip.startTime());
        } else {
            EXPECT_TRUE(isExactly<Filler>(*component));
            EXPECT_EQ(element.plain->kind, PlainComponent::Kind::filler);
        }
    }
    // The transition and the damaged components come as objects (the one of
    // an unknown class on neither side).
    EXPECT_EQ(plainIndexes, (std::vector<std::size_t>{0, 1, 2, 4, 8}));
    // Two empty lists would be equal as well, so the damaged components must first be seen to have
    // reported something. The comparison after it covers the order of the entries too.
    EXPECT_FALSE(plain.sink->entries().empty());
    EXPECT_EQ(plain.sink->entries(), objects.sink->entries());
}

TEST(AudioTracks, TracksAreTheSameWhetherComponentsAreReadPlainOrFromObjects) {
    const Bytes bytes = mixedComponentsFile();
    WalkFixture plain(bytes), objects(bytes);
    // A component that already has an object is read from it: made before
    // the walk, every component of the track is.
    const auto objectSequence = trackSequence(objects);
    ASSERT_TRUE(objectSequence);
    // Not used again, but it keeps the component objects alive while objects.tracks() walks the
    // track. This has to come before that call, or the walk would be free to read the components
    // plain and both sides would take the same way.
    const auto held = objectSequence->indexedComponents();
    const auto expected = objects.tracks();
    const auto tracks = plain.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    // Eleven source clips are written on the track, and the one given an unknown class drops out,
    // which leaves ten. The other damaged clips keep their place in the list.
    EXPECT_EQ(listAt(tracks[0], "clips").size(), 10u);
    EXPECT_TRUE(tracks == expected);
    EXPECT_EQ(plain.sink->entries(), objects.sink->entries());
}
