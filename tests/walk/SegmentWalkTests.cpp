// The descent from a slot's segment to its clips: positions, paths, clip
// indexes, selectors, nested scopes, the nesting limit and clip records.
#include "Corvane/walk/SegmentWalk.h"
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velloc::test;
using namespace corvane;

namespace {

// Checks how a slot's segment is walked down to clips and what each clip record holds. The first
// tests go through emitFromSlot, which calls the segment walk directly and also returns the errors
// and diagnostics it left. The last two build whole files with master, source and sub-clip mobs
// and read the finished tracks, because they test how a clip's reference is followed from mob to
// mob. Positions are in edit units, and component paths list the child index taken at each level.
const MobID kComposition = testMobID(1);
const MobID kMaster = testMobID(2);
const MobID kSource = testMobID(3);

using SegmentBuilder = std::function<void(CompositionBuilder &, AafObject slot)>;

// What one walk leaves behind: the clips it returned, the error records gathered in the walk
// context and the entries of the diagnostics sink. A truncated descent shows up in both of the
// latter, in different words, so they are kept apart.
struct Emitted {
    std::vector<AnyDict> clips;
    std::vector<AnyDict> errors;
    std::vector<AAFParsedDiagnostic> diagnostics;
};

// Builds a composition with one sound slot whose segment the builder makes,
// and walks that segment with emitClip from position 0 and clip index 1.
Emitted emitFromSlot(const SegmentBuilder &build) {
    // The file has no master mob, so clips built here have no source to resolve. That is enough
    // for tests of positions, paths and nesting.
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    AafObject slot = b.slot(comp, 1);
    build(b, slot);
    WalkFixture f(b.bytes());
    auto slots = f.composition()->slots();
    Emitted out;
    // Guards the use of slots[0] below; the failure is recorded and an empty result returned.
    if (slots.empty()) {
        ADD_FAILURE() << "no slot";
        return out;
    }
    // Built on the fixture's context, so it must not outlive the fixture. Both end with this
    // function.
    SourceReferences references(*f.context);
    out.clips =
        SegmentWalk(*f.context, references).emitClip(slots[0]->segment(), 0, slots[0], 1, {}, false, 0);
    // Errors and diagnostics are read after the walk, which fills them, and copied because the
    // fixture that owns them ends with this call.
    out.errors = f.context->errors;
    out.diagnostics = f.sink->entries();
    return out;
}

// Gathers one value per clip so that a test can compare whole lists. A missing or extra clip then
// fails as clearly as a wrong position.
std::vector<std::int64_t> starts(const std::vector<AnyDict> &clips) {
    std::vector<std::int64_t> out;
    for (const auto &c : clips)
        out.push_back(intAt(c, "timeline_start_edit_units"));
    return out;
}

// The paths counterpart of the list above, in the same clip order.
std::vector<std::vector<std::int64_t>> paths(const std::vector<AnyDict> &clips) {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto &c : clips)
        out.push_back(intsAt(c, "component_path"));
    return out;
}

} // namespace

// Each case builds one sequence and states where its clips start and which path leads to them. The
// position moves on by each component's length, except that a transition moves it back. Components
// that give no clip still use up an index.
TEST(SegmentWalk, SequencePositionsFollowFillersTransitionsAndNestedLengths) {
    struct Case {
        const char *name;
        SegmentBuilder build;
        std::vector<std::int64_t> starts;
        std::vector<std::vector<std::int64_t>> paths;
    } cases[] = {
        {"filler advances",
         [](CompositionBuilder &b, AafObject slot) {
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 35);
             // This clip covers 0 to 10 and the filler 10 to 15, so the next clip starts at 15.
             // Its path is {2} because the filler holds index 1.
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10);
             b.filler(CompositionBuilder::componentsOf(seq), 5);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 20);
         },
         {0, 15},
         {{0}, {2}}},
        {"transition steps back",
         [](CompositionBuilder &b, AafObject slot) {
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 26);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10);
             // The transition overlaps its neighbours: after the first clip the position is 10,
             // the transition takes it back by 4, and the next clip starts at 6.
             b.transition(CompositionBuilder::componentsOf(seq), 4);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 20);
         },
         {0, 6},
         {{0}, {2}}},
        {"nested sequence advances by its own length",
         [](CompositionBuilder &b, AafObject slot) {
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 60);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10);
             // The inner sequence states a length of 30, but its children add up to 15. Its clip
             // starts at 10 + 5 = 15, and the clip after it at 10 + 30 = 40: the stated length
             // counts, not the sum of the children.
             auto inner = b.sequence(CompositionBuilder::componentsOf(seq), 30);
             b.filler(CompositionBuilder::componentsOf(inner), 5);
             b.sourceClip(CompositionBuilder::componentsOf(inner), 10);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 20);
         },
         {0, 15, 40},
         {{0}, {1, 1}, {2}}},
        {"an element that is no component keeps the indexes of the others",
         [](CompositionBuilder &b, AafObject slot) {
             auto seq = b.sequence(CompositionBuilder::segmentOf(slot), 30);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10);
             // An object that is not a component, given a length of 7. The next clip must start at
             // 10 and not 17, yet its path is {2}, so the object is skipped for timing but keeps
             // its index.
             b.component(CompositionBuilder::componentsOf(seq), "AAFObject", 7);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 20);
         },
         {0, 10},
         {{0}, {2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto out = emitFromSlot(c.build);
        EXPECT_EQ(starts(out.clips), c.starts);
        EXPECT_EQ(paths(out.clips), c.paths);
        // Clip indexes count the clips found, starting from the 1 passed to emitClip. They run on
        // without gaps across fillers and into nested sequences, unlike the indexes in the paths.
        for (std::size_t i = 0; i < out.clips.size(); ++i)
            EXPECT_EQ(intAt(out.clips[i], "clip_index"), static_cast<std::int64_t>(i) + 1);
    }
}

TEST(SegmentWalk, SelectorsWalkTheSelectedSegmentOrTheFirstAlternate) {
    // The selected clip has length 10, the alternates 20 and 30.
    struct Case {
        const char *name;
        // The value of the disable attribute, or empty to leave the attribute out. An attribute of
        // 0 is not the same as none: both leave the clip unmuted, but 0 still leads to the
        // alternate.
        std::optional<std::int32_t> flag;
        bool alternates;
        std::int64_t duration;
        bool muted;
        std::vector<std::int64_t> path;
    } cases[] = {
        {"flag 1 walks the first alternate, muted", 1, true, 20, true, {1}},
        {"flag 0 walks the first alternate, unmuted", 0, true, 20, false, {1}},
        {"no flag walks the selected segment", std::nullopt, true, 10, false, {0}},
        {"flag without alternates walks the selected segment, muted", 1, false, 10, true, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto out = emitFromSlot([&](CompositionBuilder &b, AafObject slot) {
            // The selector is 10 long, and so is the selected clip. A duration of 20 can therefore
            // come only from the first alternate, and 30 would mean that the second was taken.
            auto sel = b.selector(CompositionBuilder::segmentOf(slot), 10);
            if (c.flag)
                b.componentAttribute(sel, "_DISABLE_CLIP_FLAG", IndirectValue::int32(*c.flag));
            b.sourceClip(CompositionBuilder::selectedOf(sel), 10);
            if (c.alternates) {
                b.sourceClip(CompositionBuilder::alternatesOf(sel), 20);
                b.sourceClip(CompositionBuilder::alternatesOf(sel), 30);
            }
        });
        ASSERT_EQ(out.clips.size(), 1u);
        EXPECT_EQ(intAt(out.clips[0], "timeline_duration_edit_units"), c.duration);
        EXPECT_EQ(boolAt(out.clips[0], "is_muted"), c.muted);
        // In the path, 0 stands for the selected segment and 1 for the first alternate.
        EXPECT_EQ(intsAt(out.clips[0], "component_path"), c.path);
    }
}

// The slots have lengths 10, 20 and 30, so the duration shows which one was walked. The other two
// give no clips, not even on another layer.
TEST(SegmentWalk, NestedScopeWalksOnlyItsFirstSlot) {
    auto out = emitFromSlot([](CompositionBuilder &b, AafObject slot) {
        auto scope = b.nestedScope(CompositionBuilder::segmentOf(slot), 10);
        b.sourceClip(CompositionBuilder::slotsOf(scope), 10);
        b.sourceClip(CompositionBuilder::slotsOf(scope), 20);
        b.sourceClip(CompositionBuilder::slotsOf(scope), 30);
    });
    ASSERT_EQ(out.clips.size(), 1u);
    EXPECT_EQ(intAt(out.clips[0], "timeline_duration_edit_units"), 10);
    EXPECT_EQ(intsAt(out.clips[0], "component_path"), (std::vector<std::int64_t>{0}));
}

// The source clip at the bottom counts as a level too: 255 selectors and the clip make 256 and
// pass, while 256 selectors and the clip make 257 and are cut off.
TEST(SegmentWalk, NestingBeyondTheLimitIsTruncatedWithOneErrorAndDiagnostic) {
    for (int selectors : {255, 256}) {
        SCOPED_TRACE(selectors);
        auto out = emitFromSlot([selectors](CompositionBuilder &b, AafObject slot) {
            // Each selector goes into the selected place of the one before it, which gives a chain
            // one object wide and as deep as the count.
            Place place = CompositionBuilder::segmentOf(slot);
            for (int i = 0; i < selectors; ++i)
                place = CompositionBuilder::selectedOf(b.selector(place, 10));
            b.sourceClip(place, 10);
        });
        // At exactly the limit the clip is found and nothing is reported.
        if (selectors == 255) {
            EXPECT_EQ(out.clips.size(), 1u);
            EXPECT_TRUE(out.errors.empty());
            EXPECT_TRUE(out.diagnostics.empty());
            continue;
        }
        // The only clip lies below the cut, so the result is empty. The walk returns normally and
        // reports the problem instead of throwing.
        EXPECT_TRUE(out.clips.empty());
        // One report for the whole descent, although the walk has to come back up through every
        // level above the cut.
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(textAt(out.errors[0], "_at"), "emitClip");
        EXPECT_EQ(textAt(out.errors[0], "_walk_error"),
                  "segment nesting exceeded 256 levels; truncating descent (corrupt or cyclic object graph)");
        ASSERT_EQ(out.diagnostics.size(), 1u);
        EXPECT_EQ(out.diagnostics[0].code, "sequence.depth_exceeded");
        EXPECT_EQ(out.diagnostics[0].message, "segment nesting exceeded 256 levels; descent truncated");
        // The limit is passed as text in the detail, so a reader of the diagnostic need not take
        // it out of the message.
        EXPECT_EQ(out.diagnostics[0].detail, (DiagnosticDetail{{"limit", "256"}}));
        // The location is searched for one part only, so the rest of its form may change without
        // breaking this test. The full text is printed on failure.
        EXPECT_NE(out.diagnostics[0].at.find("Slots-4403"), std::string::npos) << out.diagnostics[0].at;
    }
}

// The clip names a mob that is not in the file. It must still be emitted with the values it holds
// itself, and only what would come from the mob stays null or empty.
TEST(SegmentWalk, ClipRecordOfAMissingSourceMob) {
    auto out = emitFromSlot([](CompositionBuilder &b, AafObject slot) {
        b.sourceClip(CompositionBuilder::segmentOf(slot), 48, testMobID(99), 1, 120);
    });
    ASSERT_EQ(out.clips.size(), 1u);
    const AnyDict &clip = out.clips[0];
    // The order of the keys is part of the check, so a new field must be added here in the place
    // where the walk writes it.
    EXPECT_EQ(clip.keys(),
              (std::vector<std::string>{"clip_index", "component_path", "name", "timeline_start_edit_units",
                                        "timeline_duration_edit_units", "source_start_edit_units",
                                        "channel_count", "is_muted", "static_gain", "gain_automation",
                                        "fade_in", "fade_out", "source_references", "_subclip_hops"}));
    EXPECT_EQ(intAt(clip, "source_start_edit_units"), 120);
    EXPECT_EQ(intAt(clip, "timeline_duration_edit_units"), 48);
    EXPECT_EQ(intAt(clip, "channel_count"), 1);
    EXPECT_TRUE(isNullAt(clip, "name"));
    // Null means that no chain of sub-clips was followed. The source references below are an empty
    // list instead, and the two must not be confused.
    EXPECT_TRUE(isNullAt(clip, "_subclip_hops"));
    EXPECT_TRUE(listAt(clip, "source_references").empty());
    EXPECT_EQ(textAt(dictAt(clip, "fade_in"), "kind"), "none");
}

TEST(SegmentWalk, SourceReferenceOfAMasterMobClip) {
    // Master slot 2 plays source mob slot 1 from 0 with origin 7; a second
    // master's slot plays a mob that is not in the file.
    const MobID orphanMaster = testMobID(4);
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit");
    // The two clips differ in the master they name, so one file covers both a source mob that is
    // found and one that is missing.
    auto seq = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 20);
    b.sourceClip(CompositionBuilder::componentsOf(seq), 10, kMaster, 2, 5);
    b.sourceClip(CompositionBuilder::componentsOf(seq), 10, orphanMaster, 1, 0);
    AafObject master = b.masterMob(kMaster, "Master");
    // Slot 1 gets no segment. A lookup that took the master's first slot, and not the slot the
    // clip names, would find nothing to follow there.
    b.slot(master, 1);
    // The rate of 48000 differs from the other rates in this test, so the reference shows which
    // slot it was read from.
    AafObject masterSlot = b.slot(master, 2, 48000, 1);
    masterSlot.setInt64(0x4B02, 7);
    b.sourceClip(CompositionBuilder::segmentOf(masterSlot), 100, kSource, 1, 0);
    AafObject source = b.sourceMob(kSource, "Source");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1)), 100);
    AafObject orphan = b.masterMob(orphanMaster, "Orphan");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(orphan, 1, 44100, 1)), 100, testMobID(77), 1, 0);

    WalkFixture f(b.bytes());
    auto tracks = f.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const auto &clips = listAt(tracks[0], "clips");
    ASSERT_EQ(clips.size(), 2u);

    const AnyDict &ref = dictIn(listAt(dictIn(clips, 0), "source_references"), 0);
    // Both kinds of reference are built as the same record; what cannot be found is written as
    // null.
    EXPECT_EQ(ref.keys(),
              (std::vector<std::string>{"essence_index", "channel", "source_mob_id", "master_mob_id",
                                        "source_mob_slot_id", "master_mob_slot_id", "slot_edit_rate",
                                        "slot_origin_edit_units"}));
    // Null because these mobs carry no essence that could be numbered.
    EXPECT_TRUE(isNullAt(ref, "essence_index"));
    EXPECT_EQ(intAt(ref, "channel"), 1);
    // Each mob ID is given in two forms, the URN as raw text and its canonical hexadecimal form.
    EXPECT_EQ(textAt(dictAt(ref, "master_mob_id"), "raw"), kMaster.urn());
    EXPECT_EQ(textAt(dictAt(ref, "master_mob_id"), "hex"), *canonicalMobIDHex(kMaster.urn()));
    EXPECT_EQ(textAt(dictAt(ref, "source_mob_id"), "raw"), kSource.urn());
    // Both slot ids hold 2, the slot of the master that the clip names. The slot that the master
    // in turn plays in the source mob is 1 and does not appear in the record.
    EXPECT_EQ(intAt(ref, "source_mob_slot_id"), 2);
    EXPECT_EQ(intAt(ref, "master_mob_slot_id"), 2);
    EXPECT_EQ(intAt(dictAt(ref, "slot_edit_rate"), "num"), 48000);
    // The slot's origin of 7 is reported next to the clip's source start, which stays at 5 and is
    // not shifted to 12.
    EXPECT_EQ(intAt(ref, "slot_origin_edit_units"), 7);
    EXPECT_EQ(intAt(dictIn(clips, 0), "source_start_edit_units"), 5);

    const AnyDict &orphanRef = dictIn(listAt(dictIn(clips, 1), "source_references"), 0);
    // The missing mob leaves its ID null, but the reference is kept, with the rate taken from the
    // orphan master's own slot and an origin of 0.
    EXPECT_TRUE(isNullAt(orphanRef, "source_mob_id"));
    EXPECT_EQ(intAt(orphanRef, "slot_origin_edit_units"), 0);
    EXPECT_EQ(intAt(dictAt(orphanRef, "slot_edit_rate"), "num"), 44100);
}

TEST(SegmentWalk, SubClipCompositionsGiveHopsAndSometimesTheirName) {
    // Clip -> sub-clip composition (slot 2) -> master (slot 2). The sub-clip's
    // slot is found by the slot id of the final target. The sub-clip's slot
    // holds a plain source clip, an effect over one (both lend no name), or a
    // sequence (which does).
    for (const char *kind : {"clip", "effect", "sequence"}) {
        SCOPED_TRACE(kind);
        // Held as a std::string so that the comparisons below compare the text and not the
        // addresses of two literals.
        const std::string k = kind;
        const MobID sub = testMobID(5);
        CompositionBuilder b;
        AafObject comp = b.composition(kComposition, "Edit", usage::topLevel());
        // Starts at 100 in slot 2 of the sub-clip, whose own clip starts at 50 in the master. The
        // two starts add up to the 150 checked below.
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(comp, 1)), 10, sub, 2, 100);
        AafObject subclip = b.composition(sub, "Sub Name", usage::subClip());
        Place subPlace = CompositionBuilder::segmentOf(b.slot(subclip, 2));
        // At most one of these two steps applies. Each puts a wrapper in the sub-clip's slot and
        // moves the place inside it, so the source clip below is added by the same line in all
        // three variants.
        if (k == "effect")
            subPlace = CompositionBuilder::inputsOf(b.operationGroup(subPlace, 10, "Audio Gain"));
        if (k == "sequence")
            subPlace = CompositionBuilder::componentsOf(b.sequence(subPlace, 10));
        b.sourceClip(subPlace, 10, kMaster, 2, 50);
        AafObject master = b.masterMob(kMaster, "Master");
        b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 2)), 100);

        WalkFixture f(b.bytes());
        auto tracks = f.tracks();
        ASSERT_EQ(tracks.size(), 1u);
        const AnyDict &clip = dictIn(listAt(tracks[0], "clips"), 0);
        const auto &hops = listAt(clip, "_subclip_hops");
        // One entry for each composition passed through on the way to the master; here there is
        // one, and the master itself is not a hop.
        ASSERT_EQ(hops.size(), 1u);
        EXPECT_EQ(*hops[0].asText(), "CompositionMob:Usage_SubClip");
        EXPECT_EQ(intAt(clip, "source_start_edit_units"), 150);
        // Only a sub-clip whose slot holds a sequence lends its name to the clip. For a plain clip
        // or an effect the name stays null, although the composition has one.
        if (k == "sequence") {
            EXPECT_EQ(textAt(clip, "name"), "Sub Name");
        } else {
            EXPECT_TRUE(isNullAt(clip, "name"));
        }
        const AnyDict &ref = dictIn(listAt(clip, "source_references"), 0);
        // The reference names the master at the end of the chain, not the sub-clip that the
        // timeline clip points to.
        EXPECT_EQ(textAt(dictAt(ref, "master_mob_id"), "raw"), kMaster.urn());
        EXPECT_EQ(intAt(ref, "master_mob_slot_id"), 2);
    }
}
