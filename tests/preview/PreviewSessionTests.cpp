// The preview's page stays its own, the web view between the controller and
// the host's passes every call and hook through while it records what was
// said to the page, and a run settles once the report shows, or gives up on a
// page that never answers.
#include "PreviewFixture.h"
#include "platform/Headless.h"
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "quicklook-preview/PreviewSession.h"

#include <gtest/gtest.h>

namespace velloc::preview::test {
namespace {

using platform::NavigationPolicy;

// The address, the link flag and the window flag decide together. The same about:blank is allowed
// when the page loads by itself and cancelled when a link was activated, so neither the address
// nor the flag is enough alone.
TEST(PreviewNavigation, OnlyThePageItselfLoads) {
    struct Case {
        const char *url;
        bool linkActivated;
        NavigationPolicy expected;
        bool opensWindow = false;
    };
    // The fragment row shows that about:blank need not match exactly, while about:blankx shows
    // that a matching prefix is not enough. opensWindow defaults to false, so only the last row
    // sets it.
    const Case cases[] = {
        {"about:blank", false, NavigationPolicy::allow},
        {"about:blank#section-warnings", false, NavigationPolicy::allow},
        {"about:blank", true, NavigationPolicy::cancel},
        {"about:blank#section-warnings", true, NavigationPolicy::cancel},
        {"https://example.com/", false, NavigationPolicy::cancel},
        {"file:///etc/passwd", false, NavigationPolicy::cancel},
        {"velloc://open?path=/tmp/a.aaf", true, NavigationPolicy::cancel},
        {"about:blankx", false, NavigationPolicy::cancel},
        {"", false, NavigationPolicy::cancel},
        // The preview opens no second window, not even of its own page.
        {"about:blank", false, NavigationPolicy::cancel, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.opensWindow ? " in a new window" : ""));
        // The second member stays true in every row, so this table says nothing about an action
        // where it is false.
        EXPECT_EQ(previewNavigationPolicy({c.url, true, c.linkActivated, c.opensWindow}), c.expected);
    }
}

TEST(RecordingWebView, PassesCallsAndHooksThrough) {
    platform::SteadyClock clock;
    platform::MainQueue queue(clock);
    platform::HeadlessWebView inner(queue);
    std::vector<std::string> seen;
    {
        // The inner block ends the view's life before inner and seen go out of scope, so the
        // checks after it can look at what the destructor left on inner.
        RecordingWebView view(inner);
        // Hooks are set on the outer view but events are raised on inner, so each entry in seen
        // proves a trip through both.
        view.decideNavigation = [&](const platform::NavigationAction &action) {
            seen.push_back("decide " + action.url);
            return NavigationPolicy::cancel;
        };
        view.didFinishNavigation = [&] { seen.push_back("finished"); };
        view.didFailNavigation = [&](const std::string &description) {
            seen.push_back("failed " + description);
        };
        view.addScriptMessageHandler("aafReady", [&](const std::string &name, const nlohmann::json &body) {
            seen.push_back(name + " " + body.dump());
        });

        inner.followLink("https://example.com/");
        EXPECT_TRUE(inner.loadedPages().empty()) << "the owner's refusal holds";
        inner.didFinishNavigation();
        inner.didFailNavigation("gone");
        // The body is logged through dump(), hence the compact {"requestId":3} in the expected
        // list, with no space after the colon.
        inner.postMessage("aafReady", {{"requestId", 3}});
        view.evaluate("first();", nullptr);
        view.evaluate("second();", nullptr);
        app::sendToPage(view, page::ExpandAllSections{});
        EXPECT_EQ(view.statements, (std::vector<std::string>{"first();", "second();",
                                                             page::script(page::ExpandAllSections{})}));
        // Recording must not replace sending: the inner view has to receive the same statements in
        // the same order.
        EXPECT_EQ(inner.statements(), view.statements);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"decide https://example.com/", "finished", "failed gone",
                                              "aafReady {\"requestId\":3}"}));
    // Gone, it leaves no hook behind that would reach it.
    EXPECT_FALSE(inner.decideNavigation);
    EXPECT_FALSE(inner.didFinishNavigation);
    EXPECT_FALSE(inner.didFailNavigation);
}

TEST(PreviewSession, SettlesOnTheShownReportOrGivesUpOnASilentPage) {
    struct Case {
        const char *name;
        bool pagePostsReady;
        // Both counts belong to a limit of 2.0 seconds: the first is read at 1.0 on the virtual
        // clock, the second at 2.5.
        int calledAfterHalfTheLimit;
        int calledAfterTheLimit;
        bool gaveUp;
        std::string status;
    };
    const Case cases[] = {
        {"the page reports its report shown", true, 1, 1, false, readingText},
        {"the page never answers", false, 0, 1, true, readingText},
    };
    const platform::FolderResources resources("/nonexistent", std::string("0.0.0"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        platform::MainQueue queue(clock);
        platform::ManualBackgroundWork background;
        HeadlessPreviewWebView webView(queue);
        webView.postsReady = c.pagePostsReady;
        HeadlessPreviewSurface surface(queue);
        // Declared last, the session is destroyed before the clock, queue, views and background
        // work it was given.
        PreviewSession session(PreviewSessionHost{
            .queue = queue,
            .clock = clock,
            .background = background,
            .webView = webView,
            .surface = surface,
            .resources = resources,
            .programFolder = "/nonexistent",
            .build =
                [](const ReportRequest &request) {
                    ReportModel model = reportModel(request.id, false);
                    return previewPage(model, request.url.filename().string());
                },
        });
        int called = 0;
        // The callback counts instead of setting a flag, so settling twice would show as 2. It is
        // registered before the preview starts.
        session.whenSettled([&] { ++called; }, 2.0);
        session.controller().preparePreview("/shows/show.aaf", nullptr);
        // Preparing only queues the build. This must stop the test on failure, since the next line
        // runs the job at index 0.
        ASSERT_EQ(background.pendingCount(), 1u);
        background.runAt(0);
        queue.runPending();
        queue.advance(clock, 1.0);
        // True for the silent page as well: a shown report does not by itself settle the session.
        EXPECT_TRUE(session.shownReport());
        EXPECT_EQ(called, c.calledAfterHalfTheLimit);
        // This brings the total to 2.5 seconds. The answered case must stay at 1 call although the
        // limit has now passed, while the silent case goes from 0 to 1.
        queue.advance(clock, 1.5);
        EXPECT_EQ(called, c.calledAfterTheLimit);
        // By now both cases have had one call, so only gaveUp tells an answer from a timeout.
        EXPECT_EQ(session.gaveUp(), c.gaveUp);
        EXPECT_EQ(session.surface().status, c.status);
    }
}

} // namespace
} // namespace velloc::preview::test
