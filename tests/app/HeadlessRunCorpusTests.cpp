// velloc on the headless backing over every sample: the page is told to show
// the loading state, then gets the render script whose report is the one
// velloc-report makes of the same file, and then, for a report that links
// media, the linked media check's state and result for that request.
#include "quicklook-close/CloseProtocol.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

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
        ASSERT_TRUE(sent.size() == 2u || sent.size() == 4u) << app.out.substr(0, 400);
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
        if (sent.size() == 4) {
            EXPECT_EQ(sent[2], "window.setMediaCheckState && window.setMediaCheckState(1, \"checking\");");
            auto applied = arguments(sent[3], "window.applyMediaCheck && window.applyMediaCheck(", ");");
            ASSERT_TRUE(applied && applied->size() == 1 && (*applied)[0].is_string()) << sent[3];
            EXPECT_EQ(json::parse((*applied)[0].get<std::string>()).value("request_id", 0), 1);
        }
    }
    fs::remove_all(pattern);
}

struct HeadlessRun {
    int exitCode = 0;
    std::vector<std::string> sent;
    std::string err;
};

HeadlessRun runHeadless(const std::string &target) {
    const auto app =
        velloc::test::runTool(velloc::test::toolPath("velloc"), {"--headless", "--script-log", "-", target});
    return {app.exitCode, blocks(app.out), app.err};
}

// The report of a render statement.
json renderedReport(const std::string &block) {
    const std::string render = block.substr(block.rfind('\n') + 1);
    auto call = arguments(render, "window.renderReport(", ");");
    if (!call || call->size() != 2 || !(*call)[0].is_string())
        return nullptr;
    return json::parse((*call)[0].get<std::string>(), nullptr, false);
}

// The samples whose linked files sit in their own folder: the check that
// follows the report finds every one of them, for request 1, and the same
// file opened through the application's URL renders the same report.
TEST(HeadlessRunCorpusTest, MediaBesideTheSampleIsFoundAndTheURLRouteRendersTheSameReport) {
    const fs::path samples = velloc::test::samplesDir();
    if (samples.empty())
        GTEST_SKIP() << "no samples (set VELLOC_SAMPLES)";
    std::string pattern = (fs::temp_directory_path() / "velloc-corpus-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    for (const char *name : {"libaaf-tests/test/aaf/PT_WAV_External_same_directory.aaf",
                             "libaaf-tests/test/aaf/PT_WAV_External_sub_directory.aaf"}) {
        const fs::path file = samples / name;
        SCOPED_TRACE(file.string());
        if (!fs::exists(file))
            continue;
        const HeadlessRun direct = runHeadless(file.string());
        ASSERT_EQ(direct.exitCode, 0) << direct.err;
        ASSERT_EQ(direct.sent.size(), 4u);
        EXPECT_EQ(direct.sent[2], "window.setMediaCheckState && window.setMediaCheckState(1, \"checking\");");
        auto applied = arguments(direct.sent[3], "window.applyMediaCheck && window.applyMediaCheck(", ");");
        ASSERT_TRUE(applied && applied->size() == 1);
        const json payload = json::parse((*applied)[0].get<std::string>());
        EXPECT_EQ(payload.value("request_id", 0), 1);
        ASSERT_TRUE(payload.contains("availability") && !payload["availability"].empty());
        for (const auto &[reference, state] : payload["availability"].items())
            EXPECT_TRUE(state == "readable" || state == "filename_match") << reference << " " << state;

        const HeadlessRun viaURL = runHeadless("velloc://open?path=" + file.string() + "&handoff=1A");
        ASSERT_EQ(viaURL.exitCode, 0) << viaURL.err;
        // The same report, with the preview's close token placed once it is shown.
        ASSERT_EQ(viaURL.sent.size(), 5u);
        EXPECT_EQ(viaURL.sent[0], direct.sent[0]);
        EXPECT_EQ(withoutRunFacts(renderedReport(viaURL.sent[1])),
                  withoutRunFacts(renderedReport(direct.sent[1])));
        EXPECT_EQ(viaURL.sent[2], "window.vellocSetCloseToken && window.vellocSetCloseToken('" +
                                      velloc::QuickLookClose::makeCloseToken(0x1A, file.string()) + "')");
        EXPECT_EQ(viaURL.sent[3], direct.sent[2]);
    }
    fs::remove_all(pattern);
}

// What the application refuses to open ends the run with a message and
// nothing sent to the page.
TEST(HeadlessRunCorpusTest, RefusedTargetsSendNothing) {
    std::string folder = (fs::temp_directory_path() / "velloc-refused-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fs::create_directory(fs::path(folder) / "folder.aaf");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string targets[] = {
        "velloc://open?path=relative.aaf",
        "velloc://open?path=" + folder + "/show.mov",
        folder + "/folder.aaf",
        folder + "/missing.aaf",
        "/dev/null",
        "https://example.com/show.aaf",
    };
    for (const auto &target : targets) {
        SCOPED_TRACE(target);
        const HeadlessRun run = runHeadless(target);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.sent.empty());
        EXPECT_NE(run.err.find("nothing to open"), std::string::npos) << run.err;
    }
    fs::remove_all(folder);
}

// An export the run refuses (outside the home folder, into a folder that does
// not exist) ends it with status 2, as the window's run ends, and writes nothing.
TEST(HeadlessRunCorpusTest, RefusedExportEndsWithStatusTwo) {
    std::string folder = (fs::temp_directory_path() / "velloc-export-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path home = fs::path(folder) / "home";
    fs::create_directories(home);
    std::ofstream(home / "empty.aaf").close();
    const char *oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    const fs::path targets[] = {fs::path(folder) / "outside.pdf", home / "missing" / "report.pdf"};
    for (const auto &target : targets) {
        SCOPED_TRACE(target.string());
        const auto run = velloc::test::runTool(
            velloc::test::toolPath("velloc"),
            {"--headless", "-VellocExportPDFTo", target.string(), (home / "empty.aaf").string()});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_FALSE(fs::exists(target));
    }
    if (oldHome)
        ::setenv("HOME", keptHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    fs::remove_all(folder);
}

} // namespace
