/*
 * Drives the main queue and the headless web view without a display and without real waiting. Time
 * is a VirtualClock that moves when a test advances the queue, so timers run at exact moments. The
 * view records the statements it is given and asks an optional page model for answers to typed
 * calls; those answers, messages and prints arrive through the queue, so the tests run it before
 * looking at results.
 */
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

    // Up to 1.6 the order is 0.5 for "half" and the work it posts, then 0.75 and 1.5 for the
    // repeating timer. Its next turn, 2.25, and "two" at 2.0 are still ahead. The clock ends at
    // the time asked for, not at that of the last timer.
    queue.advance(clock, 1.6);
    EXPECT_EQ(ran, (std::vector<std::string>{"half", "posted by half", "tick", "tick"}));
    EXPECT_DOUBLE_EQ(clock.now(), 1.6);
    queue.cancel(ticker);
    // With the ticker cancelled, "two" is the one timer left, which makes the fifth and last
    // entry.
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
    // The quit at 3.0 ends the advance early: the clock stays there instead of going on to 60, and
    // the timer at 5.0 does not run.
    queue.advance(clock, 60);
    EXPECT_TRUE(queue.quitRequested());
    EXPECT_DOUBLE_EQ(clock.now(), 3.0);
    EXPECT_EQ(late, 0);
}

// A call of the test's own kind: the function it calls.
struct Named {
    std::string function;
};
std::string namedScript(const Named &call) {
    return call.function + "();";
}
// Ties the value to the function that writes its script, so a view can record the text while a
// model reads the typed value.
PageCall named(const std::string &function) {
    return PageCall::of<Named, &namedScript>(Named{function});
}

// A page model that answers one call and inlines a mark in snapshots,
// recording what the view tells it.
class MarkingModel : public HeadlessPageModel {
  public:
    std::optional<ScriptResult> answer(const PageCall &call, HeadlessWebView &view) override {
        const Named *value = call.value<Named>();
        // The value is null when the call is of another kind. Returning nullopt declines the call,
        // which the caller then sees as an error.
        if (!value || value->function != "mark")
            return std::nullopt;
        // The message is posted, not sent from inside the answer, so its handler runs from the
        // queue.
        view.queue().post([&view] { view.postMessage("marked", {{"n", 1}}); });
        return ScriptResult{json(true), std::nullopt};
    }
    void pageLoaded() override { events.push_back("loaded"); }
    void pageLeft() override { events.push_back("left"); }
    std::string snapshotScript() const override { return "mark();\n"; }
    std::vector<std::string> events;
};

TEST(HeadlessPageTest, TheViewRecordsEveryStatementAndThePageModelAnswers) {
    VirtualClock clock;
    MainQueue queue(clock);
    MarkingModel model;
    HeadlessWebView page(queue, &model);
    HeadlessWebView bare(queue);
    std::vector<json> marked;
    page.addScriptMessageHandler("marked",
                                 [&](const std::string &, const json &body) { marked.push_back(body); });
    std::vector<ScriptResult> results;
    // The results come in the order of the calls: 0 to 2 from the view with a model, 3 to 5 from
    // the bare one. Only number 0, the typed "mark" on the first view, has an answer; evaluating
    // the same text as number 2 has none.
    for (HeadlessWebView *view : {&page, &bare}) {
        for (const char *function : {"mark", "other"})
            view->call(named(function), [&](const ScriptResult &r) { results.push_back(r); });
        // A statement that is no call to the page: the model is not asked.
        view->evaluate("mark();", [&](const ScriptResult &r) { results.push_back(r); });
    }
    EXPECT_TRUE(results.empty()) << "answers asynchronously";
    queue.runPending();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0].value, json(true));
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_TRUE(results[i].error.has_value()) << i;
    EXPECT_EQ(marked, (std::vector<json>{{{"n", 1}}}));
    EXPECT_EQ(page.statements(), (std::vector<std::string>{"mark();", "other();", "mark();"}));
    // Recording does not depend on a model: the bare view lists the same statements although all
    // its calls failed.
    EXPECT_EQ(bare.statements(), page.statements());

    page.loadFile(HeadlessWebView::standInPage(), "/");
    page.followLink("https://example.org/");
    EXPECT_EQ(model.events, (std::vector<std::string>{"loaded", "left"}));
    EXPECT_EQ(page.loadedPages(),
              (std::vector<std::string>{HeadlessWebView::standInPage().string(), "https://example.org/"}));

    // A print to a file writes the page with the model's script inlined; a
    // view without a model writes the page as it holds it.
    bare.loadHTML("<html><body>\n</body></html>\n");
    queue.runPending();
    // The process number keeps test programs running side by side from writing to the same file.
    const auto file =
        std::filesystem::temp_directory_path() / ("velloc-snapshot-" + std::to_string(::getpid()) + ".html");
    PrintSettings settings;
    settings.destination = file;
    std::vector<std::string> written;
    for (HeadlessWebView *view : {&page, &bare}) {
        std::optional<bool> printed;
        view->print(settings, [&](bool ok) { printed = ok; });
        queue.runPending();
        EXPECT_EQ(printed, true);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        written.push_back(text.str());
    }
    std::filesystem::remove(file);
    // The model's script goes in right before the closing body tag, after the content it may work
    // on.
    EXPECT_NE(written[0].find("<script>\nmark();\n</script>\n</body>"), std::string::npos);
    EXPECT_EQ(written[1], "<html><body>\n</body></html>\n");
}

} // namespace
} // namespace velloc::platform
