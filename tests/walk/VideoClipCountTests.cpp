// Picture tracks count the clips they list: selectors, layers, effects and
// fillers as the real samples hold them.
#include "Corvane/walk/VideoTracks.h"
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace velloc::test;

// The count of a track is the clips it lists. A selector plays its clip as in
// the audio walk: under a disabled clip flag its first alternate, marked muted
// (test_muted_clip.aaf); layers are all listed (multitrack.aaf); a track
// holding only a filler lists nothing (the PR_*.aaf samples).
TEST(VideoTracks, ClipCountIsTheClipsListed) {
    using Build = std::function<void(CompositionBuilder &, AafObject slot)>;
    struct Case {
        const char *name;
        Build build;
        std::vector<bool> muted; // one entry per listed clip
    };
    // One master serves all the clips, because the cases compare only how many are listed and
    // which are muted.
    const MobID m = testMobID(2);
    // Used for the slot's outermost segment, whose picture definition makes the slot a picture
    // track. The parts nested inside are added without it.
    auto picture = [](CompositionBuilder &b, const Place &place, std::string_view cls, std::int64_t length) {
        return b.component(place, cls, length, b.pictureDef);
    };
    // A selector whose Selected is a scope reference and whose one alternate
    // is a clip, with the disabled-clip flag when given.
    auto selector = [&](CompositionBuilder &b, const Place &place, std::optional<std::int32_t> flag) {
        // The scope reference is no clip, so whatever is listed for this selector can only have
        // come from the alternate.
        AafObject s = b.selector(place, 10);
        b.component(CompositionBuilder::selectedOf(s), "ScopeReference", 10);
        b.sourceClip(CompositionBuilder::alternatesOf(s), 10, m);
        if (flag)
            b.componentAttribute(s, "_DISABLE_CLIP_FLAG", IndirectValue::int32(*flag));
        return s;
    };
    const std::vector<Case> cases = {
        {"sequence with a nested sequence",
         [&](CompositionBuilder &b, AafObject slot) {
             // Clips of the outer and the nested sequence end up in one flat list: one from the
             // outer and two from the nested. The filler and the transition add no entries.
             AafObject seq = picture(b, CompositionBuilder::segmentOf(slot), "Sequence", 40);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10, m);
             b.filler(CompositionBuilder::componentsOf(seq), 10);
             AafObject nested = b.sequence(CompositionBuilder::componentsOf(seq), 20);
             b.sourceClip(CompositionBuilder::componentsOf(nested), 10, m);
             b.transition(CompositionBuilder::componentsOf(nested), 2);
             b.sourceClip(CompositionBuilder::componentsOf(nested), 12, m);
         },
         {false, false, false}},
        {"an effect lists the one clip it plays",
         [&](CompositionBuilder &b, AafObject slot) {
             // The filler is the first input and the sequence with two clips the second. The
             // effect as a whole takes one place in the list, so the count is 1 and not 2.
             AafObject group = picture(b, CompositionBuilder::segmentOf(slot), "OperationGroup", 30);
             b.filler(CompositionBuilder::inputsOf(group), 30);
             AafObject inputs = b.sequence(CompositionBuilder::inputsOf(group), 30);
             b.sourceClip(CompositionBuilder::componentsOf(inputs), 15, m);
             b.sourceClip(CompositionBuilder::componentsOf(inputs), 15, m);
         },
         {false}},
        {"a lone filler",
         [&](CompositionBuilder &b, AafObject slot) {
             // The track itself must still be there, with an empty list: the check below wants
             // exactly one track in each case.
             picture(b, CompositionBuilder::segmentOf(slot), "Filler", 30);
         },
         {}},
        {"a layer holding only a filler",
         [&](CompositionBuilder &b, AafObject slot) {
             AafObject scope = picture(b, CompositionBuilder::segmentOf(slot), "NestedScope", 30);
             b.filler(CompositionBuilder::componentsOf(b.sequence(CompositionBuilder::slotsOf(scope), 30)),
                      30);
         },
         {}},
        {"three layers",
         [&](CompositionBuilder &b, AafObject slot) {
             // Each clip sits directly in a slot of the scope and covers the same 30 units, yet no
             // layer hides another here, so all three count.
             AafObject scope = picture(b, CompositionBuilder::segmentOf(slot), "NestedScope", 30);
             for (int i = 0; i < 3; ++i)
                 b.sourceClip(CompositionBuilder::slotsOf(scope), 30, m);
         },
         {false, false, false}},
        {"a disabled clip",
         [&](CompositionBuilder &b, AafObject slot) {
             AafObject seq = picture(b, CompositionBuilder::segmentOf(slot), "Sequence", 10);
             selector(b, CompositionBuilder::componentsOf(seq), 1);
         },
         {true}},
        {"a clip flag of 0",
         [&](CompositionBuilder &b, AafObject slot) {
             // The clip is the same alternate as in the case before. The flag's value decides only
             // whether it is marked muted, not whether it is listed.
             AafObject seq = picture(b, CompositionBuilder::segmentOf(slot), "Sequence", 10);
             selector(b, CompositionBuilder::componentsOf(seq), 0);
         },
         {false}},
        {"no clip flag: the selected segment",
         [&](CompositionBuilder &b, AafObject slot) {
             // The two choices differ in count: the selected sequence gives two clips, while the
             // alternate would give one.
             AafObject s = picture(b, CompositionBuilder::segmentOf(slot), "Selector", 20);
             AafObject chosen = b.sequence(CompositionBuilder::selectedOf(s), 20);
             b.sourceClip(CompositionBuilder::componentsOf(chosen), 10, m);
             b.sourceClip(CompositionBuilder::componentsOf(chosen), 10, m);
             b.sourceClip(CompositionBuilder::alternatesOf(s), 20, m);
         },
         {false, false}},
        {"a disabled selector within a disabled selector",
         [&](CompositionBuilder &b, AafObject slot) {
             // The outer selector has no selected segment, and its alternate is itself a disabled
             // selector. The clip is reached through both, listed once and muted; the second flag
             // does not cancel the first.
             AafObject outer = picture(b, CompositionBuilder::segmentOf(slot), "Selector", 10);
             b.componentAttribute(outer, "_DISABLE_CLIP_FLAG", IndirectValue::int32(1));
             selector(b, CompositionBuilder::alternatesOf(outer), 1);
         },
         {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompositionBuilder b;
        b.masterMob(m, "Shot");
        c.build(b, b.slot(b.composition(testMobID(1), "Edit"), 1));
        WalkFixture f(b.bytes());
        auto tracks = VideoTracks(*f.context).videoTracks(*f.composition());
        ASSERT_EQ(tracks.size(), 1u);
        const AnyList &clips = listAt(tracks[0], "clips");
        // The count is held against the list itself, and the comparison of `muted` then fixes the
        // list's length, so a wrong count and a wrong list are both caught.
        EXPECT_EQ(intAt(tracks[0], "clip_count"), static_cast<std::int64_t>(clips.size()));
        std::vector<bool> muted;
        for (const AnyValue &clip : clips) {
            // A missing or non-boolean flag reads as not muted, so clips need not carry the key.
            const AnyValue *flag = clip.asDict()->find("is_muted");
            muted.push_back(flag && flag->asBool() && *flag->asBool());
        }
        EXPECT_EQ(muted, c.muted);
    }
}
