// Clips that play one source share one list of source references in the
// parsed document, each linked to its essence; a copy's list changes alone.
#include "Corvane/parser/front/AAFNativeParser.h"

#include "support/AafWriter.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

using namespace velloc::test;

namespace {

void soundComponent(AafFileBuilder &file, AafObject component, const AUID &soundDef, std::int64_t length) {
    file.refer(component, 0x0201, file.dataDefTag, soundDef); // DataDefinition
    component.setInt64(0x0202, length);                       // Length
}

void sourceReference(AafObject clip, const MobID &source) {
    clip.setMobID(0x1101, source); // SourceID
    clip.setUInt32(0x1102, 1);     // SourceMobSlotID
    clip.setInt64(0x1201, 0);      // StartTime
}

// A master mob over a described file source mob.
void addSource(AafFileBuilder &file, const AUID &soundDef, std::uint32_t n, const std::string &name) {
    const MobID sourceID = testMobID(1000 + n), masterID = testMobID(2000 + n);
    AafObject source = file.addSourceMob(sourceID, name + ".wav");
    AafObject sourceSlot = file.addSlot(source, 1);
    sourceSlot.setRational(0x4B01, 48000, 1); // EditRate
    soundComponent(file, file.setSegment(sourceSlot, "SourceClip", 48000), soundDef, 48000);
    AafObject descriptor = source.strongRef(0x4701, "EssenceDescription-4701", "PCMDescriptor");
    descriptor.setRational(0x3001, 48000, 1); // SampleRate
    descriptor.setInt64(0x3002, 48000);       // Length
    descriptor.setUInt32(0x3D07, 1);          // Channels
    descriptor.setUInt32(0x3D01, 24);         // QuantizationBits
    AafObject master = file.addMasterMob(masterID, name);
    AafObject masterSlot = file.addSlot(master, 1);
    masterSlot.setRational(0x4B01, 48000, 1);
    AafObject masterSegment = file.setSegment(masterSlot, "SourceClip", 48000);
    soundComponent(file, masterSegment, soundDef, 48000);
    sourceReference(masterSegment, sourceID);
}

// One sound track of clips that play the sources in this order.
corvane::Bytes trackPlaying(const std::vector<std::uint32_t> &sources) {
    AafFileBuilder file;
    const AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    addSource(file, soundDef, 0, "Alpha");
    addSource(file, soundDef, 1, "Beta");
    AafObject composition = file.addCompositionMob(testMobID(1), "Mix", usage::topLevel());
    AafObject slot = file.addSlot(composition, 1);
    AafObject sequence = file.setSegment(slot, "Sequence", 0);
    soundComponent(file, sequence, soundDef, 100 * static_cast<std::int64_t>(sources.size()));
    for (std::uint32_t master : sources) {
        AafObject clip = sequence.append(0x1001, "Components-1001", "SourceClip"); // Components
        soundComponent(file, clip, soundDef, 100);
        sourceReference(clip, testMobID(2000 + master));
    }
    return file.bytes();
}

TEST(SharedSourceReferences, ClipsOfOneSourceShareOneLinkedList) {
    TempFolder folder;
    const std::string path = folder.write("shared.aaf", trackPlaying({0, 1, 0, 0, 1}));
    corvane::AAFNativeParser parser;
    corvane::AAFParsedDocument document = parser.parseDocument(path).get().document;
    ASSERT_EQ(document.tracks.size(), 1u);
    std::vector<corvane::AAFParsedClip> &clips = document.tracks[0].clips;
    ASSERT_EQ(clips.size(), 5u);
    ASSERT_EQ(document.essences.size(), 2u);

    // Every clip is linked to the essence of the source it plays, the shared
    // lists as well as the first clip of each source.
    std::int64_t alpha = -1, beta = -1;
    for (const corvane::AAFParsedEssence &essence : document.essences)
        (essence.name == "Alpha" ? alpha : beta) = essence.index;
    ASSERT_NE(alpha, beta);
    const std::vector<std::int64_t> expected{alpha, beta, alpha, alpha, beta};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        ASSERT_EQ(clips[i].sourceReferences.size(), 1u) << i;
        EXPECT_EQ(clips[i].sourceReferences[0].essenceIndex, expected[i]) << i;
    }

    // One list per source, not one per clip.
    const auto *alphaList = &clips[0].sourceReferences.list();
    const auto *betaList = &clips[1].sourceReferences.list();
    EXPECT_NE(alphaList, betaList);
    EXPECT_EQ(&clips[2].sourceReferences.list(), alphaList);
    EXPECT_EQ(&clips[3].sourceReferences.list(), alphaList);
    EXPECT_EQ(&clips[4].sourceReferences.list(), betaList);

    // A list given to one clip leaves the clips it shared with as they were.
    corvane::AAFParsedSourceReference other = clips[0].sourceReferences[0];
    other.channel = 7;
    clips[0].sourceReferences = {other};
    EXPECT_EQ(clips[0].sourceReferences[0].channel, 7);
    EXPECT_EQ(clips[2].sourceReferences[0].channel, clips[3].sourceReferences[0].channel);
    EXPECT_NE(clips[2].sourceReferences[0].channel, 7);
    EXPECT_EQ(&clips[2].sourceReferences.list(), alphaList);
}

} // namespace
