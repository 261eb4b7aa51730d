/*
 * Drives the helper application mainly through posted signals, with its surroundings faked and
 * time virtual. A capture signal that passes its guards leads to a `captured` answer and an armed
 * target; a ready signal then leads to the checks and the press. Results are read from the posted
 * signals, the log, the press count and the termination count. Main queue, scripted checks and
 * accessibility queue share one clock, so the tests step time and work forward with `runPending`
 * and `advance`, and the order of posts decides how the work interleaves.
 */
#include "HelperFakes.h"
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

#include <gtest/gtest.h>

using namespace velloc;
using DarwinSignal::Kind;
using DarwinSignal::pairState;
using helper::HelperApp;

namespace {

// Decimal 23130, the form in which the expected log lines show it.
constexpr std::uint32_t nonce = 0x5A5A;
constexpr std::int32_t appPID = 4242;
const std::string fileName = "Reel 1.aaf";

// Member order matters: `app` is declared last, so the harness lets go of it before the clock,
// queues, system and checks it was given are destroyed.
struct HelperHarness {
    platform::VirtualClock clock;
    platform::MainQueue main{clock};
    DarwinSignal::MemorySignalTransport signals;
    test::FakeHelperSystem system;
    test::ScriptedChecks checks{clock};
    test::InlineAXQueue axQueue{main, clock};
    platform::LogCapture logs;
    int terminations = 0;
    std::shared_ptr<HelperApp> app;

    HelperHarness() {
        system.frontmost = helper::RunningApplication{"com.kestrine.velloc", appPID};
        system.genuine = {appPID};
        app = std::make_shared<HelperApp>(main, clock, signals, system, checks, axQueue,
                                          [this] { ++terminations; });
        app->startHelperService();
        main.runPending();
    }
    void post(Kind kind, std::uint64_t state) {
        signals.post(kind, state);
        main.runPending();
    }
    // The second half of the state is the hash of the file name, not the name; the scripted check
    // tries it against `shownName`.
    void capture(std::uint32_t n = nonce) {
        post(Kind::capture, pairState(n, QuickLookClose::nameHash(fileName)));
    }
    void ready(std::uint32_t n = nonce, std::int32_t pid = appPID) {
        post(Kind::ready, pairState(n, static_cast<std::uint32_t>(pid)));
    }
    bool logged(const std::string &line) const {
        return logs.contains("quicklook-close", platform::LogLevel::info, line);
    }
    std::vector<std::uint64_t> posted(Kind kind) const {
        std::vector<std::uint64_t> states;
        for (const auto &p : signals.posted())
            if (p.kind == kind)
                states.push_back(p.state);
        return states;
    }
    std::string allLogs() const {
        std::string text;
        for (const auto &entry : logs.entries())
            text += entry.message + "\n";
        return text;
    }
};

} // namespace

// The two advances bracket the idle limit: still running at 14.9 seconds, gone at 15.1. One trust
// value is stored at start-up, and `alive` carries state 0.
TEST(HelperApp, StartUpRegistersObserversPostsAliveAndQuitsWhenIdle) {
    HelperHarness h;
    EXPECT_EQ(h.app->observerCount(), 3u);
    EXPECT_EQ(h.posted(Kind::alive), std::vector<std::uint64_t>{0});
    EXPECT_TRUE(h.logged("helper service ready observers=3 alivePosted=true"));
    EXPECT_EQ(h.system.storedTrust, std::vector<bool>{true});
    h.main.advance(h.clock, 14.9);
    EXPECT_EQ(h.terminations, 0);
    h.main.advance(h.clock, 0.2);
    EXPECT_EQ(h.terminations, 1);
    EXPECT_TRUE(h.logged("helper idle; quitting"));
    EXPECT_TRUE(h.logged("helper terminating armed=false"));
}

// Built by hand instead of with the harness, because the pending request and the missing trust
// must be in place before `startHelperService` runs. The clock is not advanced, so the expected
// termination cannot come from the idle limit.
TEST(HelperApp, StatusRequestIsAnsweredAndTheHelperQuitsAtOnce) {
    platform::VirtualClock clock;
    platform::MainQueue main(clock);
    DarwinSignal::MemorySignalTransport signals;
    test::FakeHelperSystem system;
    test::ScriptedChecks checks(clock);
    test::InlineAXQueue axQueue(main, clock);
    platform::LogCapture logs;
    int terminations = 0;
    system.trusted = false;
    system.pending = QuickLookClose::PendingRequest{QuickLookClose::HelperRequest::status, 9, "Q"};
    auto app =
        std::make_shared<HelperApp>(main, clock, signals, system, checks, axQueue, [&] { ++terminations; });
    app->startHelperService();
    main.runPending();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(system.storedTrust, (std::vector<bool>{false, false}));
    EXPECT_EQ(system.answers, (std::vector<std::pair<std::string, bool>>{{"Q", false}}));
    EXPECT_TRUE(
        logs.contains("quicklook-close", platform::LogLevel::info, "helper status requested; trusted=false"));
}

TEST(HelperApp, ReadyAfterCapturePressesOnceAndThenQuits) {
    HelperHarness h;
    h.capture();
    ASSERT_TRUE(h.app->armed());
    EXPECT_EQ(h.posted(Kind::captured), std::vector<std::uint64_t>{nonce});
    // The nonce is recorded as used before a ready arrives, so a later capture signal with the
    // same nonce cannot arm it again.
    EXPECT_EQ(h.system.used, std::vector<std::uint32_t>{nonce});
    // The 12 nodes come from the scripted outcome, and 0.0 ms from a virtual clock that does not
    // move during the capture. The file name must show up as `<private>`.
    EXPECT_TRUE(h.logged("helper captured nonce=23130 nodes=12 ms=0.0 file=<private>"));

    h.ready();
    EXPECT_EQ(h.checks.presses, 1);
    EXPECT_FALSE(h.app->armed());
    EXPECT_TRUE(h.logged("helper pressed the preview's Close once: success (final check + press 0.0 ms)"))
        << h.allLogs();
    EXPECT_TRUE(h.logged("helper cleared target: handoff finished"));

    // A second ready for the same nonce finds nothing armed.
    h.ready();
    EXPECT_EQ(h.checks.presses, 1);
    EXPECT_TRUE(h.logged("helper ignoring ready for nonce 23130: armed=0"));
    h.main.advance(h.clock, 1.0);
    EXPECT_EQ(h.terminations, 1);
}

TEST(HelperApp, TwoReadiesForOneNonceStillPressOnce) {
    HelperHarness h;
    h.capture();
    const std::uint64_t ready = pairState(nonce, appPID);
    // Both are posted before the queue runs, so the two hand-offs overlap. `askMain` in the fake
    // queue first runs what is already waiting, which lets one hand-off press and clear the target
    // before the other gets its answer; that other one sees membership=true but
    // stillArmedAndFrontmost=false. Two calls of `h.ready()` would finish the first before the
    // second is posted, as in the test above.
    h.signals.post(Kind::ready, ready);
    h.signals.post(Kind::ready, ready);
    h.main.runPending();
    EXPECT_EQ(h.checks.presses, 1);
    EXPECT_TRUE(
        h.logged("helper refused the close at the final check: membership=true stillArmedAndFrontmost=false "
                 "app=shows the report"))
        << h.allLogs();
}

// Cases in which a capture signal must not arm. They fall into two kinds: a zero or used nonce
// gets no answer and no log line, while the other refusals are logged and answered with `captured`
// and state 0.
TEST(HelperApp, CaptureGuards) {
    struct Row {
        const char *what;
        std::function<void(HelperHarness &)> setUp;
        std::uint64_t state;
        int captures;
        std::vector<std::uint64_t> captured;
        const char *line; // logged, or empty when the signal is ignored silently
    };
    const std::uint64_t good = pairState(nonce, QuickLookClose::nameHash(fileName));
    const Row rows[] = {
        {"nonce 0", [](HelperHarness &) {}, pairState(0, 5), 0, {}, ""},
        {"used nonce",
         [](HelperHarness &h) {
             // Changed after the service has started, so the row passes only if the list is loaded
             // again when the signal arrives.
             h.system.used = {1, nonce};
         },
         good,
         0,
         {},
         ""},
        {"not trusted",
         [](HelperHarness &h) { h.system.trusted = false; },
         good,
         0,
         {0},
         "helper capture refused: not trusted"},
        {"refused by the checks",
         [](HelperHarness &h) { h.checks.refuseCapture = "Accessibility not granted"; },
         good,
         1,
         {0},
         "helper capture refused nonce=23130: Accessibility not granted focused=unread ms=0.0"},
        {"another file",
         [](HelperHarness &) {},
         pairState(nonce, QuickLookClose::nameHash("Reel 2.aaf")),
         1,
         {0},
         "helper capture refused nonce=23130: first verification: native file name differs from the request "
         "focused=unread ms=0.0"},
    };
    for (const Row &row : rows) {
        HelperHarness h;
        row.setUp(h);
        const std::size_t logsBefore = h.logs.entries().size();
        h.post(Kind::capture, row.state);
        EXPECT_EQ(h.checks.captures, row.captures) << row.what;
        EXPECT_EQ(h.posted(Kind::captured), row.captured) << row.what;
        EXPECT_FALSE(h.app->armed()) << row.what;
        if (*row.line) {
            EXPECT_TRUE(h.logged(row.line)) << row.what << "\n" << h.allLogs();
        } else {
            EXPECT_EQ(h.logs.entries().size(), logsBefore) << row.what;
        }
    }
}

TEST(HelperApp, SupersededAndWithdrawnCapturesAreDropped) {
    {
        // Two captures with one nonce: only the second may arm.
        HelperHarness h;
        const std::uint64_t state = pairState(nonce, QuickLookClose::nameHash(fileName));
        // Posting twice before `runPending` puts the second signal ahead of the first capture's
        // result, so the first finishes for a request that has been replaced. That both checks run
        // shows that the nonce does not yet count as used when the second signal arrives.
        h.signals.post(Kind::capture, state);
        h.signals.post(Kind::capture, state);
        h.main.runPending();
        EXPECT_EQ(h.checks.captures, 2);
        EXPECT_TRUE(
            h.logged("helper dropped a capture that finished for a superseded or withdrawn nonce 23130"));
        EXPECT_TRUE(h.app->armed());
        EXPECT_EQ(h.posted(Kind::captured), std::vector<std::uint64_t>{nonce});
    }
    {
        // A cancel while the capture runs: its result is dropped, nothing posted.
        HelperHarness h;
        h.signals.post(Kind::capture, pairState(nonce, QuickLookClose::nameHash(fileName)));
        // A cancel carries the bare nonce, not a pair.
        h.signals.post(Kind::cancel, nonce);
        h.main.runPending();
        EXPECT_FALSE(h.app->armed());
        EXPECT_TRUE(h.posted(Kind::captured).empty());
        EXPECT_TRUE(
            h.logged("helper dropped a capture that finished for a superseded or withdrawn nonce 23130"));
        // The idle check counts a cancelled capture as idle.
        h.main.advance(h.clock, 15);
        EXPECT_EQ(h.terminations, 1);
    }
    {
        // A capture for a new nonce replaces the armed target.
        HelperHarness h;
        h.capture();
        // The new nonce is not on the used list, so its capture runs, and the newer target wins.
        h.capture(nonce + 1);
        EXPECT_TRUE(h.logged("helper replacing target of nonce 23130"));
        EXPECT_TRUE(h.logged("helper cleared target: new capture request"));
        ASSERT_TRUE(h.app->armed());
        EXPECT_EQ(h.app->armed()->nonce, nonce + 1);
    }
    {
        HelperHarness h;
        h.capture();
        h.post(Kind::cancel, nonce);
        EXPECT_TRUE(h.logged("helper cleared target: cancelled"));
        EXPECT_FALSE(h.app->armed());
    }
}

// Nonces 1 to 65 overfill a list of 64, so 1 drops out and 2 becomes the front. The check for 2
// has to come first: accepting 1 again would push 2 out in turn.
TEST(HelperApp, UsedNonceListForgetsTheOldestAfterSixtyFour) {
    HelperHarness h;
    for (std::uint32_t n = 1; n <= 65; ++n)
        h.capture(n);
    EXPECT_EQ(h.system.used.size(), 64u);
    EXPECT_EQ(h.system.used.front(), 2u);
    const int before = h.checks.captures;
    h.capture(2); // still listed
    EXPECT_EQ(h.checks.captures, before);
    h.capture(1); // pushed out, so accepted again
    EXPECT_EQ(h.checks.captures, before + 1);
}

// Each row changes the surroundings after a good capture and then sends ready; no row may press. A
// ready for another nonce leaves the target armed, while a failed guard for the armed nonce clears
// it, so a later ready cannot use it.
TEST(HelperApp, ReadyGuards) {
    struct Row {
        const char *what;
        std::function<void(HelperHarness &)> setUp;
        std::uint32_t readyNonce;
        std::int32_t pid;
        const char *line;
        const char *reason; // the clearing reason, or empty when the target stays armed
    };
    // In the row with process id 0 both sides agree, which shows that a match is not enough: zero
    // is refused even when the frontmost application reports it.
    const Row rows[] = {
        {"another nonce", [](HelperHarness &) {}, nonce + 1, appPID,
         "helper ignoring ready for nonce 23131: armed=23130", ""},
        {"another application in front",
         [](HelperHarness &h) {
             h.system.frontmost = helper::RunningApplication{"org.example.editor", 99};
         },
         nonce, appPID,
         "helper refused: Velloc (pid 4242) is not the frontmost application (frontmost=org.example.editor)",
         "foreground guard failed"},
        {"nothing in front", [](HelperHarness &h) { h.system.frontmost.reset(); }, nonce, appPID,
         "helper refused: Velloc (pid 4242) is not the frontmost application (frontmost=none)",
         "foreground guard failed"},
        {"process id 0", [](HelperHarness &h) { h.system.frontmost->pid = 0; }, nonce, 0,
         "helper refused: Velloc (pid 0) is not the frontmost application (frontmost=com.kestrine.velloc)",
         "foreground guard failed"},
        {"not genuine", [](HelperHarness &h) { h.system.genuine.clear(); }, nonce, appPID,
         "helper refused: the frontmost process is not a genuine Velloc", "identity guard failed"},
        {"switched off", [](HelperHarness &h) { h.system.switchOn = false; }, nonce, appPID,
         "helper refused: the feature was turned off after the capture", "switched off"},
        // The clock moves without running the deadline, as when the main
        // queue was busy: the age check still refuses.
        {"too old", [](HelperHarness &h) { h.clock.set(h.clock.now() + 120.5); }, nonce, appPID,
         "helper refused: the target is past its deadline", "deadline"},
    };
    for (const Row &row : rows) {
        HelperHarness h;
        h.capture();
        row.setUp(h);
        h.ready(row.readyNonce, row.pid);
        EXPECT_TRUE(h.logged(row.line)) << row.what << "\n" << h.allLogs();
        if (*row.reason) {
            EXPECT_TRUE(h.logged(std::string("helper cleared target: ") + row.reason)) << row.what;
        }
        EXPECT_EQ(h.app->armed().has_value(), *row.reason == '\0') << row.what;
        EXPECT_EQ(h.checks.presses, 0) << row.what;
    }
}

// The early ready is logged and forgotten: if it were kept, the capture would be followed by a
// press. The advances then bracket the 120 second deadline at 119.9 and 120.1.
TEST(HelperApp, ReadyBeforeCaptureIsNotRememberedAndTheDeadlineClears) {
    HelperHarness h;
    h.ready();
    EXPECT_TRUE(h.logged("helper ignoring ready for nonce 23130: armed=0"));
    h.capture();
    h.main.advance(h.clock, 119.9);
    EXPECT_TRUE(h.app->armed());
    h.main.advance(h.clock, 0.2);
    EXPECT_FALSE(h.app->armed());
    EXPECT_TRUE(h.logged("helper cleared target: deadline"));
    EXPECT_EQ(h.checks.presses, 0);
}

// A ready does not fail at once when the report is not on screen; the check is repeated until it
// passes or two seconds are over.
TEST(HelperApp, VerificationWaitsUpToTwoSecondsForTheReport) {
    {
        HelperHarness h;
        h.capture();
        h.checks.reportShowsAt = h.clock.now() + 1.5;
        h.ready();
        EXPECT_EQ(h.checks.presses, 0);
        // The report appears at 1.5 s; there is no press at 1.45 and one by 1.55, so a retry has
        // to fall within 0.05 s of its appearance.
        h.main.advance(h.clock, 1.45);
        EXPECT_EQ(h.checks.presses, 0);
        h.main.advance(h.clock, 0.1);
        EXPECT_EQ(h.checks.presses, 1);
    }
    {
        HelperHarness h;
        h.capture();
        h.checks.reportShowsAt = 1e9;
        const double readyAt = h.clock.now();
        h.ready();
        h.main.advance(h.clock, 1.95);
        EXPECT_TRUE(h.app->armed());
        h.main.advance(h.clock, 0.1);
        EXPECT_FALSE(h.app->armed());
        EXPECT_GE(h.clock.now() - readyAt, 2.0);
        EXPECT_TRUE(
            h.logged("helper refused: Velloc does not show the report for this file: no focused window"));
        EXPECT_TRUE(h.logged("helper cleared target: report not visible"));
        EXPECT_EQ(h.checks.presses, 0);
        // Adds up to 3.0 s and then 3.1 s after the ready, so the quit falls one second after the
        // target was cleared at about 2 s.
        h.main.advance(h.clock, 0.95);
        EXPECT_EQ(h.terminations, 0);
        h.main.advance(h.clock, 0.1);
        EXPECT_EQ(h.terminations, 1); // idle check one second later
    }
}

// Three endings after the report check has passed. A failed revalidation or a changed panel ends
// without a press; an error from the press itself is logged and the target is cleared, with no
// second try.
TEST(HelperApp, FailedRevalidationAndPressErrorsEndTheHandoff) {
    {
        HelperHarness h;
        h.capture();
        h.checks.revalidationPasses = false;
        h.ready();
        EXPECT_TRUE(h.logged("helper refused the close: contract not met"));
        EXPECT_TRUE(h.logged("helper cleared target: handoff finished"));
        EXPECT_EQ(h.checks.presses, 0);
    }
    {
        HelperHarness h;
        h.capture();
        // The counterpart of the two-readies test: here the panel check fails while the target is
        // still armed and the application in front.
        h.checks.samePanel = false;
        h.ready();
        EXPECT_TRUE(h.logged("helper refused the close at the final check: membership=false "
                             "stillArmedAndFrontmost=true app=shows the report"));
        EXPECT_EQ(h.checks.presses, 0);
    }
    {
        HelperHarness h;
        h.capture();
        h.checks.pressResult = helper::axError::cannotComplete;
        h.ready();
        EXPECT_EQ(h.checks.presses, 1);
        EXPECT_TRUE(
            h.logged("helper pressed the preview's Close once: cannotComplete (final check + press 0.0 ms)"));
        EXPECT_FALSE(h.app->armed());
    }
}
