// velloc-report --media-check over the real samples whose media files sit in
// their folder, or in a delivery folder given to the run: every reference
// whose recorded file name is there exactly once is found and opened, a name
// that is nowhere there is never found, and the payload line reads back with
// the strict reader.
#include "Velloc/media/LocationReader.h"
#include "Velloc/report/model/MediaCheck.h"
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/model/ReportModel.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velloc::test::runTool;
using velloc::test::toolPath;

// An empty folder for the run's settings and mount root, removed afterwards.
struct EmptyFolder {
    EmptyFolder() {
        std::string pattern = (fs::temp_directory_path() / "velloc-media-corpus-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~EmptyFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    fs::path path;
};

// How many files of each name lie in the folder or below it.
std::map<std::string, int> fileNamesBelow(const fs::path &folder) {
    std::map<std::string, int> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error))
        if (it->is_regular_file())
            ++names[it->path().filename().string()];
    return names;
}

TEST(MediaCheckCorpus, MediaBesideTheSamplesIsFound) {
    const fs::path samples = velloc::test::samplesDir();
    if (samples.empty())
        GTEST_SKIP() << "no samples folder";
    // The samples that carry their media files in their own folder, and
    // those whose media lie in a folder of their own, given as the delivery
    // folder.
    struct Sample {
        const char *aaf;
        const char *delivery;
    };
    const Sample withMedia[] = {
        {"libaaf-tests/test/aaf/PT_WAV_External_same_directory.aaf", nullptr},
        {"libaaf-tests/test/aaf/PT_WAV_External_sub_directory.aaf", nullptr},
        {"libaaf-tests/test/aaf/PT_UTF8_EssencePath.aaf", nullptr},
        {"libaaf-tests/test/aaf/PR_WAV_External_sub_sub_directory_UTF8.aaf", nullptr},
        {"libaaf-tests/extra/test/aaf/LogicPro 10.7.4.5614.AAF", nullptr},
        {"libaaf-tests/extra/test/aaf/Resolve 18.5.aaf", nullptr},
        {"libaaf-tests/test/aaf/PT_WAV_External.aaf", "libaaf-tests/test/res"},
        {"libaaf-tests/test/aaf/PT_AIFF_External.aaf", "libaaf-tests/test/res"},
    };
    EmptyFolder settings, mountRoot;
    ASSERT_FALSE(settings.path.empty());
    // The scope switch then reads as its default: the AAF's folder only.
    ::setenv("XDG_CONFIG_HOME", settings.path.c_str(), 1);

    for (const auto &[relative, delivery] : withMedia) {
        const fs::path aaf = samples / relative;
        if (!fs::exists(aaf)) {
            ADD_FAILURE() << "missing sample " << relative;
            continue;
        }
        std::vector<std::string> arguments{"--media-check", "--mount-root", mountRoot.path.string()};
        if (delivery)
            arguments.insert(arguments.end(), {"--delivery", (samples / delivery).string()});
        arguments.push_back(aaf.string());
        const velloc::test::ToolRun run = runTool(toolPath("velloc-report"), arguments);
        ASSERT_EQ(run.exitCode, 0) << relative << "\n" << run.err;
        std::istringstream lines(run.out);
        std::string reportLine, payloadLine, extra;
        std::getline(lines, reportLine);
        std::getline(lines, payloadLine);
        EXPECT_FALSE(std::getline(lines, extra)) << relative;
        const auto report = velloc::readReportJSON<velloc::ReportModel>(reportLine);
        const auto payload = velloc::readReportJSON<velloc::MediaCheckPayload>(payloadLine);
        EXPECT_EQ(payload.requestID, report.reportIdentity.requestID) << relative;
        EXPECT_EQ(payload.mediaCheck.state, "checked") << relative;

        const std::map<std::string, int> present =
            fileNamesBelow(delivery ? samples / delivery : aaf.parent_path());
        int found = 0;
        ASSERT_TRUE(report.sourceMobs) << relative;
        for (const velloc::SourceMobEntry &source : *report.sourceMobs) {
            if (source.isEmbedded || !source.hasEssence || source.linkedPaths.empty())
                continue;
            const std::string name = velloc::readLocation(source.linkedPaths.front()).fileName;
            const auto state = payload.availability.find(source.mobID);
            ASSERT_NE(state, payload.availability.end()) << relative << ": " << name;
            const auto copies = present.find(name);
            if (copies != present.end() && copies->second == 1) {
                EXPECT_TRUE(state->second == "readable" || state->second == "filename_match")
                    << relative << ": " << name << " is " << state->second;
                ++found;
            } else if (copies == present.end()) {
                EXPECT_EQ(state->second, "not_found") << relative << ": " << name;
            }
        }
        EXPECT_GE(found, 1) << relative << ": no media of this sample lies in its folder";
        EXPECT_EQ(payload.mediaCheck.counts.filenameMatch + payload.mediaCheck.counts.readable, [&] {
            std::int64_t n = 0;
            for (const auto &[id, state] : payload.availability)
                n += state == "readable" || state == "filename_match";
            return n;
        }()) << relative;
    }
}

// The summary of a run with the check tells what the check found, and the
// same summary without it says the media were not checked.
TEST(MediaCheckCorpus, SummaryTellsWhatTheCheckFound) {
    const fs::path samples = velloc::test::samplesDir();
    if (samples.empty())
        GTEST_SKIP() << "no samples folder";
    const fs::path aaf = samples / "libaaf-tests/test/aaf/PT_WAV_External_same_directory.aaf";
    ASSERT_TRUE(fs::exists(aaf));
    EmptyFolder settings, mountRoot;
    ASSERT_FALSE(settings.path.empty());
    ::setenv("XDG_CONFIG_HOME", settings.path.c_str(), 1);

    const velloc::test::ToolRun checked =
        runTool(toolPath("velloc-report"),
                {"--summary", "--media-check", "--mount-root", mountRoot.path.string(), aaf.string()});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_NE(checked.out.find("\nLinked media used on the timeline: 1 file \xC2\xB7 all found\n"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("Linked media: not checked"), std::string::npos) << checked.out;

    const velloc::test::ToolRun unchecked = runTool(toolPath("velloc-report"), {"--summary", aaf.string()});
    ASSERT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_NE(unchecked.out.find("\nLinked media: not checked\n"), std::string::npos) << unchecked.out;
}

} // namespace
