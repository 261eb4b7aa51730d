#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/session/PageCall.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velloc::app {
namespace {

using nlohmann::json;

// Only the report text varies between callers. The fixed file name comes back in the aafReady
// message, and with clipsToCome at 0 the report stands alone, with no later clip parts announced.
page::Call render(const std::string &reportJSON) {
    return page::windowRender({.version = "0.1.0",
                               .generatedAt = "2026-12-15T03:00:00Z",
                               .layout = {{"overview"}, {}},
                               .brand = {},
                               .reportJSON = reportJSON,
                               .fileName = "a.aaf",
                               .clipsToCome = 0});
}

TEST(HeadlessReportPageTest, AnswersTheCallsAsTheReportPageDoes) {
    enum class Answer { none, error, isTrue, isFalse, object };
    struct Case {
        const char *what;
        page::Call call;
        Answer answer;
        // Compared with shows() on a page that has had this one call, so an empty string means the
        // call put nothing on show.
        std::string shows;
    };
    const Case cases[] = {
        {"loading", page::showLoading("Reel <3.aaf"), Answer::none, "loading"},
        {"error", page::showError("m", std::nullopt), Answer::none, "error"},
        {"error with a title", page::showError("m", "t"), Answer::none, "error"},
        {"checking", page::setMediaCheckState(7), Answer::none, ""},
        {"a check", page::applyMediaCheck("{}"), Answer::none, ""},
        {"layout", page::applyLayout({"tracks"}, {}), Answer::none, ""},
        {"brand", page::applyBrand({}), Answer::none, ""},
        {"collapse", page::CollapseAllSections{}, Answer::none, ""},
        {"count", page::findCount("x"), Answer::object, ""},
        {"token", page::SetCloseToken{"ab-12"}, Answer::none, ""},
        {"the empty token", page::SetCloseToken{""}, Answer::none, ""},
        {"a token not of its form", page::SetCloseToken{"a'); alert(1); //"}, Answer::error, ""},
        {"a report", render("{\"report_identity\":{\"request_id\":4}}"), Answer::isTrue, "report"},
        {"a report that is no JSON", render("{ not json"), Answer::isFalse, ""},
        {"a report nested too deep", render(std::string(100000, '[')), Answer::isFalse, ""},
        // The engine's own search and the preview's inlined calls are not
        // the page's to answer.
        {"a search step", page::findStep("x", false, true), Answer::error, ""},
        {"the preview's prelude", page::PreviewPrelude{"1.0", true}, Answer::error, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new clock, queue and page for each case keep shown state, recorded statements and
        // messages from carrying over into the next one.
        platform::VirtualClock clock;
        platform::MainQueue queue(clock);
        HeadlessReportWebView page(queue);
        std::vector<json> ready;
        // Registered before the call is sent, so a message posted while the render is handled is
        // caught.
        page.addScriptMessageHandler("aafReady",
                                     [&](const std::string &, const json &body) { ready.push_back(body); });
        std::optional<platform::ScriptResult> result;
        sendToPage(page, c.call, [&](const platform::ScriptResult &r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "answers asynchronously";
        queue.runPending();
        ASSERT_TRUE(result.has_value());
        switch (c.answer) {
        case Answer::none:
            EXPECT_FALSE(result->error.has_value());
            // A call without an answer may give no value at all or a JSON null; both count as
            // none.
            EXPECT_TRUE(!result->value || result->value->is_null());
            break;
        case Answer::error:
            EXPECT_TRUE(result->error.has_value());
            break;
        case Answer::isTrue:
        case Answer::isFalse:
            // The value is dereferenced next, so a missing one has to end the test here.
            ASSERT_TRUE(result->value.has_value());
            EXPECT_EQ(*result->value, json(c.answer == Answer::isTrue));
            break;
        case Answer::object:
            ASSERT_TRUE(result->value.has_value());
            EXPECT_TRUE(result->value->is_object());
            break;
        }
        EXPECT_EQ(page.shows(), c.shows);
        // Only a render that succeeds announces itself. For the good report the message pairs the
        // file name given to the render with request id 4, read from report_identity in the JSON.
        if (c.answer == Answer::isTrue)
            EXPECT_EQ(ready, (std::vector<json>{{{"file", "a.aaf"}, {"requestId", 4}}}));
        else
            EXPECT_TRUE(ready.empty());
        // Refused calls are recorded too, in the same text that script() writes for them.
        EXPECT_EQ(page.statements(), std::vector<std::string>{page::script(c.call)});
    }

    // A statement that is no call is recorded and not understood.
    platform::VirtualClock clock;
    platform::MainQueue queue(clock);
    HeadlessReportWebView page(queue);
    std::optional<platform::ScriptResult> result;
    page.evaluate("document.location = 'https://example.org';",
                  [&](const platform::ScriptResult &r) { result = r; });
    queue.runPending();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->error.has_value());
    EXPECT_EQ(page.statements(), std::vector<std::string>{"document.location = 'https://example.org';"});
}

TEST(HeadlessReportPageTest, PrintToAFileWritesThePageWithTheRenderInlined) {
    platform::VirtualClock clock;
    platform::MainQueue queue(clock);
    HeadlessReportWebView page(queue);
    page.loadFile(platform::HeadlessWebView::standInPage(), "/");
    // The load is finished before the render is sent, so the render reaches a loaded page.
    queue.runPending();
    const page::Call shown = render("{\"report_identity\":{\"request_id\":1}}");
    sendToPage(page, shown);
    queue.runPending();

    // The process id in the name keeps test runs going on at the same time from sharing a file.
    const auto file =
        std::filesystem::temp_directory_path() / ("velloc-snapshot-" + std::to_string(::getpid()) + ".html");
    platform::PrintSettings settings;
    settings.destination = file;
    // Stays empty if the callback never runs, which the comparison with true tells apart from a
    // print that worked.
    std::optional<bool> printed;
    page.print(settings, [&](bool ok) { printed = ok; });
    queue.runPending();
    EXPECT_EQ(printed, true);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the second print, so the later read cannot pass on the first print's output.
    std::filesystem::remove(file);
    const std::string script = page::script(shown);
    EXPECT_NE(text.str().find("<script>\n" + script + "\n</script>\n</body>"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks what
    // the file begins with.
    EXPECT_EQ(text.str().rfind("<!DOCTYPE html>", 0), 0u);

    // The media check the page took in is part of what it prints.
    const page::Call check = page::applyMediaCheck("{}");
    sendToPage(page, check);
    queue.runPending();
    // No callback is given this time; the written file alone shows that the print took place.
    page.print(settings, nullptr);
    queue.runPending();
    std::ifstream again(file);
    std::stringstream withCheck;
    withCheck << again.rdbuf();
    std::filesystem::remove(file);
    // Both statements must stand in one script element in the order they were sent, the render
    // before the check.
    EXPECT_NE(
        withCheck.str().find("<script>\n" + script + "\n" + page::script(check) + "\n</script>\n</body>"),
        std::string::npos);
}

} // namespace
} // namespace velloc::app
