// The report window's features on the headless backing and a virtual clock:
// the linked media check after each report (cancelled and dropped when
// stale, and ended when its payload cannot be built), find with its debounce
// and counts, the commands' enabling, the summary copy with its toast, and
// the settings pushes.
#include "Velloc/app/OpenPanel.h"
#include "Velloc/app/WebViewController.h"
#include "Velloc/report/model/JSONStringLiteral.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/session/PageCall.h"
#include "WindowFixture.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <unistd.h>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::LogLevel;

// The headless page, with the match count a test sets.
class CountingWebView : public app::HeadlessReportWebView {
  public:
    // The queue is kept here as well, because call posts the count answers on it itself.
    CountingWebView(platform::MainQueue &queue) : HeadlessReportWebView(queue), queue_(queue) {}
    // Copied when the count is asked for, so changing it later does not alter an answer already
    // waiting on the queue.
    json count = json{{"total", 0}, {"index", 0}};
    // Records each call, then answers a FindCount through the queue instead of at once. That gap
    // lets a test change the field or close the bar before the answer arrives. Other calls go on
    // to the headless page.
    void call(const platform::PageCall &call,
              std::function<void(const platform::ScriptResult &)> done) override {
        // Every call must carry a page::Call, since the result of value is dereferenced without a
        // check. It is recorded before being handled, so calls.back() below is this one.
        calls.push_back(*call.value<page::Call>());
        if (std::holds_alternative<page::FindCount>(calls.back())) {
            queue_.post([done, answer = count] {
                if (done)
                    done(platform::ScriptResult{answer, std::nullopt});
            });
            return;
        }
        HeadlessWebView::call(call, std::move(done));
    }
    // The media check payloads the page was given, in order.
    std::vector<json> appliedPayloads() const {
        std::vector<json> payloads;
        for (const auto &call : calls)
            if (const auto *applied = std::get_if<page::ApplyMediaCheck>(&call))
                payloads.push_back(json::parse(applied->payload));
        return payloads;
    }
    std::vector<page::Call> calls;
    template <class Kind> std::vector<Kind> callsOf() const { return fixtures::callsOf<Kind>(calls); }

  private:
    platform::MainQueue &queue_;
};

// A report window with its controller, on queues that move only when a test runs them. Fill kinds
// and linkedMedia before calling show, because build reads them while the report is being opened.
struct Window : fixtures::WindowParts<CountingWebView> {
    Window() : WindowParts("<html></html>", "2.0", "settings.json") {
        // media() writes its files here, and an ofstream does not create a missing folder.
        fs::create_directories(root.path / "media");
        controller = std::make_unique<WebViewController>(ControllerEnvironment{
            queue, background, view, window, workspace, resources, arguments, settings,
            [this](const fs::path &file, std::uint64_t id) { return build(file, id); }, nullptr, std::nullopt,
            nullptr, platform::DesktopServices{nullptr, &pasteboard, &panels}});
        WindowServices services;
        // The services are in place before the view appears. The mount root lies inside the test's
        // folder and the time zone is fixed, so neither depends on the machine.
        services.readFolderOnly = [] { return true; };
        services.mountRoot = root.path / "mounts";
        services.timeZone = [] { return std::string("UTC"); };
        controller->setServices(services);
        controller->viewDidAppear();
        queue.runPending();
    }

    // Stands in for reading a report. Files are looked up by name without their folder; one not
    // listed in kinds is "standard", and one not listed in linkedMedia keeps the model as the
    // fixture made it. Asking count first avoids adding entries through operator[].
    ReportRunResult build(const fs::path &file, std::uint64_t id) {
        ReportRunResult result = fixtures::reportResult(
            file, id, kinds.count(file.filename()) ? kinds[file.filename()] : "standard");
        if (linkedMedia.count(file.filename()))
            result.model.linkedMedia = linkedMedia[file.filename()];
        return result;
    }

    // Opens the file and lets its build and render finish; the media check
    // (when there is one) is left waiting.
    void show(const std::string &name) {
        controller->openReport(root.path / name);
        runLatest();
    }
    // Runs the newest background job, so it must be called while the media check is the last one
    // queued, as it is straight after show for a report with media.
    void runCheck() { runLatest(); }
    // Writes a real file of four bytes and returns one entry with its full path, so that the check
    // has something on disk to find.
    std::vector<LinkedMediaEntry> media(const std::string &file) {
        std::ofstream(root.path / "media" / file) << "RIFF";
        return {LinkedMediaEntry{file, "audio", std::nullopt, (root.path / "media" / file).string(),
                                 std::nullopt, false}};
    }

    platform::HeadlessPasteboard pasteboard;
    PendingOpenPanels panels;
    std::map<fs::path, std::string> kinds;
    std::map<fs::path, std::vector<LinkedMediaEntry>> linkedMedia;
    // Declared last and so destroyed first: its environment holds the addresses of pasteboard and
    // panels, and its build function captures this window.
    std::unique_ptr<WebViewController> controller;
};

TEST(MediaCheckInWindowTest, RunsAfterTheReportIsShownAndReachesThePage) {
    Window w;
    w.linkedMedia["a.aaf"] = w.media("a.wav");
    platform::LogCapture log;
    w.show("a.aaf");
    const std::uint64_t id = w.controller->requests().current->id;
    // The page is told about the check as soon as the report is shown, while the check itself is
    // still waiting in the background queue.
    const auto checks = w.view.callsOf<page::SetMediaCheckState>();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].requestID, id);
    EXPECT_TRUE(w.controller->mediaCheck().running());
    w.runCheck();
    const auto applied = w.view.appliedPayloads();
    ASSERT_EQ(applied.size(), 1u);
    const json &payload = applied[0];
    EXPECT_EQ(payload["request_id"], id);
    // The entry is taken by position, whatever its key, which is enough because the report has a
    // single reference.
    EXPECT_EQ(payload["availability"].begin().value(), "readable");
    EXPECT_FALSE(w.controller->mediaCheck().running());
    EXPECT_TRUE(w.controller->mediaCheck().result().has_value());
    bool logged = false;
    // rfind with position 0 is a prefix test, so whatever the message says after the result count
    // is left open. One matching entry is enough.
    for (const auto &entry : log.entries())
        logged |=
            entry.message.rfind("media check auto request=" + std::to_string(id) + " results=1 ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST(MediaCheckInWindowTest, StaleAndCancelledChecksNeverReachThePage) {
    struct Case {
        const char *name;
        // Acts on a window whose check is queued but has not run. The applied column then counts
        // the payloads that still reach the page.
        std::function<void(Window &)> between; // after the check started, before it runs
        std::size_t applied;
    };
    const Case cases[] = {
        {"nothing happens", [](Window &) {}, 1},
        {"another file opens", [](Window &w) { w.controller->openReport(w.root.path / "b.aaf"); }, 0},
        {"the scope changes: a new check replaces it",
         [](Window &) {
             platform::NotificationCenter::defaultCenter().post(
                 settings::linkedMediaScopeChangedNotification);
         },
         1},
    };
    // The second file has no linked media, so the first check is dropped and nothing takes its
    // place: 0 payloads. After a scope change the old check is dropped too, but its replacement
    // reports: 1 payload, not 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.linkedMedia["a.aaf"] = w.media("a.wav");
        w.show("a.aaf");
        c.between(w);
        // Run every piece of waiting work, oldest first.
        while (w.background.pendingCount() > 0) {
            w.background.runAt(0);
            w.queue.runPending();
        }
        const auto applied = w.view.appliedPayloads();
        EXPECT_EQ(applied.size(), c.applied);
        // Even a payload that is expected must belong to the report now open.
        for (const auto &payload : applied)
            EXPECT_EQ(payload["request_id"], w.controller->requests().current->id);
    }
}

TEST(MediaCheckInWindowTest, NoReferencesNoCheck) {
    Window w;
    w.show("a.aaf");
    EXPECT_TRUE(w.view.callsOf<page::SetMediaCheckState>().empty());
    // show has already run the build, so a check would be the only job that could be waiting.
    EXPECT_EQ(w.background.pendingCount(), 0u);
    EXPECT_FALSE(w.controller->menuState().hasMediaReferences);
}

TEST(MediaCheckInWindowTest, APayloadThatCannotBeBuiltEndsTheCheck) {
    Window w;
    w.linkedMedia["a.aaf"] = w.media("a.wav");
    // Replaces the services set by the constructor, so the folder rule is given again. It has to
    // happen before show, which starts the check.
    WindowServices services;
    services.readFolderOnly = [] { return true; };
    services.buildPayload = [](const MediaCheckOutcome &, std::shared_ptr<const ReportModel>,
                               std::uint64_t) -> MediaCheckPayloadResult {
        // An exception from the payload builder must not leave the window: it has to end in the
        // log and in a finished check.
        throw std::runtime_error("the writer refused the payload");
    };
    w.controller->setServices(services);
    platform::LogCapture log;
    w.show("a.aaf");
    const std::uint64_t id = w.controller->requests().current->id;
    EXPECT_TRUE(w.controller->mediaCheck().running());
    w.runCheck();
    bool logged = false;
    for (const auto &entry : log.entries())
        logged |= entry.message == "media check payload failed: the writer refused the payload";
    EXPECT_TRUE(logged);
    EXPECT_FALSE(w.controller->mediaCheck().running()) << "the summary no longer says the check is running";
    const auto applied = w.view.appliedPayloads();
    ASSERT_EQ(applied.size(), 1u);
    // The payload has the request id and nothing else, so the page can match it to its report
    // although there are no results to show.
    EXPECT_EQ(applied[0], (json{{"request_id", id}})) << "the page leaves its checking state";
}

TEST(MediaCheckInWindowTest, DeliveryFolderPanelAndItsAnswer) {
    Window w;
    w.linkedMedia["a.aaf"] = w.media("a.wav");
    w.show("a.aaf");
    w.runCheck();
    // Plays the page's own message, with the id of the report it is showing.
    w.view.postMessage("aafAction", json{{"action", "checkDeliveryFolder"},
                                         {"requestId", w.controller->requests().current->id}});
    ASSERT_EQ(w.panels.requests.size(), 1u);
    // No delivery folder has been chosen yet, so the panel opens in the folder that holds a.aaf.
    EXPECT_EQ(w.panels.requests[0].options.initialFolder, w.root.path);
    EXPECT_TRUE(w.panels.requests[0].options.chooseFolders);
    EXPECT_FALSE(w.panels.requests[0].options.canCreateFolders);
    // Answering also takes the request off the list, which is why the size is 1 again and not 2
    // when the next panel opens below.
    w.panels.answer(w.root.path / "media");
    EXPECT_EQ(w.controller->mediaCheck().deliveryRoot(), w.root.path / "media");
    w.runCheck();
    // The first payload came from the automatic check, the second from the check that the chosen
    // folder started.
    EXPECT_EQ(w.view.appliedPayloads().size(), 2u);
    // The next panel starts where the last one ended.
    w.controller->chooseDeliveryFolderPanel();
    ASSERT_EQ(w.panels.requests.size(), 1u);
    EXPECT_EQ(w.panels.requests[0].options.initialFolder, w.root.path / "media");
    // An answer that comes after another file opened is ignored.
    w.linkedMedia["b.aaf"] = w.media("b.wav");
    // The panel is still open at this point, so its answer will belong to a report that is no
    // longer shown.
    w.show("b.aaf");
    // Counted after b.aaf has announced its own check, so that only a check started by the late
    // answer could raise the number.
    const std::size_t checks = w.view.callsOf<page::SetMediaCheckState>().size();
    w.panels.answer(w.root.path / "media");
    EXPECT_EQ(w.view.callsOf<page::SetMediaCheckState>().size(), checks);
    // Opening b.aaf also dropped the folder that was chosen for a.aaf.
    EXPECT_EQ(w.controller->mediaCheck().deliveryRoot(), std::nullopt);
}

TEST(FindBarTest, DebounceAndCounts) {
    Window w;
    w.show("a.aaf");
    w.controller->find().show();
    EXPECT_TRUE(w.controller->find().barVisible());
    w.view.count = json{{"total", 3}, {"index", 1}};
    for (const char *text : {"a", "ab", "abc"}) {
        w.controller->find().fieldTextChanged(text);
        // Each key restarts the wait. The texts are typed at 0, 0.05 and 0.10 s and the clock
        // stops at 0.15 s. A wait that ends within 0.12 s, as the steps below need, would have
        // searched for "a" by now had it not been restarted.
        w.queue.advance(w.clock, 0.05);
    }
    EXPECT_TRUE(w.view.callsOf<page::FindStep>().empty()) << "nothing searched while typing";
    // This brings the clock to 0.17 s after the last key, enough for one search with the final
    // text only.
    w.queue.advance(w.clock, 0.12);
    const auto searches = w.view.callsOf<page::FindStep>();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].query, "abc");
    EXPECT_FALSE(searches[0].backwards);
    EXPECT_TRUE(searches[0].newSearch);
    const auto countCalls = w.view.callsOf<page::FindCount>();
    ASSERT_EQ(countCalls.size(), 1u);
    EXPECT_EQ(countCalls[0].query, "abc");
    EXPECT_EQ(w.controller->find().status(), "1 of 3");

    // Return and the previous command continue from the selection.
    w.view.count = json{{"total", 3}, {"index", 2}};
    // Enter repeats the query without marking it as a new search, so the page goes on from the
    // current match instead of starting over.
    w.controller->find().fieldEnter();
    w.queue.runPending();
    w.controller->find().previous();
    w.queue.runPending();
    const auto all = w.view.callsOf<page::FindStep>();
    // One search from typing, one from Enter and one from the previous command; all[0] is the
    // search already checked above.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].query, "abc");
    EXPECT_FALSE(all[1].backwards) << "continues";
    EXPECT_FALSE(all[1].newSearch) << "continues";
    EXPECT_EQ(all[2].query, "abc");
    EXPECT_TRUE(all[2].backwards) << "backwards";
    EXPECT_FALSE(all[2].newSearch) << "backwards";
    EXPECT_EQ(w.controller->find().status(), "2 of 3");

    // The status table.
    const std::tuple<json, std::string> counts[] = {
        {json{{"total", 5}, {"index", 0}}, "5 found"},
        {json{{"total", 0}, {"index", 4}}, "No matches"},
        {json{{"total", 12}, {"index", 3}}, "3 of 12"},
        {json{{"total", 2.5}, {"index", 1}}, "No matches"},
        {json("no object"), "No matches"},
    };
    // With no current match (index 0) only the total is shown, and a total of 0 wins over any
    // index. A total that is not whole, or an answer that is not an object, counts as no matches.
    for (const auto &[count, status] : counts) {
        w.view.count = count;
        // The page's aafFind message makes the controller ask for the count again without a new
        // search, so each row needs only this message and a turn of the queue.
        w.view.postMessage("aafFind", json::object());
        w.queue.runPending();
        EXPECT_EQ(w.controller->find().status(), status) << count.dump();
    }

    // A count for a query the field no longer holds, or that arrives after the bar closed,
    // is dropped: the status never shows a number for text no longer searched.
    w.view.count = json{{"total", 9}, {"index", 0}};
    w.controller->find().fieldTextChanged("abc");
    w.view.postMessage("aafFind", json::object());
    // The count for "abc" is already waiting on the queue when the field changes. Its answer no
    // longer fits the field, so the status keeps "No matches" from the last row of the table.
    w.controller->find().fieldTextChanged("abcX");
    w.queue.runPending();
    EXPECT_EQ(w.controller->find().status(), "No matches") << "the count for abc is dropped";
    w.queue.advance(w.clock, 0.12);
    EXPECT_EQ(w.controller->find().status(), "9 found") << "the count for abcX is shown";
    w.view.count = json{{"total", 4}, {"index", 2}};
    w.view.postMessage("aafFind", json::object());
    // The answer 2 of 4 is waiting when the bar closes. Closing clears the status, and the answer
    // that follows must not fill it again.
    w.controller->find().close();
    w.queue.runPending();
    EXPECT_EQ(w.controller->find().status(), "");
    // Showing the bar again searches for the query it kept, and this time the count is accepted.
    w.controller->find().show();
    w.queue.advance(w.clock, 1);
    EXPECT_EQ(w.controller->find().status(), "2 of 4");

    // Emptying the field cancels a pending search and clears the status.
    const std::size_t searched = w.view.callsOf<page::FindStep>().size();
    w.controller->find().fieldTextChanged("abcd");
    w.controller->find().fieldTextChanged("");
    // One second is far longer than the typing delay, so a search for "abcd" that had not been
    // cancelled would have run by now.
    w.queue.advance(w.clock, 1);
    EXPECT_EQ(w.view.callsOf<page::FindStep>().size(), searched);
    EXPECT_EQ(w.controller->find().status(), "");

    // Closing keeps the query, clears the status and the page's selection.
    w.controller->find().fieldTextChanged("abc");
    w.queue.advance(w.clock, 1);
    w.controller->find().close();
    EXPECT_FALSE(w.controller->find().barVisible());
    EXPECT_EQ(w.controller->find().text(), "abc");
    EXPECT_EQ(w.controller->find().status(), "");
    EXPECT_TRUE(std::holds_alternative<page::ClearSelection>(w.view.calls.back()));

    // Find Previous with an empty field only shows the bar.
    w.controller->find().fieldTextChanged("");
    w.controller->find().close();
    // Taken after the field is emptied and the bar closed, so the calls those steps make are not
    // counted.
    const std::size_t before = w.view.calls.size();
    int focused = 0;
    w.controller->find().onFocusField = [&](bool) { ++focused; };
    w.controller->find().previous();
    EXPECT_TRUE(w.controller->find().barVisible());
    EXPECT_EQ(focused, 1);
    // Nothing was sent to the page: with no query there is nothing to search for or to count.
    EXPECT_EQ(w.view.calls.size(), before);
    // A new report hides the bar.
    w.show("b.aaf");
    EXPECT_FALSE(w.controller->find().barVisible());
}

TEST(CommandsTest, EnabledByWhatTheWindowShows) {
    struct Case {
        const char *name;
        std::string kind;
        bool withMedia;
        bool rendered;
        // Expected state of each command. The collapse column also serves for showing the find
        // bar, since both need just a rendered report.
        bool copy, checkMedia, collapse;
    };
    const Case cases[] = {
        {"standard with media", "standard", true, true, true, true, true},
        {"standard without media", "standard", false, true, true, false, true},
        {"recovery", "recovery", false, true, true, false, true},
        {"nothing rendered", "standard", true, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.kinds["a.aaf"] = c.kind;
        if (c.withMedia)
            w.linkedMedia["a.aaf"] = w.media("a.wav");
        // Has to be set before show, which is where the page renders.
        w.view.page().failsEveryRender = !c.rendered;
        w.show("a.aaf");
        const MenuState state = w.controller->menuState();
        EXPECT_EQ(isEnabled(Command::copyTurnoverSummary, state), c.copy);
        EXPECT_EQ(isEnabled(Command::checkLinkedMedia, state), c.checkMedia);
        EXPECT_EQ(isEnabled(Command::collapseAllSections, state), c.collapse);
        EXPECT_EQ(isEnabled(Command::showFindBar, state), c.collapse);
        // Opening a document does not depend on what is shown, so it is expected even when the
        // render failed.
        EXPECT_TRUE(isEnabled(Command::openDocument, state));
    }
    Window w;
    w.show("a.aaf");
    w.controller->collapseAllSections();
    w.controller->expandAllSections();
    ASSERT_GE(w.view.calls.size(), 2u);
    // Rendering made calls of its own, so the two commands are looked for at the end of the list.
    EXPECT_TRUE(std::holds_alternative<page::CollapseAllSections>(w.view.calls[w.view.calls.size() - 2]));
    EXPECT_TRUE(std::holds_alternative<page::ExpandAllSections>(w.view.calls.back()));
}

TEST(SummaryCopyTest, SummaryOnTheClipboardAndTheToast) {
    struct Case {
        const char *name;
        std::string kind;
        bool rendered;
        bool clipboardRefuses;
        std::string toast;
        std::string summaryStart; // "" for nothing on the clipboard
    };
    const Case cases[] = {
        {"standard", "standard", true, false, "Summary copied to clipboard", "TURNOVER SUMMARY"},
        {"recovery", "recovery", true, false, "Summary copied to clipboard", "RECOVERY SUMMARY"},
        {"not rendered", "standard", false, false, "Couldn’t copy summary", ""},
        {"clipboard refuses", "standard", true, true, "Couldn’t copy summary", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.kinds["a.aaf"] = c.kind;
        // The refusal and the render failure are set up before the report opens. They lead to the
        // same toast, as both leave the clipboard without a summary.
        w.pasteboard.refuses = c.clipboardRefuses;
        w.view.page().failsEveryRender = !c.rendered;
        w.show("a.aaf");
        w.controller->copySummaryToPasteboard();
        EXPECT_TRUE(w.controller->toastVisible());
        EXPECT_EQ(w.controller->toastText(), c.toast);
        if (c.summaryStart.empty()) {
            EXPECT_TRUE(w.pasteboard.strings.empty());
        } else {
            ASSERT_EQ(w.pasteboard.strings.size(), 1u);
            // The heading may stand anywhere in the text; the test does not require it to come
            // first.
            EXPECT_NE(w.pasteboard.strings[0].find(c.summaryStart), std::string::npos)
                << w.pasteboard.strings[0];
        }
    }
}

TEST(SummaryCopyTest, ToastTiming) {
    Window w;
    w.show("a.aaf");
    w.controller->showToast("Summary copied to clipboard", false);
    w.queue.advance(w.clock, 1.0);
    // A second toast within 1.8 s restarts the timer.
    w.controller->showToast("Summary copied to clipboard", false);
    // This is 2.7 s after the first toast, past its 1.8 s, but only 1.7 s after the second. The
    // next 0.2 s makes it 1.9 s and the toast goes.
    w.queue.advance(w.clock, 1.7);
    EXPECT_TRUE(w.controller->toastVisible());
    w.queue.advance(w.clock, 0.2);
    EXPECT_FALSE(w.controller->toastVisible());
    // A failure stays 4 s.
    w.controller->showToast("Couldn’t copy summary", true);
    // The second argument marks a failure and selects the longer time: still visible at 3.9 s,
    // gone at 4.1 s.
    w.queue.advance(w.clock, 3.9);
    EXPECT_TRUE(w.controller->toastVisible());
    w.queue.advance(w.clock, 0.2);
    EXPECT_FALSE(w.controller->toastVisible());
}

TEST(SettingsPushTest, LayoutAlwaysBrandOnlyOnChange) {
    Window w;
    // Before any report: nothing.
    settings::AppSettings changed = w.settings.settings();
    // Reversing the order makes this a real change, so the missing push is due to there being no
    // report and not to an equal value.
    std::reverse(changed.sectionOrder.begin(), changed.sectionOrder.end());
    w.settings.commit(changed);
    EXPECT_TRUE(w.view.callsOf<page::ApplyLayout>().empty());

    w.show("a.aaf");
    struct Step {
        const char *name;
        std::function<void(settings::AppSettings &)> change;
        bool brand;
    };
    const Step steps[] = {
        {"first push after the render carries the brand", [](auto &s) { s.hiddenSections = {}; }, true},
        {"order only", [](auto &s) { std::swap(s.sectionOrder[0], s.sectionOrder[1]); }, false},
        {"company name", [](auto &s) { s.brandName = "Acme Post"; }, true},
        {"another change, the same brand", [](auto &s) { s.hiddenSections = {"markers"}; }, false},
    };
    // The steps build on one another, because each starts from the settings the step before left
    // in the store. The last one passes without a brand push because "Acme Post" is still the name
    // the page was given.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        settings::AppSettings next = w.settings.settings();
        step.change(next);
        // Emptied for each step so that the count below covers this commit alone. The queue is not
        // run afterwards: the push happens inside commit.
        w.view.calls.clear();
        w.settings.commit(next);
        ASSERT_EQ(w.view.calls.size(), step.brand ? 2u : 1u);
        const auto *layout = std::get_if<page::ApplyLayout>(&w.view.calls[0]);
        ASSERT_TRUE(layout);
        // Compared with what the store holds after the commit, since commit normalises the value
        // it is given.
        EXPECT_EQ(layout->layout, (page::SectionLayout{w.settings.settings().sectionOrder,
                                                       w.settings.settings().hiddenSections}));
        if (step.brand) {
            // The brand comes after the layout, so it is the second call.
            const auto *brand = std::get_if<page::ApplyBrand>(&w.view.calls[1]);
            ASSERT_TRUE(brand);
            // The name, no logo and no aspect, and the framing.
            EXPECT_EQ(brand->brand.name, next.brandName);
            EXPECT_FALSE(brand->brand.logo);
            EXPECT_FALSE(brand->brand.logoAspect);
        }
    }
}

} // namespace
} // namespace velloc::app
