// velloc on the headless backing over every sample: the page is told to show
// the loading state, then gets the render script whose report is the one
// velloc-report makes of the same file.
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> blocks(const std::string &log) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = log.find("\n\n", from)) != std::string::npos; from = at + 2)
        out.push_back(log.substr(from, at - from));
    return out;
}

// The arguments of `prefix(...)suffix` as JSON values.
std::optional<json> arguments(const std::string &statement, const std::string &prefix,
                              const std::string &suffix) {
    if (statement.rfind(prefix, 0) != 0 || statement.size() < prefix.size() + suffix.size() ||
        statement.compare(statement.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    json list = json::parse(
        "[" + statement.substr(prefix.size(), statement.size() - prefix.size() - suffix.size()) + "]",
        nullptr, false);
    if (list.is_discarded())
        return std::nullopt;
    return list;
}

// Apart from what differs between two runs of the same file.
json withoutRunFacts(json report) {
    report.erase("run_id");
    report.erase("run_started_at");
    if (report.contains("report_identity")) {
        report["report_identity"].erase("request_id");
        report["report_identity"].erase("generated_at");
    }
    return report;
}

TEST(HeadlessRunCorpusTest, RenderedReportIsTheReportToolsReport) {
    const auto files = velloc::test::sampleAAFFiles();
    if (files.empty())
        GTEST_SKIP() << "no samples (set VELLOC_SAMPLES)";
    std::string pattern = (fs::temp_directory_path() / "velloc-corpus-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);

    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        const auto tool = velloc::test::runTool(velloc::test::toolPath("velloc-report"), {file.string()});
        const auto app = velloc::test::runTool(velloc::test::toolPath("velloc"),
                                               {"--headless", "--script-log", "-", file.string()});
        const auto sent = blocks(app.out);
        ASSERT_EQ(sent.size(), 2u) << app.out.substr(0, 400);
        auto loading = arguments(sent[0], "window.showLoading(", ");");
        ASSERT_TRUE(loading.has_value());
        EXPECT_EQ(*loading, json::array({file.filename().string()}));

        if (tool.exitCode != 0) {
            // No report for this file: the window shows an error instead.
            EXPECT_EQ(app.exitCode, 2);
            EXPECT_TRUE(arguments(sent[1], "window.showError(", ");").has_value()) << sent[1];
            continue;
        }
        ASSERT_EQ(app.exitCode, 0) << app.err;
        const std::string render = sent[1].substr(sent[1].rfind('\n') + 1);
        auto call = arguments(render, "window.renderReport(", ");");
        ASSERT_TRUE(call && call->size() == 2 && (*call)[0].is_string());
        EXPECT_EQ((*call)[1], file.filename().string());
        const json shown = json::parse((*call)[0].get<std::string>());
        const json expected = json::parse(tool.out);
        EXPECT_EQ(withoutRunFacts(shown), withoutRunFacts(expected));
    }
    fs::remove_all(pattern);
}

} // namespace
