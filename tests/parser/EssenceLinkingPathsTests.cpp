// A document's clips reach the parsed document by two roads: tracks the parse
// takes over while the walk runs, linked to their essences once those are
// known, and tracks left in the walk result, linked there and decoded with
// it. Both roads must link every clip alike: the clips that share a list of
// references, and the rendered effects, kept only where every reference of
// theirs leads to an essence.
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFParseRun.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/CompositionWalk.h"
#include "support/CompositionBuilder.h"
#include "support/EssenceBuilder.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvane {
namespace {

using velloc::test::AafObject;
using velloc::test::CompositionBuilder;
using velloc::test::testMobID;

// A WAVE file source behind a master mob, as an editor writes one.
void addSource(CompositionBuilder &b, const MobID &masterID, const MobID &fileID, std::int32_t rate) {
    AafObject source = b.sourceMob(fileID, "take.wav");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(source, 1, rate, 1)), std::int64_t{rate} * 60);
    AafObject descriptor = velloc::test::setDescriptor(source, "WAVEDescriptor");
    descriptor.setRational(0x3001, rate, 1);
    descriptor.setInt64(0x3002, std::int64_t{rate} * 60);
    descriptor.set(
        0x3801, velloc::test::riffWave({velloc::test::fmtChunk(1, 1, static_cast<std::uint32_t>(rate), 24)}));
    velloc::test::addLocator(descriptor, "file:///Volumes/Media/take.wav");
    AafObject master = b.masterMob(masterID, "take");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(master, 1, rate, 1)), std::int64_t{rate} * 60, fileID,
                 1, 0);
}

const MobID kMasterA = testMobID(2), kFileA = testMobID(3), kMasterC = testMobID(4), kFileC = testMobID(5);
// A file source mob no master plays: a reference to it leads to no essence.
const MobID kLoneFile = testMobID(6);

// What a clip of the fixture plays: a master ('a', 'c'), or an effect on a
// clip of master A rendered from master C ('E') or from the lone file ('L').
const std::vector<std::vector<char>> kPlays = {{'a', 'c', 'a', 'E', 'L', 'a'}, {'c', 'E', 'a', 'L', 'c'}};

Bytes linkingFixture() {
    CompositionBuilder b;
    addSource(b, kMasterA, kFileA, 48000);
    addSource(b, kMasterC, kFileC, 44100);
    AafObject lone = b.sourceMob(kLoneFile, "render.wav");
    b.sourceClip(CompositionBuilder::segmentOf(b.slot(lone, 1)), 1000);
    AafObject comp = b.composition(testMobID(1), "Edit", velloc::test::usage::topLevel());
    std::int64_t offset = 0;
    for (std::size_t t = 0; t < kPlays.size(); ++t) {
        AafObject seq =
            b.sequence(CompositionBuilder::segmentOf(b.slot(comp, static_cast<std::uint32_t>(t + 1))),
                       static_cast<std::int64_t>(kPlays[t].size()) * 10);
        for (char m : kPlays[t]) {
            const auto place = CompositionBuilder::componentsOf(seq);
            if (m == 'a' || m == 'c') {
                b.sourceClip(place, 10, m == 'a' ? kMasterA : kMasterC, 1, ++offset * 100);
                continue;
            }
            AafObject group = b.operationGroup(place, 10, m == 'E' ? "EQ" : "Reverb");
            b.sourceClip(CompositionBuilder::inputsOf(group), 10, kMasterA, 1, ++offset * 100);
            b.sourceClip(CompositionBuilder::renderingOf(group), 10, m == 'E' ? kMasterC : kLoneFile, 1, 7);
        }
    }
    return b.bytes();
}

TEST(EssenceLinkingPaths, TakenAndLeftTracksLinkAlike) {
    velloc::test::TempFolder folder;
    const std::string path = folder.write("linking.aaf", linkingFixture());

    // Every track left in the walk result, linked there.
    AAFParsedDocument left;
    {
        auto document = AAFDocument::open(path, std::make_shared<DiagnosticsSink>());
        AnyValue tree = AnyValue::dict(buildWalkerDictionary(*document));
        left = decodeTree<AAFParsedDocument>(tree);
    }
    // Every track taken over by the parse while the walk runs.
    ParseBox box;
    parseIntoBox(path, box);
    ASSERT_TRUE(box.parsedDocument);
    AAFParsedDocument &taken = *box.parsedDocument;

    // What the clips link to, checked on one road: agreeing alone would let
    // both roads be wrong alike.
    ASSERT_EQ(left.essences.size(), 2u);
    std::map<char, std::int64_t> essenceOf;
    for (const AAFParsedEssence &essence : left.essences)
        essenceOf[essence.sampleRateHz == 48000 ? 'a' : 'c'] = essence.index;
    ASSERT_EQ(essenceOf.size(), 2u);
    ASSERT_EQ(left.tracks.size(), kPlays.size());
    for (std::size_t t = 0; t < kPlays.size(); ++t) {
        const std::vector<AAFParsedClip> &clips = left.tracks[t].clips;
        ASSERT_EQ(clips.size(), kPlays[t].size());
        for (std::size_t k = 0; k < clips.size(); ++k) {
            SCOPED_TRACE("track " + std::to_string(t + 1) + " clip " + std::to_string(k + 1));
            const char m = kPlays[t][k];
            ASSERT_EQ(clips[k].sourceReferences.size(), 1u);
            EXPECT_EQ(clips[k].sourceReferences[0].essenceIndex, essenceOf[m == 'c' ? 'c' : 'a']);
            // The effect rendered from the lone file is dropped, its clip kept.
            EXPECT_EQ(clips[k].renderedEffect.has_value(), m == 'E');
            if (m == 'E') {
                ASSERT_EQ(clips[k].renderedEffect->sourceReferences.size(), 1u);
                EXPECT_EQ(clips[k].renderedEffect->sourceReferences[0].essenceIndex, essenceOf['c']);
            }
        }
    }
    // The clips of one master share one list of references, across tracks.
    EXPECT_EQ(&taken.tracks[0].clips[0].sourceReferences.list(),
              &taken.tracks[1].clips[2].sourceReferences.list());

    left.parseDurationMs = 0;
    taken.parseDurationMs = 0;
    EXPECT_EQ(encodeJSONText(taken), encodeJSONText(left));
}

} // namespace
} // namespace corvane
