// Clips that play one source share one list of source references in the
// parsed document, each linked to its essence; a copy's list changes alone.
#include "Corvane/parser/front/AAFNativeParser.h"

#include "support/AafWriter.h"
#include "support/ParserFixtures.h"
#include "support/SoundSources.h"

#include <gtest/gtest.h>

using namespace velloc::test;

namespace {

// One sound track of clips that play the sources in this order.
corvane::Bytes trackPlaying(const std::vector<std::uint32_t> &sources) {
    AafFileBuilder file;
    const AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    addSoundSource(file, soundDef, 0, "Alpha", true);
    addSoundSource(file, soundDef, 1, "Beta", true);
    addSoundTrack(file, soundDef, sources);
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
