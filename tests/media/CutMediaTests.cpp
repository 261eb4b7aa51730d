// Cut and hostile media found where the AAF says they are: from the probe to
// the report's findings, none of them is taken for a complete file.
#include "MediaTree.h"

#include "Velloc/media/MediaCheckRun.h"
#include "Velloc/report/findings/IncompleteMediaFindings.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "report/MediaCheckFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velloc {
namespace {

// One media file as written to disk, next to what the AAF claims about it. The last three fields
// give the bytes the source needs: length times channels times bitDepth / 8, so 66150 * 2 * 16 / 8
// = 264600.
struct Source {
    std::string file;
    std::string bytes;
    std::int64_t bitDepth;
    std::int64_t channels;
    std::int64_t length; // edit units (sample frames)
};

// Runs six linked sources through the check and turns the outcome into findings. Four are short
// and two are whole, so the complete pair guards against false reports.
TEST(CutMedia, EmptyCutAndForeignFilesAreReportedIncomplete) {
    test::MediaTree tree;
    std::ifstream in(std::string(VELLOC_SOURCE_DIR) + "/tests/fixtures/mxf/opatom-audio.mxf",
                     std::ios::binary);
    const std::string mxf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pins the fixture, since the 11776 expected below holds only for this file.
    ASSERT_EQ(mxf.size(), 12857u);
    // 66,150 stereo 16-bit frames: 264,600 bytes of audio, a RIFF size of
    // 264,636 for the whole file.
    const std::string wave = test::waveFile(264600, 264600);
    ASSERT_EQ(wave.size(), 264644u);
    const std::string passwd =
        "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    // The finding's locations are compared in this same order. The 40 bytes of cut.wav keep the
    // RIFF size at offset 4 but lose the last four bytes of the 44-byte header.
    const std::vector<Source> sources{
        {"empty.wav", "", 16, 2, 66150},
        {"cut.wav", wave.substr(0, 40), 16, 2, 66150},
        {"cut.mxf", mxf.substr(0, 5000), 24, 1, 1920},
        {"passwd.wav", passwd, 16, 2, 66150},
        {"complete.wav", wave, 16, 2, 66150},
        {"complete.mxf", mxf, 24, 1, 1920},
    };
    std::vector<SourceMobEntry> entries;
    for (const Source &source : sources) {
        SourceMobEntry entry = test::linkedSource("mob-" + source.file, source.file,
                                                  {tree.file("media/" + source.file, source.bytes)});
        entry.bitDepth = source.bitDepth;
        entry.channelCount = source.channels;
        entry.lengthEditUnits = source.length;
        entries.push_back(std::move(entry));
    }
    const ReportModel model = test::mediaModel(entries);
    MediaAvailabilityChecker checker;
    checker.references = mediaReferences(model);
    ASSERT_EQ(checker.references.size(), sources.size());
    checker.aafURL = tree.file("turnover/reel.aaf");
    checker.budget = MediaCheckBudget::automaticRun();
    checker.folderOnly = false;
    checker.mountRoot = tree.folder("mnt");
    test::SteppingClock clock;
    test::FakeVolumes volumes(false);
    MediaCheckEnvironment environment{clock, volumes, {}, {}};
    const MediaCheckOutcome outcome = runMediaCheck(checker, environment);
    // A short file still counts as readable here; that it is incomplete comes out only in
    // incompleteMediaFindings.
    for (const MediaCheckResult &result : outcome.results)
        EXPECT_EQ(result.state, MediaAvailability::readable) << result.reference.name;

    const std::vector<Finding> findings = incompleteMediaFindings(outcome, model);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "media.truncated");
    EXPECT_EQ(findings[0].title, "4 source files are incomplete");
    const std::string dash = " \u2014 ";
    // A surviving header sets the expected size: cut.wav still holds the RIFF size 264636, which
    // leaves out its own first 8 bytes, giving 264644. The empty file and the text have no such
    // header, so the AAF's figures decide. The MXF header's 11776 is below the whole file's 12857,
    // so complete.mxf is not listed.
    EXPECT_EQ(findings[0].technical.locations,
              (std::vector<std::string>{
                  tree.path("media/empty.wav") + dash + "0 bytes, the AAF's source needs at least 264600",
                  tree.path("media/cut.wav") + dash + "40 bytes, its header declares 264644",
                  tree.path("media/cut.mxf") + dash + "5000 bytes, its header declares 11776",
                  tree.path("media/passwd.wav") + dash + std::to_string(passwd.size()) +
                      " bytes, the AAF's source needs at least 264600",
              }));
}

} // namespace
} // namespace velloc
