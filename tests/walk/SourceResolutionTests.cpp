// Resolving a clip through compositions to its master or source mob, and
// linking source references to registered essences.
#include "Corvane/walk/EssenceLinks.h"
#include "Corvane/walk/SourceResolution.h"
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velloc::test;
using namespace corvane;

namespace {

// Fixed ids let a clip name a mob before that mob is added: several cases below point at kMaster
// first and write it afterwards. Only kComposition is in the file for each case; the others exist
// only where a build callback adds them.
const MobID kComposition = testMobID(1);
const MobID kMaster = testMobID(2);
const MobID kSubA = testMobID(3);
const MobID kSubB = testMobID(4);

// Resolves the clip of the composition's only slot, after `build` adds the
// mobs it points at.
ResolvedSourceTarget resolveClip(const MobID &target, std::uint32_t slot, std::int64_t start,
                                 const std::function<void(CompositionBuilder &)> &build,
                                 std::string *targetName) {
    // The outer composition is the only one given the top-level usage; compositions added by
    // `build` have the sub-clip usage or none. Its clip is already pointing at `target` when
    // `build` runs, so a callback that adds nothing leaves a dangling reference.
    CompositionBuilder b;
    AafObject comp = b.composition(kComposition, "Edit", usage::topLevel());
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(comp, 1)), 10, target, slot, start);
    build(b);
    // The bytes are taken after `build` has run, since mobs added later would not be in the file
    // that is walked.
    WalkFixture f(b.bytes());
    auto segment = f.composition()->slots().at(0)->segment();
    auto clip = std::dynamic_pointer_cast<SourceClip>(segment);
    // ASSERT macros need a void function, so the failure is recorded by hand and an empty result
    // returned. The caller's own check of targetMob then stops the test before anything is
    // dereferenced.
    if (!clip) {
        ADD_FAILURE() << "no clip";
        return {};
    }
    auto result = SourceResolution::resolveSourceTarget(*clip);
    // Without a target the caller's string keeps its old value; a target without a name gives an
    // empty string.
    if (targetName && result.targetMob)
        *targetName = result.targetMob->name().value_or("");
    return result;
}

} // namespace

// Each case starts from a clip that names slot 2 with start 100. The expected start is 100 plus
// the start of each clip followed on the way, the expected slot is the one named by the last clip
// followed, and `hops` holds one entry for each composition entered.
TEST(SourceResolution, FollowsCompositionsToTheMasterMob) {
    struct Case {
        const char *name;
        MobID target;
        std::function<void(CompositionBuilder &)> build;
        std::string targetName;
        std::uint32_t slot;
        std::int64_t start;
        std::vector<std::string> hops;
    } cases[] = {
        {"straight to a master",
         kMaster,
         [](CompositionBuilder &b) {
             // The master's own slot holds a clip too, but the search ends at the master: no hop
             // is recorded and the start stays 100.
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.masterMob(kMaster, "M"), 2)), 10);
         },
         "M",
         2,
         100,
         {}},
        {"through a sub-clip with filler first",
         kSubA,
         [](CompositionBuilder &b) {
             // The filler is passed over and the clip behind it is followed. Its start of 50 is
             // added to 100, giving 150; the filler's length of 5 plays no part. The slot becomes
             // 3, as named by the inner clip.
             auto seq = b.sequence(
                 CompositionBuilder::segmentOf(b.slot(b.composition(kSubA, "Sub", usage::subClip()), 2)), 20);
             b.filler(CompositionBuilder::componentsOf(seq), 5);
             b.sourceClip(CompositionBuilder::componentsOf(seq), 10, kMaster, 3, 50);
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.masterMob(kMaster, "M"), 3)), 10);
         },
         "M",
         3,
         150,
         {"CompositionMob:Usage_SubClip"}},
        {"composition without usage code",
         kSubA,
         [](CompositionBuilder &b) {
             // A composition with no usage code is followed like a sub-clip and still leaves a
             // hop, with a placeholder in place of the code. The inner start of 0 leaves the sum
             // at 100.
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.composition(kSubA, "Sub"), 2)), 10, kMaster,
                          1, 0);
             b.masterMob(kMaster, "M");
         },
         "M",
         1,
         100,
         {"CompositionMob:(no usage code)"}},
        {"a cycle stops at the first repeated mob",
         kSubA,
         [](CompositionBuilder &b) {
             // The path is A, B, then A again. A's clip makes the start 101 and B's makes it 102,
             // and there the walk stops with A as the target. The second arrival at A adds no
             // third hop, though its start has been counted.
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.composition(kSubA, "A"), 2)), 10, kSubB, 2,
                          1);
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(b.composition(kSubB, "B"), 2)), 10, kSubA, 2,
                          1);
         },
         "A",
         2,
         102,
         {"CompositionMob:(no usage code)", "CompositionMob:(no usage code)"}},
        {"wanted slot missing: the sound slot is taken",
         kSubA,
         [](CompositionBuilder &b) {
             // The clip asks for slot 2, which Sub does not have. Slot 7 comes first but holds a
             // picture filler, so the clip in slot 8 is the one followed, and it leads to slot 4
             // of the master.
             AafObject sub = b.composition(kSubA, "Sub");
             b.component(CompositionBuilder::segmentOf(b.slot(sub, 7)), "Filler", 10, b.pictureDef);
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(sub, 8)), 10, kMaster, 4, 0);
             b.masterMob(kMaster, "M");
         },
         "M",
         4,
         100,
         {"CompositionMob:(no usage code)"}},
        {"wanted slot holds only filler: stops at the composition",
         kSubA,
         [](CompositionBuilder &b) {
             // Here slot 2 exists, so the clip in slot 8 must not stand in for it: the fallback is
             // for a missing slot, not for one without a clip. The result keeps the slot and start
             // that led to Sub.
             AafObject sub = b.composition(kSubA, "Sub");
             b.filler(CompositionBuilder::segmentOf(b.slot(sub, 2)), 10);
             b.sourceClip(CompositionBuilder::segmentOf(b.slot(sub, 8)), 10, kMaster, 4, 0);
         },
         "Sub",
         2,
         100,
         {"CompositionMob:(no usage code)"}},
        {"a selector slot finds no clip",
         kSubA,
         [](CompositionBuilder &b) {
             // The selected clip is not looked for inside the selector, so the outcome is the same
             // as for a slot with only filler.
             AafObject sub = b.composition(kSubA, "Sub");
             auto sel = b.selector(CompositionBuilder::segmentOf(b.slot(sub, 2)), 10);
             b.sourceClip(CompositionBuilder::selectedOf(sel), 10, kMaster, 1, 0);
         },
         "Sub",
         2,
         100,
         {"CompositionMob:(no usage code)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        auto r = resolveClip(c.target, 2, 100, c.build, &name);
        // Fatal, because the lines below dereference the target.
        ASSERT_TRUE(r.targetMob);
        EXPECT_EQ(name, c.targetName);
        EXPECT_EQ(r.slotID, c.slot);
        EXPECT_EQ(r.accumulatedStart, c.start);
        // An empty hop list must still be present, as in the straight case; a missing list is a
        // failure.
        ASSERT_TRUE(r.hops);
        EXPECT_EQ(*r.hops, c.hops);
        // The expected value is worked out from the target's own id, so this proves that the hex
        // belongs to the final mob and not to the one the clip first named.
        EXPECT_EQ(r.canonicalMobHex, canonicalMobIDHex(r.targetMob->mobID()->urn()));
    }
    std::string none;
    // Mob 99 is never added. The hex must stay unset as well, rather than be made from the id that
    // could not be resolved.
    auto missing = resolveClip(
        testMobID(99), 2, 100, [](CompositionBuilder &) {}, &none);
    EXPECT_FALSE(missing.targetMob);
    EXPECT_FALSE(missing.canonicalMobHex);
}

TEST(EssenceLinks, ReferencesGetTheIndexOfTheirEssence) {
    const std::string hex(64, 'a');
    auto idRecord = [](const std::string &h) {
        AnyDict id;
        id.set("raw", AnyValue::text("urn"));
        id.set("hex", AnyValue::text(h));
        return AnyValue::dict(id);
    };
    AnyDict essence;
    essence.set("master_mob_id", idRecord(hex));
    essence.set("master_mob_slot_id", AnyValue::integer(2));
    EssenceCatalog essences;
    // The first essence added has index 0, the value expected for the linked clip.
    essences.add(essence);

    // The index starts as null, so a reference that finds no essence can be told from one linked
    // to index 0.
    auto reference = [&](std::int64_t slot) {
        AnyDict r;
        r.set("essence_index", AnyValue::null());
        r.set("source_mob_id", AnyValue::null());
        r.set("master_mob_id", idRecord(hex));
        r.set("source_mob_slot_id", AnyValue::integer(slot));
        r.set("master_mob_slot_id", AnyValue::integer(slot));
        return r;
    };
    auto listOf = [](AnyDict r) {
        AnyList l;
        l.push_back(AnyValue::dict(std::move(r)));
        return AnyValue::list(std::move(l));
    };
    // All three clips name the right master mob. Only the first also names slot 2, the essence's
    // slot; the other two ask for slot 3, one directly and one through an effect.
    AnyDict linked, unlinked, effectLost;
    linked.set("source_references", listOf(reference(2)));
    unlinked.set("source_references", listOf(reference(3)));
    AnyDict effect;
    effect.set("operation_name", AnyValue::text("EQ"));
    effect.set("source_references", listOf(reference(3)));
    effectLost.set("rendered_effect", AnyValue::dict(effect));
    AnyList clips;
    clips.push_back(AnyValue::dict(linked));
    clips.push_back(AnyValue::dict(unlinked));
    clips.push_back(AnyValue::dict(effectLost));
    AnyDict track;
    track.set("clips", AnyValue::list(clips));
    // The second track has no "clips" key at all, which both calls must accept.
    std::vector<AnyDict> tracks{track, AnyDict{}};

    // The three references share one mob, so the set has one member, and the differing slots do
    // not matter. This runs before linking, which changes the tracks in place.
    EXPECT_EQ(EssenceLinks::referencedMasterMobHexes(tracks), (std::unordered_set<std::string>{hex}));
    EssenceLinks::linkClipsToEssences(tracks, essences);
    const auto &out = listAt(tracks[0], "clips");
    EXPECT_EQ(intAt(dictIn(listAt(dictIn(out, 0), "source_references"), 0), "essence_index"), 0);
    // A plain reference without an essence is kept with a null index, whereas an effect whose only
    // reference finds none is removed from its clip.
    EXPECT_TRUE(isNullAt(dictIn(listAt(dictIn(out, 1), "source_references"), 0), "essence_index"));
    EXPECT_FALSE(dictIn(out, 2).contains("rendered_effect"));
    EXPECT_TRUE(listAt(dictIn(out, 2), "source_references").empty());
    EXPECT_TRUE(listAt(tracks[1], "clips").empty());
}

// Tracks read one after another share what they have read: a shared record
// an earlier track held is read once, and one made after that track is gone
// is read even where it took the freed record's place in memory.
TEST(EssenceLinks, MasterMobsOfTracksReadOneAfterAnother) {
    auto trackPlaying = [](const std::vector<AnyValue> &references) {
        AnyList clips;
        for (const auto &reference : references) {
            AnyList refs;
            refs.push_back(reference);
            AnyDict clip;
            clip.set("source_references", AnyValue::list(std::move(refs)));
            clips.push_back(AnyValue::dict(std::move(clip)));
        }
        AnyDict track;
        track.set("clips", AnyValue::list(std::move(clips)));
        return track;
    };
    auto sharedReference = [](char digit) {
        AnyDict id;
        id.set("hex", AnyValue::text(std::string(64, digit)));
        AnyDict r;
        r.set("master_mob_id", AnyValue::dict(std::move(id)));
        return AnyValue::sharedDict(std::move(r));
    };

    std::unordered_set<std::string> hexes;
    EssenceLinks::SharedRecordsRead read;
    {
        // The same record appears twice in one track and once in the next, and has to be read just
        // once. The block ends its life here, before the other records are made.
        const AnyValue a = sharedReference('a');
        EssenceLinks::addReferencedMasterMobHexes(trackPlaying({a, a}), hexes, read);
        EssenceLinks::addReferencedMasterMobHexes(trackPlaying({a}), hexes, read);
    }
    // Each reference is a temporary that is gone when its call ends, so the next one may land at
    // the same address. Telling records apart by address alone could then skip 'c' or 'd'.
    for (char digit : {'b', 'c', 'd'})
        EssenceLinks::addReferencedMasterMobHexes(trackPlaying({sharedReference(digit)}), hexes, read);
    EXPECT_EQ(hexes, (std::unordered_set<std::string>{std::string(64, 'a'), std::string(64, 'b'),
                                                      std::string(64, 'c'), std::string(64, 'd')}));
    // Three uses of the 'a' record count once, and 'b', 'c' and 'd' once each.
    EXPECT_EQ(read.size(), 4u);
}
