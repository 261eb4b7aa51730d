// Effects in audio tracks: channel combiners, dissolves, time warps with
// mix-match rescaling, gains and fades from the group, rendered effects.
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velloc::test;
using namespace corvane;

namespace {

// Checks how operation groups in a sound track turn into clips: how many there are, and which
// source, duration, gain and rendered effect they get. Each test passes a callback to trackClips,
// which places the effect as the only component of a sequence, walks the file and returns copies
// of the track's clips. Since the effect is component 0 of that sequence, component paths here
// start with 0 and go on with the index of the input taken. Source clips play slot 1 of one shared
// master mob.
const MobID kComposition = testMobID(1);
const MobID kMaster = testMobID(2);

// One sound track holding a sequence whose only component `build` makes (slot
// edit rate 25/1 unless given); returns the track's clips. The sequence keeps
// the track's top from stepping into an effect's first sequence input.
std::vector<AnyDict> trackClips(const std::function<void(CompositionBuilder &, Place)> &build,
                                std::int32_t rateNum = 25) {
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    // The sequence states a length of 1000 whatever the callback builds, so the lengths checked in
    // the tests come from the effect and its inputs.
    auto top = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1, rateNum, 1)), 1000);
    build(b, CompositionBuilder::componentsOf(top));
    AafObject master = b.masterMob(kMaster, "Master");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1)), 1000);
    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    std::vector<AnyDict> clips;
    // The failure is recorded and an empty list returned; callers assert the number of clips
    // before indexing, so they stop there.
    if (tracks.size() != 1) {
        ADD_FAILURE() << "tracks: " << tracks.size();
        return clips;
    }
    // Clips are copied out because the tracks that own them are local to this call.
    for (const auto &c : listAt(tracks[0], "clips"))
        clips.push_back(*c.asDict());
    return clips;
}

} // namespace

// Each input that leads to a source adds one channel, and together they make one clip. A selector
// is looked through to its selected clip and a filler adds nothing, so these three inputs give two
// channels.
TEST(OperationGroups, ChannelCombinerBecomesOneMultiChannelClip) {
    auto clips = trackClips([](CompositionBuilder &b, Place place) {
        auto group = b.operationGroup(place, 100, "Audio Channel Combiner");
        // Starts at 12 while the second source starts at 0, which shows that the combined clip
        // takes its source start from the first input.
        b.sourceClip(CompositionBuilder::inputsOf(group), 100, kMaster, 1, 12);
        auto sel = b.selector(CompositionBuilder::inputsOf(group), 100);
        b.sourceClip(CompositionBuilder::selectedOf(sel), 100, kMaster, 1, 0);
        b.filler(CompositionBuilder::inputsOf(group), 100);
    });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(intAt(clips[0], "channel_count"), 2);
    EXPECT_EQ(intAt(clips[0], "source_start_edit_units"), 12);
    EXPECT_EQ(textAt(clips[0], "_walk_op"), "Audio Channel Combiner");
    EXPECT_TRUE(isNullAt(clips[0], "name"));
    const auto &refs = listAt(clips[0], "source_references");
    ASSERT_EQ(refs.size(), 2u);
    // Channels are numbered from 1 in the order of the inputs.
    EXPECT_EQ(intAt(dictIn(refs, 0), "channel"), 1);
    EXPECT_EQ(intAt(dictIn(refs, 1), "channel"), 2);

    // A combiner with nothing but filler gives no clip at all, not a clip with zero channels.
    auto none = trackClips([](CompositionBuilder &b, Place place) {
        auto group = b.operationGroup(place, 100, "Audio Channel Combiner");
        b.filler(CompositionBuilder::inputsOf(group), 100);
    });
    EXPECT_TRUE(none.empty());
}

// Audio Dissolve and Video Dissolve give no clip from the walk, while Mono Audio Dissolve is
// entered like an ordinary effect. An ordinary effect takes its first input that yields a clip:
// with a filler in front, the path is {0, 1}, as the filler keeps index 0.
TEST(OperationGroups, DissolvesAndFirstProductiveInput) {
    struct Case {
        const char *operation;
        bool fillerFirst;
        std::size_t clips;
        std::vector<std::int64_t> path;
    } cases[] = {
        {"Audio Dissolve", false, 0, {}},
        {"Video Dissolve", false, 0, {}},
        {"Mono Audio Dissolve", false, 1, {0, 0}},
        {"Audio Gain", true, 1, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        auto clips = trackClips([&](CompositionBuilder &b, Place place) {
            auto group = b.operationGroup(place, 50, c.operation);
            if (c.fillerFirst)
                b.filler(CompositionBuilder::inputsOf(group), 50);
            b.sourceClip(CompositionBuilder::inputsOf(group), 50, kMaster, 1);
        });
        ASSERT_EQ(clips.size(), c.clips);
        // Two cases expect no clips, so the path may be read only when there is one.
        if (!clips.empty()) {
            EXPECT_EQ(intsAt(clips[0], "component_path"), c.path);
        }
    }
}

// A warp of length 480 over 960 units of source gives its own length to a lone clip. With two
// clips under it there is no single clip to stretch, so each keeps its 960.
TEST(OperationGroups, AudioWarpSetsTheDurationOfASingleClip) {
    for (int inputs : {1, 2}) {
        SCOPED_TRACE(inputs);
        auto clips = trackClips([&](CompositionBuilder &b, Place place) {
            auto group = b.operationGroup(place, 480, "Mono Audio Warp");
            auto seq = b.sequence(CompositionBuilder::inputsOf(group), 960 * inputs);
            for (int i = 0; i < inputs; ++i)
                b.sourceClip(CompositionBuilder::componentsOf(seq), 960, kMaster, 1);
        });
        ASSERT_EQ(clips.size(), static_cast<std::size_t>(inputs));
        EXPECT_EQ(intAt(clips[0], "timeline_duration_edit_units"), inputs == 1 ? 480 : 960);
    }
}

// The source start is multiplied by the slot rate over the mix-match rate of 24/1. At 25, a start
// of 100 gives 104.17 and becomes 104; at 50 it gives 208.33 and becomes 208. A start of 12 gives
// exactly 12.5 and becomes 13, and -12 becomes -13, so halves round away from zero.
TEST(OperationGroups, MixMatchRescalesTheSourceStart) {
    struct Case {
        std::int32_t slotRate;
        std::int64_t start;
        std::optional<std::int32_t> denominator;
        std::int64_t expected;
    } cases[] = {
        {25, 100, 1, 104},
        {50, 100, 1, 208},
        {25, 12, 1, 13},
        {25, -12, 1, -13},
        {25, 100, std::nullopt, 100}, // no usable denominator: unchanged
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slotRate << " " << c.start);
        auto clips = trackClips(
            [&](CompositionBuilder &b, Place place) {
                // The group's 77 differs from the 100 of the sequence and clip, so the duration
                // check can tell which one was used.
                auto group = b.operationGroup(place, 77, "Audio Gain");
                auto seq = b.sequence(CompositionBuilder::inputsOf(group), 100);
                // The rate attributes sit on the sequence inside the group, not on the group
                // itself.
                b.componentAttribute(seq, "_MIXMATCH_RATE_NUM", IndirectValue::int32(24));
                if (c.denominator)
                    b.componentAttribute(seq, "_MIXMATCH_RATE_DENOM", IndirectValue::int32(*c.denominator));
                b.sourceClip(CompositionBuilder::componentsOf(seq), 100, kMaster, 1, c.start);
            },
            c.slotRate);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(intAt(clips[0], "source_start_edit_units"), c.expected);
        // The mix-match attribute makes the group a time warp either way.
        EXPECT_EQ(intAt(clips[0], "timeline_duration_edit_units"), 77);
    }
}

// Gains of nested groups replace each other and are not multiplied: the first clip reports the
// inner 0.5, not 1.5. The second clip has no gain of its own and takes the outer 3.0.
TEST(OperationGroups, InnerGainWinsOuterGainFillsTheRest) {
    auto clips = trackClips([](CompositionBuilder &b, Place place) {
        auto outer = b.operationGroup(place, 20, "Audio Gain");
        b.constantParameter(outer, "Amplitude", IndirectValue::rational(3, 1));
        auto seq = b.sequence(CompositionBuilder::inputsOf(outer), 20);
        auto inner = b.operationGroup(CompositionBuilder::componentsOf(seq), 10, "Audio Gain");
        b.constantParameter(inner, "ClipGain", IndirectValue::rational(1, 2));
        b.sourceClip(CompositionBuilder::inputsOf(inner), 10, kMaster, 1);
        b.sourceClip(CompositionBuilder::componentsOf(seq), 10, kMaster, 1);
    });
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_DOUBLE_EQ(numberAt(dictAt(clips[0], "static_gain"), "constant_value"), 0.5);
    EXPECT_DOUBLE_EQ(numberAt(dictAt(clips[1], "static_gain"), "constant_value"), 3.0);
}

// The group's rendering is reported only when it is a source clip.
TEST(OperationGroups, RenderedEffectFromARenderingSourceClipOnly) {
    for (bool plainReference : {false, true}) {
        SCOPED_TRACE(plainReference);
        auto clips = trackClips([&](CompositionBuilder &b, Place place) {
            auto group = b.operationGroup(place, 10, "Audio EQ");
            b.sourceClip(CompositionBuilder::inputsOf(group), 10, kMaster, 1, 0);
            if (plainReference) {
                // This reference holds the same mob ID and the same 1 as the source clip in the
                // other case, so the class of the object is what makes the difference.
                auto ref = b.component(CompositionBuilder::renderingOf(group), "SourceReference", 10);
                ref.setMobID(0x1101, kMaster);
                ref.setUInt32(0x1102, 1);
            } else {
                // Starts at 33 while the input starts at 0, so the check below proves that the
                // record describes the rendering and not the input.
                b.sourceClip(CompositionBuilder::renderingOf(group), 10, kMaster, 1, 33);
            }
        });
        ASSERT_EQ(clips.size(), 1u);
        if (plainReference) {
            // Unlike gains and fades, a missing rendered effect has no record marked as absent;
            // the key itself is left out.
            EXPECT_FALSE(clips[0].contains("rendered_effect"));
            continue;
        }
        const AnyDict &effect = dictAt(clips[0], "rendered_effect");
        EXPECT_EQ(textAt(effect, "operation_name"), "Audio EQ");
        EXPECT_EQ(intAt(effect, "source_start_edit_units"), 33);
        EXPECT_EQ(listAt(effect, "source_references").size(), 1u);
    }
}
