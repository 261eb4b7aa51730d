// The preview controller on the headless backing: staleness of every
// asynchronous result, the failure texts, the page's messages and the
// automatic media check.
#include "PreviewFixture.h"

namespace velloc::preview::test {
namespace {

using platform::LogLevel;

// Drives the controller one step at a time: background builds and main queue work run only when a
// test asks, so a result can be held back, reordered or delivered after a newer prepare. A prepare
// queues a build, a finished build queues the page's hand-over on the main queue, and the loaded
// page's ready message starts the media check if the report has media. Each result is matched
// against the current request, and the tests read the outcome from the recorded surface state,
// script statements, logs and pending counts. Builds are picked by their position in the pending
// list, which shifts as they finish.
TEST(PreviewController, PrepareShowsThePlaceholderAndCompletesBeforeReading) {
    PreviewRig r;
    bool completed = false;
    r.controller->preparePreview("/shows/reel 1.aaf", [&] {
        completed = true;
        EXPECT_EQ(r.background.pendingCount(), 0u) << "the completion comes before the build starts";
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(r.surface.fileLabel, "reel 1.aaf");
    EXPECT_EQ(r.surface.status, readingText);
    EXPECT_TRUE(r.surface.spinning);
    EXPECT_EQ(r.surface.webViewAlpha, 0);
    // The whole list is compared, so any further script run during a prepare fails here too.
    EXPECT_EQ(r.webView.statements(),
              std::vector<std::string>{"window.vellocSetCloseToken && window.vellocSetCloseToken('');"});
    EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::info, "perf placeholder-shown reel 1.aaf"));

    // runAt runs the build alone. Its result waits on the main queue, which is why no page is
    // loaded until runPending.
    r.background.runAt(0);
    EXPECT_TRUE(r.webView.loadedPages().empty()) << "the page is handed over on the main queue";
    r.queue.runPending();
    EXPECT_EQ(r.webView.loadedPages().size(), 1u);
    // The alphas have their end values as soon as the fade starts, so a placeholder alpha of 0
    // does not yet mean hidden. That flag needs the clock to move on by revealSeconds.
    EXPECT_EQ(r.surface.webViewAlpha, 1);
    EXPECT_EQ(r.surface.placeholderAlpha, 0);
    EXPECT_FALSE(r.surface.placeholderHidden) << "hidden only when the fade has ended";
    r.queue.advance(r.clock, revealSeconds);
    EXPECT_TRUE(r.surface.placeholderHidden);
    EXPECT_FALSE(r.surface.spinning);
    // No ready message is sent by this test: the rig's web view posts it after the load, unless
    // postsReady is switched off.
    EXPECT_TRUE(r.controller->reportRendered());
}

// Two prepares in quick succession, with the builds finishing in either order,
// or the first page already loading: only the second page is ever shown, and
// the placeholder names the second file until it is.
TEST(PreviewController, OnlyTheNewestPreviewIsShown) {
    struct Case {
        const char *name;
        std::size_t firstToFinish; // index of the build that finishes first
        // When true, firstToFinish is not read: the first build has already run by the time the
        // second is queued.
        bool firstPageLoadsBeforeSecondPrepare;
    };
    for (const Case &c : {Case{"builds in order", 0, false}, Case{"builds in reverse", 1, false},
                          Case{"first page already loading", 0, true}}) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        r.prepare("/a/first.aaf");
        if (c.firstPageLoadsBeforeSecondPrepare)
            r.background.runAt(0); // handed over; the page loads after the next prepare
        r.prepare("/a/second.aaf");
        EXPECT_EQ(r.surface.fileLabel, "second.aaf");
        if (c.firstPageLoadsBeforeSecondPrepare) {
            r.queue.runPending();
            EXPECT_TRUE(r.webView.loadedPages().empty()) << "its result came after the newer prepare";
        } else {
            // runBackground also delivers the main queue's work, unlike background.runAt, so a
            // page that was going to be loaded would be loaded by the next line.
            r.runBackground(c.firstToFinish);
            // Only in this order is the finished build the stale one. In reverse, index 1 is the
            // second file's build, and its page may load straight away.
            if (c.firstToFinish == 0) {
                EXPECT_TRUE(r.webView.loadedPages().empty()) << "a stale page is never loaded";
            }
        }
        // One build is left in every case, and it has moved to index 0: the second file's, or in
        // the reverse case the first file's, whose late result must change nothing.
        r.runBackground(0);
        EXPECT_EQ(r.surface.status, readingText);
        r.settle();
        EXPECT_TRUE(r.surface.placeholderHidden);
        EXPECT_EQ(r.controller->displayRequestID(), r.controller->requests().current->id);
        // Exactly one load counts here, since in the reverse case a stale page would arrive last
        // and replace the right one.
        EXPECT_EQ(r.webView.loadedPages().size(), 1u);
        EXPECT_NE(r.webView.pageHTML().find("second.aaf"), std::string::npos);
    }
}

TEST(PreviewController, AFinishedLoadOfASupersededPageOnlyLogs) {
    PreviewRig r;
    r.prepare("/a/first.aaf");
    r.runBackground();
    ASSERT_EQ(r.webView.loadedPages().size(), 1u);
    r.controller->preparePreview("/a/second.aaf", nullptr);
    // The first page's load reports its end only now.
    r.controller->pageDidFinishLoading();
    EXPECT_TRUE(
        r.logs.contains("quicklook", LogLevel::info, "QL: ignoring didFinish for a superseded preview"));
    EXPECT_EQ(r.surface.webViewAlpha, 0);
    EXPECT_EQ(r.surface.status, readingText);
    EXPECT_TRUE(r.surface.spinning);
}

TEST(PreviewController, FailuresShowTheUnavailableText) {
    struct Case {
        const char *name;
        // Gets a rig with one prepare made and nothing run yet, and brings it to the point of
        // failure.
        std::function<void(PreviewRig &)> fail;
        const char *logged;
    };
    const Case cases[] = {
        {"the build throws",
         [](PreviewRig &r) {
             // Errors are keyed by request id, so this has to come after the prepare that creates
             // the id and before the build runs.
             r.buildErrors[r.controller->requests().current->id] = "projection failed";
             r.runBackground();
         },
         "AAF preview failed for show.aaf: projection failed"},
        {"the page fails to load",
         [](PreviewRig &r) {
             r.runBackground();
             r.controller->pageDidFailLoading("network gone", false);
         },
         "QuickLook web navigation failed: network gone"},
        {"the page fails before it started",
         [](PreviewRig &r) {
             r.runBackground();
             // The flag only changes the logged wording to "provisional navigation"; the surface
             // must end up the same as for a failure after the start.
             r.controller->pageDidFailLoading("bad page", true);
         },
         "QuickLook web provisional navigation failed: bad page"},
        {"the web content process ends after the page was shown",
         [](PreviewRig &r) {
             r.runBackground();
             r.settle();
             // By now the report is rendered and the placeholder hidden, so the checks below show
             // that both are taken back.
             r.controller->webContentProcessDidTerminate();
         },
         "QuickLook WebContent process terminated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        r.prepare("/a/show.aaf");
        c.fail(r);
        // The clock is not advanced, so the failed state has to be complete without waiting for a
        // fade.
        r.queue.runPending();
        EXPECT_EQ(r.surface.status, "Preview unavailable — open the file in Velloc");
        EXPECT_EQ(r.controller->state(), PreviewState::unavailable);
        EXPECT_FALSE(r.surface.spinning);
        EXPECT_FALSE(r.surface.placeholderHidden);
        EXPECT_EQ(r.surface.placeholderAlpha, 1);
        EXPECT_EQ(r.surface.webViewAlpha, 0);
        EXPECT_FALSE(r.controller->reportRendered());
        // No request counts as displayed any more, not even the one that failed, although it is
        // still the current one.
        EXPECT_FALSE(r.controller->displayRequestID());
        EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::error, c.logged));
    }
}

TEST(PreviewController, FailuresOfAnEarlierPreviewOnlyLog) {
    PreviewRig r;
    r.prepare("/a/old.aaf");
    // Stored before the next prepare, while the current id is still that of old.aaf.
    r.buildErrors[r.controller->requests().current->id] = "boom";
    r.prepare("/a/new.aaf");
    // Index 0 is the build for old.aaf. Its error is logged under the old file's name, while the
    // placeholder goes on waiting for new.aaf.
    r.runBackground(0);
    EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::error, "AAF preview failed for old.aaf: boom"));
    EXPECT_EQ(r.surface.status, readingText);
    EXPECT_TRUE(r.surface.spinning);

    // A failed load reported after a newer prepare is not the current display.
    r.runBackground(0);
    r.settle();
    r.prepare("/a/newest.aaf");
    r.controller->pageDidFailLoading("late", false);
    EXPECT_EQ(r.surface.status, readingText);
}

TEST(PreviewController, ReadyMessagesAreReadStrictly) {
    struct Case {
        const char *name;
        // Gets the current id, so that a case can send it in another form or derive a wrong one
        // from it.
        std::function<nlohmann::json(std::uint64_t id)> body;
        bool accepted;
    };
    const Case cases[] = {
        {"the id as a number",
         [](std::uint64_t id) {
             return nlohmann::json{{"file", "show.aaf"}, {"requestId", id}};
         },
         true},
        {"the id as a whole floating number",
         [](std::uint64_t id) {
             // JSON does not separate whole from floating numbers, so 2.0 has to match request 2.
             // The file name is left out as well, which shows that it is not needed for
             // acceptance.
             return nlohmann::json{{"requestId", static_cast<double>(id)}};
         },
         true},
        {"the id as a text",
         [](std::uint64_t id) {
             // The digits are right and only the type is wrong: a text is not converted.
             return nlohmann::json{{"file", "show.aaf"}, {"requestId", std::to_string(id)}};
         },
         false},
        {"no id",
         [](std::uint64_t) {
             return nlohmann::json{{"file", "show.aaf"}};
         },
         false},
        {"a fractional id",
         [](std::uint64_t id) {
             // For an id of 2 this is 2.5, which would match if the fraction were simply cut off.
             return nlohmann::json{{"requestId", id + 0.5}};
         },
         false},
        {"an earlier request's id",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id - 1}};
         },
         false},
        {"a body that is no dictionary", [](std::uint64_t id) { return nlohmann::json::array({id}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        r.buildsWithMedia = true;
        r.prepare("/a/first.aaf");
        // The second prepare makes the first request an earlier one, which the id - 1 case needs.
        r.prepare("/a/show.aaf");
        // Switched off before the page loads, so that the message sent below is the only one the
        // controller gets.
        r.webView.postsReady = false;
        // Index 1 is the build for show.aaf; the one for first.aaf stays pending to the end of the
        // case.
        r.background.runAt(1);
        r.queue.runPending();
        const std::uint64_t id = r.controller->requests().current->id;
        r.controller->handleScriptMessage("aafReady", c.body(id));
        EXPECT_EQ(r.controller->reportRendered(), c.accepted);
        EXPECT_EQ(r.statementsStartingWith("window.setMediaCheckState").size(), c.accepted ? 1u : 0u);
        // The build that was never run counts as 1. An accepted message adds the media check,
        // which makes 2.
        EXPECT_EQ(r.background.pendingCount(), c.accepted ? 2u : 1u);
    }
    // Nothing was prepared in this rig, so there is no file name to log, hence the two spaces in
    // the expected text, and the unreadable id is logged as 0.
    PreviewRig r;
    r.controller->handleScriptMessage("aafReady", {{"requestId", "5"}});
    EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::info, "perf report-visible  request=0"))
        << "an unreadable ready message is still logged";
}

TEST(PreviewController, OpenActionsAreCheckedAgainstTheCurrentRequest) {
    struct Case {
        const char *name;
        std::function<nlohmann::json(std::uint64_t id)> body;
        bool opens;
    };
    const Case cases[] = {
        {"openInApp for the current request",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id}, {"action", "openInApp"}};
         },
         true},
        {"openInApp for an earlier request",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id - 1}, {"action", "openInApp"}};
         },
         false},
        {"another action",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id}, {"action", "checkDeliveryFolder"}};
         },
         false},
        {"an action that is no text",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id}, {"action", 1}};
         },
         false},
        {"no action",
         [](std::uint64_t id) {
             return nlohmann::json{{"requestId", id}};
         },
         false},
        {"a body that is no dictionary", [](std::uint64_t) { return nlohmann::json("openInApp"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        std::vector<std::uint64_t> handoffs;
        // Records which request is handed over and opens at once, so the effect on the workspace
        // can be checked right after the message.
        r.beginHandoff = [&](const ReportRequest &request, HandoffOperations operations) {
            handoffs.push_back(request.id);
            operations.open(std::nullopt);
        };
        r.prepare("/a/first.aaf");
        r.prepare("/a/show me.aaf");
        // Neither build has run: the action depends on the request being current, not on a report
        // being shown.
        const std::uint64_t id = r.controller->requests().current->id;
        r.controller->handleScriptMessage("aafAction", c.body(id));
        EXPECT_EQ(handoffs, c.opens ? std::vector<std::uint64_t>{id} : std::vector<std::uint64_t>{});
        // The space in the file name becomes %20 while the slashes stay as they are. A refused
        // action must leave the list empty.
        EXPECT_EQ(r.workspace.opened,
                  c.opens ? std::vector<std::string>{"url velloc://open?path=/a/show%20me.aaf"}
                          : std::vector<std::string>{});
    }
}

TEST(PreviewController, TheMediaCheckRunsOnlyForAShownReportWithMedia) {
    struct Case {
        const char *name;
        bool withMedia;
        bool folderOnly;
    };
    for (const Case &c : {Case{"no media", false, true}, Case{"media, folder only", true, true},
                          Case{"media, everywhere", true, false}}) {
        SCOPED_TRACE(c.name);
        PreviewRig r;
        r.buildsWithMedia = c.withMedia;
        r.folderOnly = c.folderOnly;
        // These figures come back in the log line below as 1200e/350ms/4m/limit. The walk's own
        // limit flag is separate from the check's, which is logged there as limit=false.
        r.checkOutcome.folderWalk = FolderWalkSummary{
            .entries = 1200, .seconds = 0.35, .limitReached = true, .incomplete = false, .matched = 4};
        r.checkOutcome.startedAt = std::chrono::system_clock::time_point{};
        // 1234567 microseconds are 1234.567 ms and are logged as 1234, cut and not rounded.
        r.checkOutcome.finishedAt = r.checkOutcome.startedAt + std::chrono::microseconds(1234567);
        r.prepare("/a/show.aaf");
        r.runBackground();
        r.settle(); // the page posts its ready message once loaded
        ASSERT_TRUE(r.controller->reportRendered());
        const std::uint64_t id = r.controller->requests().current->id;
        if (!c.withMedia) {
            EXPECT_TRUE(r.statementsStartingWith("window.setMediaCheckState").empty());
            EXPECT_EQ(r.background.pendingCount(), 0u);
            continue;
        }
        // Sent while the check is still pending, so the page can show that it is checking before
        // there is a result.
        EXPECT_EQ(r.statementsStartingWith("window.setMediaCheckState"),
                  std::vector<std::string>{"window.setMediaCheckState && window.setMediaCheckState(" +
                                           std::to_string(id) + ", \"checking\");"});
        r.runBackground();
        ASSERT_EQ(r.checks.size(), 1u);
        EXPECT_EQ(r.checks[0].budget, MediaCheckBudget::previewRun());
        // Pins the number itself, since the comparison above would still hold if previewRun
        // changed.
        EXPECT_EQ(r.checks[0].budget.total, 2.0);
        EXPECT_EQ(r.checks[0].folderOnly, c.folderOnly);
        EXPECT_EQ(r.checks[0].aafURL, "/a/show.aaf");
        EXPECT_EQ(r.checks[0].mountRoot, "/media/tester");
        EXPECT_FALSE(r.checks[0].deliveryRoot);
        ASSERT_EQ(r.checks[0].references.size(), 1u);

        // The prefix ends with a quote because the payload is passed as one string literal. The
        // quotes inside it are therefore escaped, as the search for request_id below expects.
        const auto applied = r.statementsStartingWith("window.applyMediaCheck && window.applyMediaCheck(\"");
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(r.webView.statements().back(), applied[0]);
        EXPECT_NE(applied[0].find("\\\"request_id\\\":" + std::to_string(id)), std::string::npos);
        EXPECT_TRUE(
            r.logs.contains("quicklook", LogLevel::info,
                            "media check auto request=" + std::to_string(id) +
                                " results=0 limit=false incomplete=false folder_walk=1200e/350ms/4m/limit "
                                "check_ms=1234"));
    }
}

// A check whose request is no longer current is never applied: a newer
// prepare (or the view going away) cancels it, even if it finishes.
TEST(PreviewController, AStaleMediaCheckIsNeverApplied) {
    for (bool byDisappearing : {false, true}) {
        SCOPED_TRACE(byDisappearing ? "the view disappeared" : "a newer preview");
        PreviewRig r;
        r.buildsWithMedia = true;
        r.prepare("/a/show.aaf");
        r.runBackground();
        r.settle();
        ASSERT_EQ(r.background.pendingCount(), 1u) << "the check waits to run";
        if (byDisappearing)
            r.controller->viewDidDisappear();
        else
            r.prepare("/a/other.aaf");
        // The check was queued before the build for other.aaf, so it is at index 0 in both cases.
        r.runBackground(0); // the check finishes anyway
        r.settle();
        // Shows that the check really ran, so the missing result below means it was dropped and
        // not that it never started.
        EXPECT_EQ(r.checks.size(), 1u);
        EXPECT_TRUE(r.statementsStartingWith("window.applyMediaCheck").empty());
        EXPECT_FALSE(r.logs.contains("quicklook", LogLevel::info, "media check auto request=1"));
    }
}

// A payload that cannot be built still ends the check: the page gets an empty
// result for the request and leaves its checking state, and the log says why.
TEST(PreviewController, APayloadThatCannotBeBuiltEndsTheCheck) {
    PreviewRig r;
    r.buildsWithMedia = true;
    r.buildMediaCheckPayload = [](const MediaCheckOutcome &, std::shared_ptr<const ReportModel>,
                                  std::uint64_t) -> MediaCheckPayloadResult {
        throw std::runtime_error("the writer refused the payload");
    };
    r.remake();
    r.prepare("/a/show.aaf");
    r.runBackground();
    r.settle();
    const std::uint64_t id = r.controller->requests().current->id;
    ASSERT_EQ(r.statementsStartingWith("window.setMediaCheckState").size(), 1u);
    r.runBackground();
    // The payload is encoded twice: {"request_id":1} as JSON text, then that text as a quoted and
    // escaped string for the script.
    EXPECT_EQ(r.statementsStartingWith("window.applyMediaCheck && window.applyMediaCheck("),
              std::vector<std::string>{"window.applyMediaCheck && window.applyMediaCheck(" +
                                       jsonStringLiteral(nlohmann::json{{"request_id", id}}.dump()) + ");"});
    EXPECT_FALSE(r.controller->mediaCheckRunning());
    EXPECT_TRUE(r.logs.contains("quicklook", LogLevel::error,
                                "media check payload failed: the writer refused the payload"));
}

TEST(PreviewController, FolderWalkText) {
    struct Case {
        std::optional<FolderWalkSummary> summary;
        const char *text;
    };
    // Seconds become whole milliseconds by cutting, so 0.0019 gives 1ms, and a negative time gives
    // 0ms. The flags follow in a fixed order, limit before partial. A missing summary reads
    // "none", unlike a walk that found nothing.
    const Case cases[] = {
        {std::nullopt, "none"},
        {FolderWalkSummary{
             .entries = 1200, .seconds = 0.35, .limitReached = true, .incomplete = false, .matched = 4},
         "1200e/350ms/4m/limit"},
        {FolderWalkSummary{
             .entries = 7, .seconds = 0.0019, .limitReached = false, .incomplete = true, .matched = 0},
         "7e/1ms/0m/partial"},
        {FolderWalkSummary{
             .entries = 50000, .seconds = 1.0, .limitReached = true, .incomplete = true, .matched = 2},
         "50000e/1000ms/2m/limit/partial"},
        {FolderWalkSummary{}, "0e/0ms/0m"},
        // A clock stepped back while the walk ran.
        {FolderWalkSummary{.seconds = -0.5}, "0e/0ms/0m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app::folderWalkText(c.summary), c.text);
}

TEST(PreviewController, AppearingExpandsTheReportAndClearsTheToken) {
    PreviewRig r;
    r.controller->viewWillAppear();
    // The order counts as well: the sections are expanded before the token is cleared. Each call
    // is guarded by &&, so a page that does not define the function raises no error.
    EXPECT_EQ(r.webView.statements(),
              (std::vector<std::string>{"window.expandAllSections && window.expandAllSections();",
                                        "window.vellocSetCloseToken && window.vellocSetCloseToken('');"}));
}

} // namespace
} // namespace velloc::preview::test
