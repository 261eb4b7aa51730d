// A readable file whose directory costs more to walk than any sound file's
// can: the reader stops at its limit, and the standard report says that
// the reader stopped, not that the copy lost bytes on its way.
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

TEST(ReaderLimitReport, AStandardReportSaysTheReaderStoppedAtALimit) {
    TempFolder folder;
    // 2,000 mobs whose storages point into one chain of 2,000 siblings: the
    // walks of their listings pass the directory's step budget.
    const std::string path = folder.write("tangled.aaf", siblingChainFile(2000, 2000, soundComposition));
    const velloc::ReportModel model = reportOf(path);
    ASSERT_EQ(model.reportKind, velloc::ReportKind::standard);
    const auto limit = std::find_if(model.findings.begin(), model.findings.end(), [](const auto &finding) {
        return finding.technical.codes == std::vector<std::string>{"container.sibling_walks_exhausted"};
    });
    ASSERT_NE(limit, model.findings.end());
    EXPECT_EQ(limit->code, "read.limitation");
    EXPECT_EQ(limit->severity, "caution");
    EXPECT_EQ(limit->title, "Velloc stopped reading part of this file at one of its limits");
    EXPECT_NE(limit->consequence.find("may be incomplete"), std::string::npos) << limit->consequence;
    // Not a file cut in transfer: the whole file was not read, and a fresh
    // copy would stop at the same place.
    for (const std::string &text : {limit->checked, limit->action}) {
        EXPECT_EQ(text.find("The whole file was read"), std::string::npos) << text;
        EXPECT_EQ(text.find("size against the original"), std::string::npos) << text;
    }
    EXPECT_EQ(limit->technical.locations.size(), 1u);
    // What was read before the limit is still the report.
    EXPECT_EQ(model.composition->name, "Mix");
}

} // namespace
