#include "platform/Headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velloc::platform {
namespace {

using nlohmann::json;

TEST(MainQueueTest, VirtualTimeRunsTimersInDueOrderAndCancelledOnesNever) {
    VirtualClock clock;
    MainQueue queue(clock);
    std::vector<std::string> ran;
    queue.schedule(2.0, [&] { ran.push_back("two"); });
    const auto cancelled = queue.schedule(1.0, [&] { ran.push_back("cancelled"); });
    queue.schedule(0.5, [&] {
        ran.push_back("half");
        queue.post([&] { ran.push_back("posted by half"); });
    });
    const auto ticker = queue.schedule(
        0.75, [&] { ran.push_back("tick"); }, true);
    queue.cancel(cancelled);

    queue.advance(clock, 1.6);
    EXPECT_EQ(ran, (std::vector<std::string>{"half", "posted by half", "tick", "tick"}));
    EXPECT_DOUBLE_EQ(clock.now(), 1.6);
    queue.cancel(ticker);
    queue.advance(clock, 10);
    EXPECT_EQ(ran.back(), "two");
    EXPECT_EQ(ran.size(), 5u);
}

TEST(MainQueueTest, QuitStopsVirtualTimeWhereItWas) {
    VirtualClock clock;
    MainQueue queue(clock);
    queue.schedule(3.0, [&] { queue.quit(); });
    int late = 0;
    queue.schedule(5.0, [&] { ++late; });
    queue.advance(clock, 60);
    EXPECT_TRUE(queue.quitRequested());
    EXPECT_DOUBLE_EQ(clock.now(), 3.0);
    EXPECT_EQ(late, 0);
}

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

TEST(HeadlessPageTest, AnswersExactlyTheStatementsOfTheReportPage) {
    enum class Answer { none, error, isTrue, isFalse, object };
    struct Case {
        std::string statement;
        Answer answer;
        std::string shows;
    };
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
        SCOPED_TRACE(c.statement.substr(0, 80));
        VirtualClock clock;
        MainQueue queue(clock);
        HeadlessWebView page(queue);
        std::vector<json> ready;
        page.addScriptMessageHandler("aafReady",
                                     [&](const std::string &, const json &body) { ready.push_back(body); });
        std::optional<ScriptResult> result;
        page.evaluate(c.statement, [&](const ScriptResult &r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "answers asynchronously";
        queue.runPending();
        ASSERT_TRUE(result.has_value());
        switch (c.answer) {
        case Answer::none:
            EXPECT_FALSE(result->error.has_value());
            EXPECT_TRUE(!result->value || result->value->is_null());
            break;
        case Answer::error:
            EXPECT_TRUE(result->error.has_value());
            break;
        case Answer::isTrue:
        case Answer::isFalse:
            ASSERT_TRUE(result->value.has_value());
            EXPECT_EQ(*result->value, json(c.answer == Answer::isTrue));
            break;
        case Answer::object:
            ASSERT_TRUE(result->value.has_value());
            EXPECT_TRUE(result->value->is_object());
            break;
        }
        EXPECT_EQ(page.shows(), c.shows);
        if (c.answer == Answer::isTrue)
            EXPECT_EQ(ready, (std::vector<json>{{{"file", "a.aaf"}, {"requestId", 4}}}));
        else
            EXPECT_TRUE(ready.empty());
        EXPECT_EQ(page.statements(), std::vector<std::string>{c.statement});
    }
}

TEST(HeadlessPageTest, PrintToAFileWritesThePageWithTheRenderInlined) {
    VirtualClock clock;
    MainQueue queue(clock);
    HeadlessWebView page(queue);
    page.loadFile(HeadlessWebView::standInPage(), "/");
    queue.runPending();
    const std::string script = renderScript("\"{\\\"report_identity\\\":{\\\"request_id\\\":1}}\"");
    page.evaluate(script, nullptr);
    queue.runPending();

    const auto file =
        std::filesystem::temp_directory_path() / ("velloc-snapshot-" + std::to_string(::getpid()) + ".html");
    PrintSettings settings;
    settings.destination = file;
    std::optional<bool> printed;
    page.print(settings, [&](bool ok) { printed = ok; });
    queue.runPending();
    EXPECT_EQ(printed, true);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    EXPECT_NE(text.str().find("<script>\n" + script + "\n</script>\n</body>"), std::string::npos);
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
    EXPECT_NE(withCheck.str().find("<script>\n" + script + "\n" + check + "\n</script>\n</body>"),
              std::string::npos);
}

} // namespace
} // namespace velloc::platform
