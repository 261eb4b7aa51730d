// A readable file whose directory is tangled: the standard report says what
// could not be read and keeps the rest.
#include "Velloc/report/projection/ReportRun.h"

#include "support/AafWriter.h"
#include "support/HostileContainerShapes.h"
#include "support/ParserFixtures.h"
#include "support/SoundSources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace velloc::test;

// The composition "Mix" of one sound clip over a described source, under
// mob ids the bent mobs of the sibling chain do not use.
void soundComposition(AafFileBuilder &file) {
    const AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    constexpr std::uint32_t source = 900000; // master testMobID(902000), file source testMobID(901000)
    addSoundSource(file, soundDef, source, "Take", true);
    velloc::test::AafObject composition = file.addCompositionMob(testMobID(990000), "Mix", usage::topLevel());
    velloc::test::AafObject sequence = file.setSegment(file.addSlot(composition, 1), "Sequence", 0);
    soundComponent(file, sequence, soundDef, 100);
    velloc::test::AafObject clip = sequence.append(0x1001, "Components-1001", "SourceClip"); // Components
    soundComponent(file, clip, soundDef, 100);
    sourceReference(clip, testMobID(2000 + source));
}

velloc::ReportModel reportOf(const std::string &path) {
    const velloc::ReportRunSettings settings{.runID = "limit",
                                             .appVersion = std::string("test"),
                                             .webResourceFolder = {},
                                             .now = std::chrono::system_clock::time_point{}};
    return velloc::runReport(path, 1, settings).model;
}

TEST(ReaderLimitReport, ATangledDirectoryStillGetsAStandardReportThatSaysWhatWasNotRead) {
    TempFolder folder;
    // 2,000 mobs whose storages point into one chain of 2,000 siblings. The
    // chain belongs to the first storage whose child link names it; the
    // others list nothing there and the report says part of the file could
    // not be read, without giving up on the rest.
    const std::string path = folder.write("tangled.aaf", siblingChainFile(2000, 2000, soundComposition));
    const velloc::ReportModel model = reportOf(path);
    ASSERT_EQ(model.reportKind, velloc::ReportKind::standard);
    const auto shared = std::find_if(model.findings.begin(), model.findings.end(), [](const auto &finding) {
        return finding.technical.codes == std::vector<std::string>{"container.entry_shared"};
    });
    ASSERT_NE(shared, model.findings.end());
    EXPECT_EQ(shared->code, "read.limitation");
    EXPECT_EQ(shared->severity, "caution");
    // What was read is still the report.
    ASSERT_TRUE(model.composition);
    EXPECT_EQ(model.composition->name, "Mix");
}

} // namespace
