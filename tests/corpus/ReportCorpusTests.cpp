// velloc-report over every real sample in one process: every file gets a
// report, written with keys sorted at every level and no null; a file the
// parser reads without damage gets a standard report whose tracks and clips
// are those the parser found, every other file a Recovery Report.
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/model/ReportModel.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace {

using velloc::test::runTool;
using velloc::test::toolPath;

// Codes that make a readable file a Recovery Report: truncation, an
// ambiguous top level, an unreadable required object.
const std::set<std::string> damageCodes = {
    "container.fat_truncated",           "container.directory_truncated",
    "container.chain_truncated",         "property.stream_truncated",
    "sequence.ambiguous_top_level",      "sequence.required_object_unreadable",
    "header.required_object_unreadable",
};

// A final newline adds no extra element, so the number of lines can be compared directly with the
// number of files.
std::vector<std::string> outputLines(const std::string &out) {
    std::vector<std::string> result;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// Keys in ascending byte order in every object, and no null anywhere.
void expectSortedAndNullFree(const nlohmann::ordered_json &value, const std::string &where) {
    // A failed ASSERT leaves just this call, so the sibling values are still checked. The location
    // grows with the recursion, as in "report.tracks[2].name".
    ASSERT_FALSE(value.is_null()) << where;
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            // The flag lets the first key pass even when it is empty, since an empty string is not
            // less than itself. The comparison is strict, so two equal neighbouring keys fail too.
            EXPECT_TRUE(first || previous < key) << where << ": " << previous << " before " << key;
            previous = key;
            first = false;
            expectSortedAndNullFree(member, where + "." + key);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            expectSortedAndNullFree(value[i], where + "[" + std::to_string(i) + "]");
    }
}

// One listed code is enough; other diagnostics leave the document undamaged. The lookups throw if
// a field is missing, so this is meant for an outcome that carries a document.
bool damaged(const nlohmann::json &document) {
    for (const auto &d : document.at("_diagnostics"))
        if (damageCodes.count(d.at("code").get<std::string>()))
            return true;
    return false;
}

} // namespace

TEST(ReportCorpus, EverySampleGetsAReportThatAgreesWithTheInspection) {
    const auto files = velloc::test::sampleAAFFiles();
    if (velloc::test::samplesDir().empty() || files.empty())
        GTEST_SKIP() << "no samples folder";
    std::vector<std::string> inspectArgs{"inspect"};
    std::vector<std::string> reportArgs{"--run-id", "corpus", "--now", "2026-12-13T18:06:32Z"};
    for (const auto &f : files) {
        // Both tools get the same files in the same order, because line i of either output is
        // taken to belong to files[i].
        inspectArgs.push_back(f.string());
        reportArgs.push_back(f.string());
    }
    const velloc::test::ToolRun inspected = runTool(inspectArgs);
    const velloc::test::ToolRun reported = runTool(toolPath("velloc-report"), reportArgs);
    ASSERT_EQ(inspected.exitCode, 0);
    ASSERT_EQ(reported.exitCode, 0) << reported.err;
    EXPECT_EQ(reported.err, "");
    const std::vector<std::string> outcomes = outputLines(inspected.out);
    const std::vector<std::string> reports = outputLines(reported.out);
    // These two have to end the test on failure, since the loop indexes both outputs by the
    // position of the file.
    ASSERT_EQ(outcomes.size(), files.size());
    ASSERT_EQ(reports.size(), files.size());

    std::size_t standard = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        const nlohmann::json outcome = nlohmann::json::parse(outcomes[i]);
        // The plain json type sorts keys while parsing and would hide a wrong order, so the order
        // is checked on a type that keeps the keys as written.
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(reports[i]);
        expectSortedAndNullFree(ordered, "report");
        // The text reads back as a report model and is written again to the same bytes.
        EXPECT_EQ(velloc::writeReportJSON(velloc::readReportJSON<velloc::ReportModel>(reports[i])),
                  reports[i]);
        // Parsed again into the plain type, the same one the inspection uses, so that values from
        // the two can be compared directly.
        const nlohmann::json report = nlohmann::json::parse(reports[i]);
        EXPECT_EQ(report.at("input").at("path"), files[i].string());

        const bool readable = outcome.at("outcome") == "readable";
        // The order matters: the document is looked up just for a readable outcome, as at() would
        // throw where there is none.
        if (!readable || damaged(outcome.at("document"))) {
            EXPECT_EQ(report.at("report_kind"), "recovery");
            EXPECT_TRUE(report.contains("recovery"));
            EXPECT_FALSE(report.contains("tracks"));
            // For this sample the reason is fixed as well, not merely the kind of report.
            if (files[i].filename() == "marker-over-audio.aaf") {
                EXPECT_EQ(report.at("recovery").at("reason_code"), "recovery.no_sequence");
            }
            continue;
        }
        ++standard;
        const nlohmann::json &document = outcome.at("document");
        ASSERT_EQ(report.at("report_kind"), "standard");
        EXPECT_FALSE(report.contains("recovery"));
        // The parser keeps video tracks in a list of their own, while the report has a single
        // list. Eight entries in tracks and one in video_tracks must give nine.
        const std::size_t trackCount = document.at("tracks").size() + document.at("video_tracks").size();
        EXPECT_EQ(report.at("tracks").size(), trackCount);
        EXPECT_EQ(report.at("composition").at("track_count"), trackCount);
        // Clips are counted from the parser's tracks list alone, without those of video_tracks. On
        // the report's side, entries marked as rendered are left out, so that the two sums cover
        // the same clips.
        std::size_t clipCount = 0;
        for (const auto &track : document.at("tracks"))
            clipCount += track.at("clips").size();
        std::size_t ownClipEntries = 0;
        for (const auto &clip : report.at("clips"))
            ownClipEntries += clip.at("is_rendered") ? 0 : 1;
        EXPECT_EQ(ownClipEntries, clipCount);
        EXPECT_EQ(report.at("source_mobs").size(), document.at("essences").size());
        EXPECT_EQ(report.at("markers").size(), document.at("markers").size());
        EXPECT_EQ(report.at("input").at("size_bytes"), document.at("source_size_bytes"));
    }
    // Fails if every sample ended as a Recovery Report, in which case none of the comparisons
    // above would have run.
    EXPECT_GT(standard, 0u);
}
