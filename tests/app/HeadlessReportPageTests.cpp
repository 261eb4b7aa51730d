/*
 * Drives a HeadlessReportWebView with script statements and checks what it answers, which state it
 * shows and what it writes when printing. Both tests build the page on a MainQueue over a virtual
 * clock, so evaluations, loads and prints finish only when the test calls runPending. The first
 * runs a table of statements, each on a new page; the second keeps one page through two prints, so
 * what it evaluated earlier carries over into the later output.
 */
#include "Velloc/app/HeadlessReportPage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velloc::app {
namespace {

using nlohmann::json;

// The argument is spliced in verbatim, so it must already be a quoted and escaped script string
// literal, not bare JSON. The file name is fixed at a.aaf, which the aafReady expectation relies
// on.
std::string renderScript(const std::string &reportLiteral) {
    return "window.Velloc = window.Velloc || {};\n"
           "window.Velloc.version = \"0.1.0\";\n"
           "window.Velloc.generatedAt = \"2026-12-15T03:00:00Z\";\n"
           "window.Velloc.sectionOrder = [\"overview\"];\n"
           "window.Velloc.hiddenSections = [];\n"
           "window.Velloc.brandName = null;\n"
           "window.Velloc.brandLogo = null;\n"
           "window.Velloc.brandLogoAspect = null;\n"
           "window.Velloc.brandLogoZoom = 1.0;\n"
           "window.Velloc.brandLogoOffsetX = null;\n"
           "window.Velloc.brandLogoOffsetY = null;\n"
           "window.Velloc.surface = \"app\";\n"
           "window.Velloc.capabilities = { copySummary: false, folderCheck: true, viewDetailsLink: true, "
           "openInApp: false };\n"
           "window.renderReport(" +
           reportLiteral + ", \"a.aaf\");";
}

TEST(HeadlessReportPageTest, AnswersExactlyTheStatementsOfTheReportPage) {
    // isFalse differs from error: the render statement is accepted and answers false because its
    // report text does not parse, while error means the statement itself is refused.
    enum class Answer { none, error, isTrue, isFalse, object };
    struct Case {
        std::string statement;
        Answer answer;
        std::string shows;
    };
    // Near misses matter most here. The alert(1) row starts and ends like a valid close token
    // call, and the last row has a well-formed renderReport call but lacks most of the assignments
    // before it; both must be refused.
    const Case cases[] = {
        {"window.showLoading(\"Reel \\u003C3.aaf\");", Answer::none, "loading"},
        {"window.showLoading(\"a\", \"b\");", Answer::error, ""},
        {"window.showError(\"m\", null);", Answer::none, "error"},
        {"window.showError(\"m\", \"t\");", Answer::none, "error"},
        {"window.showError(\"m\");", Answer::error, ""},
        {"window.setMediaCheckState && window.setMediaCheckState(7, \"checking\");", Answer::none, ""},
        {"window.applyMediaCheck && window.applyMediaCheck(\"{}\");", Answer::none, ""},
        {"window.applyLayout([\"tracks\"], []);", Answer::none, ""},
        {"window.applyBrand(null, null, null, 1.0, 0.0, 0.0);", Answer::none, ""},
        {"window.collapseAllSections && window.collapseAllSections();", Answer::none, ""},
        {"window.aafFindCount(\"x\")", Answer::object, ""},
        {"window.vellocSetCloseToken && window.vellocSetCloseToken('ab-12')", Answer::none, ""},
        {"window.vellocSetCloseToken && window.vellocSetCloseToken('')", Answer::none, ""},
        {"window.vellocSetCloseToken && window.vellocSetCloseToken('a'); alert(1); //')", Answer::error, ""},
        {"document.location = 'https://example.org';", Answer::error, ""},
        {renderScript("\"{\\\"report_identity\\\":{\\\"request_id\\\":4}}\""), Answer::isTrue, "report"},
        {renderScript("\"{ not json\""), Answer::isFalse, ""},
        {renderScript("\"" + std::string(100000, '[') + "\""), Answer::isFalse, ""},
        {"window.Velloc = window.Velloc || {};\nwindow.renderReport(\"{}\", \"a.aaf\");", Answer::error, ""},
    };
    for (const auto &c : cases) {
        // Cut to 80 characters because one row carries 100000 brackets, which would swamp a
        // failure message.
        SCOPED_TRACE(c.statement.substr(0, 80));
        platform::VirtualClock clock;
        platform::MainQueue queue(clock);
        HeadlessReportWebView page(queue);
        std::vector<json> ready;
        page.addScriptMessageHandler("aafReady",
                                     [&](const std::string &, const json &body) { ready.push_back(body); });
        std::optional<platform::ScriptResult> result;
        page.evaluate(c.statement, [&](const platform::ScriptResult &r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "answers asynchronously";
        queue.runPending();
        // Must stop the test here on failure, since the switch below dereferences result.
        ASSERT_TRUE(result.has_value());
        switch (c.answer) {
        case Answer::none:
            EXPECT_FALSE(result->error.has_value());
            // An absent value and a JSON null both count as no answer.
            EXPECT_TRUE(!result->value || result->value->is_null());
            break;
        case Answer::error:
            EXPECT_TRUE(result->error.has_value());
            break;
        case Answer::isTrue:
        case Answer::isFalse:
            ASSERT_TRUE(result->value.has_value());
            // The comparison yields the expected boolean, so one check serves both labels: true
            // for isTrue, false for isFalse.
            EXPECT_EQ(*result->value, json(c.answer == Answer::isTrue));
            break;
        case Answer::object:
            ASSERT_TRUE(result->value.has_value());
            EXPECT_TRUE(result->value->is_object());
            break;
        }
        EXPECT_EQ(page.shows(), c.shows);
        // The message joins both renderReport arguments: requestId 4 is the request_id inside the
        // report text, and file is the second argument. A report answered with false must post
        // nothing.
        if (c.answer == Answer::isTrue)
            EXPECT_EQ(ready, (std::vector<json>{{{"file", "a.aaf"}, {"requestId", 4}}}));
        else
            EXPECT_TRUE(ready.empty());
        // Refused statements are expected in the record too, unchanged.
        EXPECT_EQ(page.statements(), std::vector<std::string>{c.statement});
    }
}

TEST(HeadlessReportPageTest, PrintToAFileWritesThePageWithTheRenderInlined) {
    platform::VirtualClock clock;
    platform::MainQueue queue(clock);
    HeadlessReportWebView page(queue);
    page.loadFile(platform::HeadlessWebView::standInPage(), "/");
    queue.runPending();
    const std::string script = renderScript("\"{\\\"report_identity\\\":{\\\"request_id\\\":1}}\"");
    page.evaluate(script, nullptr);
    queue.runPending();

    // The process id keeps test processes running at the same time from sharing a file.
    const auto file =
        std::filesystem::temp_directory_path() / ("velloc-snapshot-" + std::to_string(::getpid()) + ".html");
    platform::PrintSettings settings;
    settings.destination = file;
    // Empty until the callback runs, so a print that never reports back fails the check just as
    // one reporting false does.
    std::optional<bool> printed;
    page.print(settings, [&](bool ok) { printed = ok; });
    queue.runPending();
    EXPECT_EQ(printed, true);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Removed so that the second print has to create the file again; otherwise a print that wrote
    // nothing could leave the first output to be read.
    std::filesystem::remove(file);
    // Matching through the closing body tag also proves that nothing follows the script.
    EXPECT_NE(text.str().find("<script>\n" + script + "\n</script>\n</body>"), std::string::npos);
    // With a start position of 0, rfind can match only at the very beginning.
    EXPECT_EQ(text.str().rfind("<!DOCTYPE html>", 0), 0u);

    // The media check the page took in is part of what it prints.
    const std::string check = "window.applyMediaCheck && window.applyMediaCheck(\"{}\");";
    page.evaluate(check, nullptr);
    queue.runPending();
    page.print(settings, nullptr);
    queue.runPending();
    std::ifstream again(file);
    std::stringstream withCheck;
    withCheck << again.rdbuf();
    std::filesystem::remove(file);
    // Both statements must share one script element, in the order they were evaluated, so the
    // check is applied after its report is rendered.
    EXPECT_NE(withCheck.str().find("<script>\n" + script + "\n" + check + "\n</script>\n</body>"),
              std::string::npos);
}

} // namespace
} // namespace velloc::app
