// An AAF whose two used sources have no essence descriptor: read by the
// parser and turned into clip entries, source entries and findings, each
// finding about a source counts that source and claims only its clips.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Velloc/report/findings/StructuralFindings.h"
#include "Velloc/report/projection/ClipSourceEntries.h"

#include "support/AafWriter.h"
#include "support/ParserFixtures.h"
#include "support/SoundSources.h"

#include <gtest/gtest.h>

using namespace velloc;
using namespace velloc::test;

namespace {

// One sound track of four clips: "Alpha", "Beta", "Alpha" again and the
// described "Gamma"; Alpha and Beta have no descriptor.
corvane::Bytes twoUndescribedSources() {
    AafFileBuilder file;
    const AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    addSoundSource(file, soundDef, 0, "Alpha", false);
    addSoundSource(file, soundDef, 1, "Beta", false);
    addSoundSource(file, soundDef, 2, "Gamma", true);
    addSoundTrack(file, soundDef, {0, 1, 0, 2});
    return file.bytes();
}

TEST(UndescribedSources, EachFindingCountsItsOwnSource) {
    TempFolder folder;
    const std::string path = folder.write("two undescribed.aaf", twoUndescribedSources());
    corvane::AAFNativeParser parser;
    const corvane::AAFParsedDocument document = parser.parseDocument(path).get().document;
    ASSERT_EQ(document.tracks.size(), 1u);
    ASSERT_EQ(document.essences.size(), 1u); // only Gamma is described

    // The report's entries, as a standard report makes them.
    const EssenceMap essences = makeEssenceMap(document.essences);
    const corvane::AAFParsedTrack &track = document.tracks[0];
    std::vector<ClipEntry> clips;
    ClipKeySets keySets;
    for (const corvane::AAFParsedClip &clip : track.clips) {
        clips.push_back(
            clipEntry(clip, 1, track.editRate, TimecodeClock{.frameRate = {25, 1}, .fps = 25}, essences));
        keySets.add(clip, 1, essences);
    }
    std::vector<SourceMobEntry> sources;
    for (const corvane::AAFParsedEssence &essence : document.essences)
        sources.push_back(sourceMobEntry(essence, std::nullopt, false, true));
    EXPECT_EQ(keySets.missing, (ClipKeySet{"1/1", "1/2", "1/3"}));

    const Findings::Scope scope = findingsScope(keySets, clips, sources, document.essences);
    EXPECT_EQ(scope.missing.clipCount, 3);
    const std::vector<Finding> findings =
        diagnosticFindings(document.diagnostics, document.walkerErrors, scope);

    std::vector<Finding> missing;
    for (const Finding &f : findings)
        if (f.code == "source.description_missing")
            missing.push_back(f);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].title, "A source file\u2019s format is missing from this AAF");
    EXPECT_EQ(missing[0].affects.sources, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(missing[0].affects.clipCount, 2);
    EXPECT_EQ(missing[1].affects.sources, std::vector<std::string>{"Beta"});
    EXPECT_EQ(missing[1].affects.clipCount, 1);
    // Together they count the 2 source files the file lacks descriptions for.
    EXPECT_EQ(missing[0].affects.sources.size() + missing[1].affects.sources.size(), 2u);
}

} // namespace
