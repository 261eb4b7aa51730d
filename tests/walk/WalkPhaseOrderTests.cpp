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

using namespace velloc::test;
using namespace corvane;

namespace {

// A 48 kHz WAVE file source behind a master mob, as an editor writes one.
void addSource(CompositionBuilder &b, const MobID &masterID, const MobID &fileID) {
    AafObject source = b.sourceMob(fileID, "take.wav");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1, 48000, 1)), 48000 * 60);
    AafObject descriptor = setDescriptor(source, "WAVEDescriptor");
    descriptor.setRational(0x3001, 48000, 1);
    descriptor.setInt64(0x3002, 48000 * 60);
    descriptor.set(0x3801, riffWave({fmtChunk(1, 1, 48000, 24)}));
    addLocator(descriptor, "file:///Volumes/Media/take.wav");
    AafObject master = b.masterMob(masterID, "take");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1, 48000, 1)), 48000 * 60, fileID, 1, 0);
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
