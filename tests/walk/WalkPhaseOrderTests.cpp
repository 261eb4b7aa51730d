// The whole walk over a chosen composition: the composition record, the video
// tracks and the markers are made before the essences are collected, and the
// slot sequences are released in between; what the result holds must not
// depend on that order.
#include "support/CompositionBuilder.h"
#include "support/EssenceBuilder.h"
#include "support/WalkFixture.h"

#include "Corvane/walk/CompositionWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace velloc::test;
using namespace corvane;

namespace {

// A WAVE file source (48 kHz unless given) behind a master mob, as an editor
// writes one.
void addSource(CompositionBuilder &b, const MobID &masterID, const MobID &fileID, std::int32_t rate = 48000) {
    AafObject source = b.sourceMob(fileID, "take.wav");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1, rate, 1)), std::int64_t{rate} * 60);
    AafObject descriptor = setDescriptor(source, "WAVEDescriptor");
    descriptor.setRational(0x3001, rate, 1);
    descriptor.setInt64(0x3002, std::int64_t{rate} * 60);
    descriptor.set(0x3801, riffWave({fmtChunk(1, 1, static_cast<std::uint32_t>(rate), 24)}));
    addLocator(descriptor, "file:///Volumes/Media/take.wav");
    AafObject master = b.masterMob(masterID, "take");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1, rate, 1)), std::int64_t{rate} * 60, fileID,
                 1, 0);
}

std::size_t keyIndex(const AnyDict &tree, std::string_view key) {
    for (std::size_t i = 0; i < tree.size(); ++i)
        if (tree.keyAt(i) == key)
            return i;
    ADD_FAILURE() << "no key " << key;
    return tree.size();
}

} // namespace

TEST(WalkPhaseOrder, CompositionRecordStillGetsWhatTheEssencesAndSequencesTell) {
    CompositionBuilder b;
    const MobID master = testMobID(2), file = testMobID(3);
    addSource(b, master, file);
    AafObject comp = b.composition(testMobID(1), "Edit", usage::topLevel());
    // A sound track long enough that its sequence holds many references, and
    // a picture track whose sequence holds an edge code among its clips.
    AafObject sound = b.sequence(CompositionBuilder::segmentOf(b.slot(comp, 1)), 40 * 15);
    for (int i = 0; i < 40; ++i) {
        b.filler(CompositionBuilder::componentsOf(sound), 5);
        b.sourceClip(CompositionBuilder::componentsOf(sound), 10, master, 1, i * 10);
    }
    AafObject picture =
        b.component(CompositionBuilder::segmentOf(b.slot(comp, 2)), "Sequence", 30, b.pictureDef);
    b.component(CompositionBuilder::componentsOf(picture), "Filler", 10, b.pictureDef);
    AafObject edge = b.component(CompositionBuilder::componentsOf(picture), "EdgeCode", 20, b.pictureDef);
    edge.setInt64(0x0401, 1234);

    WalkFixture f(b.bytes());
    const AnyDict tree = buildWalkerDictionary(*f.document);

    EXPECT_EQ(textAt(tree, "parse_status"), "ok");
    ASSERT_EQ(listAt(tree, "tracks").size(), 1u);
    EXPECT_EQ(listAt(dictIn(listAt(tree, "tracks"), 0), "clips").size(), 40u);
    ASSERT_EQ(listAt(tree, "essences").size(), 1u);
    EXPECT_EQ(intAt(dictIn(listAt(tree, "essences"), 0), "sample_rate_hz"), 48000);

    const AnyDict &composition = dictAt(tree, "composition");
    EXPECT_EQ(textAt(composition, "name"), "Edit");
    EXPECT_EQ(intAt(composition, "length_edit_units"), 40 * 15);
    // Taken from the essences, which are collected after the record is made.
    EXPECT_EQ(intAt(composition, "dominant_sample_rate_hz"), 48000);
    EXPECT_EQ(intAt(composition, "dominant_sample_size_bits"), 24);
    // The sound sequence was seen to hold no edge code; the picture one does.
    const AnyList &edges = listAt(composition, "edge_codes");
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(intAt(dictIn(edges, 0), "slot_id"), 2);
    EXPECT_EQ(intAt(dictIn(edges, 0), "start_edit_units"), 1234);

    // Keys the phases add keep the order in which they were always written.
    EXPECT_LT(keyIndex(tree, "linked_sources"), keyIndex(tree, "video_tracks"));
    EXPECT_FALSE(f.document->sequenceWalkActive());
}

// Clips that play the same master slot share one reference list and record;
// linking the essences must give every such clip, on every track and in a
// rendered effect, the essence of the master it plays and no other.
TEST(WalkPhaseOrder, EveryClipOfASharedReferenceLinksToItsOwnEssence) {
    CompositionBuilder b;
    const MobID a = testMobID(2), aFile = testMobID(3), c = testMobID(4), cFile = testMobID(5);
    addSource(b, a, aFile, 48000);
    addSource(b, c, cFile, 44100);
    AafObject comp = b.composition(testMobID(1), "Edit", usage::topLevel());
    // Track 1 plays A, C, A, A, C, then an effect on A rendered from C;
    // track 2 plays C, A. Each clip starts at its own source offset.
    const std::vector<std::vector<char>> plays = {{'a', 'c', 'a', 'a', 'c'}, {'c', 'a'}};
    std::int64_t offset = 0;
    for (std::size_t t = 0; t < plays.size(); ++t) {
        AafObject seq =
            b.sequence(CompositionBuilder::segmentOf(b.slot(comp, static_cast<std::uint32_t>(t + 1))),
                       static_cast<std::int64_t>(plays[t].size() + (t == 0)) * 10);
        for (char m : plays[t])
            b.sourceClip(CompositionBuilder::componentsOf(seq), 10, m == 'a' ? a : c, 1, ++offset * 100);
        if (t == 0) {
            AafObject group = b.operationGroup(CompositionBuilder::componentsOf(seq), 10, "EQ");
            b.sourceClip(CompositionBuilder::inputsOf(group), 10, a, 1, ++offset * 100);
            b.sourceClip(CompositionBuilder::renderingOf(group), 10, c, 1, 7);
        }
    }

    WalkFixture f(b.bytes());
    const AnyDict tree = buildWalkerDictionary(*f.document);
    const AnyList &essences = listAt(tree, "essences");
    ASSERT_EQ(essences.size(), 2u);
    // The essence index of each master, told apart by the rate of its file.
    std::map<char, std::int64_t> essenceOf;
    for (std::size_t i = 0; i < essences.size(); ++i)
        essenceOf[intAt(dictIn(essences, i), "sample_rate_hz") == 48000 ? 'a' : 'c'] =
            static_cast<std::int64_t>(i);
    ASSERT_EQ(essenceOf.size(), 2u);
    auto masterHex = [&](char m) {
        return textAt(dictAt(dictIn(essences, essenceOf[m]), "master_mob_id"), "hex");
    };
    auto expectLinkedTo = [&](const AnyDict &reference, char m, const std::string &where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(intAt(reference, "essence_index"), essenceOf[m]);
        EXPECT_EQ(textAt(dictAt(reference, "master_mob_id"), "hex"), masterHex(m));
    };

    const AnyList &tracks = listAt(tree, "tracks");
    ASSERT_EQ(tracks.size(), plays.size());
    offset = 0;
    for (std::size_t t = 0; t < plays.size(); ++t) {
        const AnyList &clips = listAt(dictIn(tracks, t), "clips");
        ASSERT_EQ(clips.size(), plays[t].size() + (t == 0));
        for (std::size_t k = 0; k < clips.size(); ++k) {
            const std::string where = "track " + std::to_string(t + 1) + " clip " + std::to_string(k + 1);
            const AnyDict &clip = dictIn(clips, k);
            EXPECT_EQ(intAt(clip, "source_start_edit_units"), ++offset * 100) << where;
            const AnyList &refs = listAt(clip, "source_references");
            ASSERT_EQ(refs.size(), 1u) << where;
            expectLinkedTo(dictIn(refs, 0), k < plays[t].size() ? plays[t][k] : 'a', where);
            if (k < plays[t].size()) {
                EXPECT_FALSE(clip.contains("rendered_effect")) << where;
                continue;
            }
            const AnyList &rendered = listAt(dictAt(clip, "rendered_effect"), "source_references");
            ASSERT_EQ(rendered.size(), 1u) << where;
            expectLinkedTo(dictIn(rendered, 0), 'c', where + " rendering");
        }
    }
}
