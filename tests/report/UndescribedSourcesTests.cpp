// An AAF whose two used sources have no essence descriptor: read by the
// parser and turned into clip entries, source entries and findings, each
// finding about a source counts that source and claims only its clips.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Velloc/report/ClipSourceEntries.h"
#include "Velloc/report/StructuralFindings.h"

#include "support/AafWriter.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

using namespace velloc;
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

// A master mob named `name` over a file source mob; the source mob has a PCM
// descriptor only when `described`.
void addSource(AafFileBuilder &file, const AUID &soundDef, std::uint32_t n, const std::string &name,
               bool described) {
    const MobID sourceID = testMobID(1000 + n), masterID = testMobID(2000 + n);
    AafObject source = file.addSourceMob(sourceID, name + ".wav");
    AafObject sourceSlot = file.addSlot(source, 1);
    sourceSlot.setRational(0x4B01, 48000, 1); // EditRate
    soundComponent(file, file.setSegment(sourceSlot, "SourceClip", 48000), soundDef, 48000);
    if (described) {
        AafObject descriptor = source.strongRef(0x4701, "EssenceDescription-4701", "PCMDescriptor");
        descriptor.setRational(0x3001, 48000, 1); // SampleRate
        descriptor.setInt64(0x3002, 48000);       // Length
        descriptor.setUInt32(0x3D07, 1);          // Channels
        descriptor.setUInt32(0x3D01, 24);         // QuantizationBits
    }
    AafObject master = file.addMasterMob(masterID, name);
    AafObject masterSlot = file.addSlot(master, 1);
    masterSlot.setRational(0x4B01, 48000, 1);
    AafObject masterSegment = file.setSegment(masterSlot, "SourceClip", 48000);
    soundComponent(file, masterSegment, soundDef, 48000);
    sourceReference(masterSegment, sourceID);
}

// One sound track of four clips: "Alpha", "Beta", "Alpha" again and the
// described "Gamma"; Alpha and Beta have no descriptor.
corvane::Bytes twoUndescribedSources() {
    AafFileBuilder file;
    const AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    addSource(file, soundDef, 0, "Alpha", false);
    addSource(file, soundDef, 1, "Beta", false);
    addSource(file, soundDef, 2, "Gamma", true);
    AafObject composition = file.addCompositionMob(testMobID(1), "Mix", usage::topLevel());
    AafObject slot = file.addSlot(composition, 1);
    AafObject sequence = file.setSegment(slot, "Sequence", 0);
    soundComponent(file, sequence, soundDef, 400);
    for (std::uint32_t master : {0u, 1u, 0u, 2u}) {
        AafObject clip = sequence.append(0x1001, "Components-1001", "SourceClip"); // Components
        soundComponent(file, clip, soundDef, 100);
        sourceReference(clip, testMobID(2000 + master));
    }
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
        clips.push_back(clipEntry(clip, 1, track.editRate, {}, true, essences));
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
