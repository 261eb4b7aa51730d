// The report window's side of the preview's hand-off, over the in-memory
// signal transport and a virtual clock: the token goes into the page once the
// report is visible, ready follows with the nonce and this process's id, the
// token is withdrawn 2 s later, and a newer report withdraws the authority.
#include "Velloc/app/WebViewController.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "WindowFixture.h"
#include "platform/Logger.h"
#include "quicklook-close/DarwinSignal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using DarwinSignal::Kind;
using Posted = DarwinSignal::MemorySignalTransport::Posted;

// Drives a real controller with signals kept in memory and time moved by hand through
// queue.advance. The transport is installed for the whole process, so the constructor and
// destructor must pair up or one test's signals would leak into the next.
struct HandoffWindow : fixtures::WindowParts<app::HeadlessReportWebView> {
    explicit HandoffWindow(std::vector<std::string> launch = {}, bool autoClose = true)
        : WindowParts("<html></html>", "1.0", "settings.json") {
        // LaunchArguments::take gets a full command line, so the program's name goes in front of
        // the test's own arguments.
        launch.insert(launch.begin(), "velloc");
        arguments = LaunchArguments::take(launch);
        DarwinSignal::installTransport(signals);
        controller = std::make_unique<WebViewController>(ControllerEnvironment{
            queue, background, view, window, workspace, resources, arguments, settings,
            [](const fs::path &, std::uint64_t id) {
                ReportRunResult result{ReportModel{}, ""};
                result.model.reportKind = ReportKind::standard;
                result.json = nlohmann::json{{"report_identity", {{"request_id", id}}}}.dump();
                return result;
            },
            nullptr, std::nullopt, nullptr});
        WindowServices services;
        // Captured by value, since the controller calls this long after the constructor's
        // parameter is gone.
        services.autoCloseEnabled = [autoClose] { return autoClose; };
        controller->setServices(services);
        controller->handoff().onWhileAutoCloseOff = [this] { ++hints; };
        controller->viewDidAppear();
        queue.runPending();
    }
    ~HandoffWindow() {
        // The controller goes first, while the transport it was built with is still installed.
        controller.reset();
        DarwinSignal::installTransport(nullptr);
    }
    // Opens and lets the build finish; the page answers at once.
    void open(const std::string &name, std::optional<std::uint32_t> nonce, bool viaQuickLook = true) {
        std::optional<Handoff> handoff;
        // The token is made from the nonce and the full path of the file. Without a nonce the
        // request carries no hand-off at all, even when it came from the preview.
        if (nonce)
            handoff = Handoff{*nonce, QuickLookClose::makeCloseToken(*nonce, (root.path / name).string())};
        // This only starts the request. The build stays in background until finishBuild runs it,
        // which lets a test open a newer report before the older one is built.
        controller->openReport(OpenRequest{root.path / name, handoff, viaQuickLook});
    }
    void finishBuild() {
        // Runs the newest waiting build: with two pending, that is index 1. At least one must be
        // pending, or the index would fall below zero.
        background.runAt(background.pendingCount() - 1);
        queue.runPending();
    }
    std::vector<std::string> tokenStatements() const {
        std::vector<std::string> out;
        // Matches both setting and withdrawing the token, and keeps only the part before the first
        // " &&", so that tests compare function names and not the token. A statement without " &&"
        // is kept whole.
        for (const auto &s : view.statements())
            if (s.find("CloseToken") != std::string::npos)
                out.push_back(s.substr(0, s.find(" &&")));
        return out;
    }

    std::shared_ptr<DarwinSignal::MemorySignalTransport> signals =
        std::make_shared<DarwinSignal::MemorySignalTransport>();
    std::unique_ptr<WebViewController> controller;
    int hints = 0;
};

// The nonce fills the upper 32 bits and the process id the lower. Nonce 0x1A with process id 4242
// (0x1092) gives 0x0000001A00001092.
std::uint64_t readyState(std::uint32_t nonce) {
    return (static_cast<std::uint64_t>(nonce) << 32) | static_cast<std::uint32_t>(::getpid());
}

TEST(HandoffTest, TokenThenReadyThenWithdrawalTwoSecondsLater) {
    HandoffWindow w;
    platform::LogCapture log;
    w.open("a.aaf", 0x1A);
    w.finishBuild();
    EXPECT_EQ(w.tokenStatements(), std::vector<std::string>{"window.vellocSetCloseToken"});
    EXPECT_EQ(w.signals->posted(), (std::vector<Posted>{{Kind::ready, readyState(0x1A)}}));
    EXPECT_EQ(w.controller->handoff().signalledReadyNonce(), 0x1Au);
    EXPECT_TRUE(log.contains("webview", platform::LogLevel::info,
                             "quicklook-close ready posted=true request=" +
                                 std::to_string(w.controller->requests().current->id)));
    // 1.9 s and then 0.2 s more put the checks on either side of the 2 s mark, at 1.9 and 2.1 s,
    // so a withdrawal that came clearly too early or too late would fail.
    w.queue.advance(w.clock, 1.9);
    EXPECT_EQ(w.tokenStatements().size(), 1u);
    w.queue.advance(w.clock, 0.2);
    EXPECT_EQ(w.tokenStatements(),
              (std::vector<std::string>{"window.vellocSetCloseToken", "window.vellocWithdrawCloseToken"}));
    EXPECT_EQ(w.hints, 0);

    // A second aafReady for the same request finds no hand-off.
    w.view.postMessage("aafReady", {{"requestId", w.controller->requests().current->id}});
    w.queue.runPending();
    EXPECT_EQ(w.signals->posted().size(), 1u);

    // A newer report withdraws the authority once.
    w.open("b.aaf", std::nullopt, false);
    // The first newer report has already cleared the nonce, so this second one must not add
    // another cancel. A cancel carries the bare nonce, without the process id.
    w.open("c.aaf", std::nullopt, false);
    EXPECT_EQ(w.signals->posted(),
              (std::vector<Posted>{{Kind::ready, readyState(0x1A)}, {Kind::cancel, 0x1A}}));
    EXPECT_FALSE(w.controller->handoff().signalledReadyNonce().has_value());
}

TEST(HandoffTest, DelayedReadyForARequestNoLongerCurrentPostsNothing) {
    HandoffWindow w({"-VellocQuickLookCloseReadyDelaySeconds", "3"});
    platform::LogCapture log;
    w.open("a.aaf", 7);
    w.finishBuild();
    // Taken before b.aaf is opened, because current then refers to the newer request while the log
    // names the old one.
    const auto first = w.controller->requests().current->id;
    w.queue.advance(w.clock, 1);
    EXPECT_TRUE(w.signals->posted().empty());
    w.open("b.aaf", std::nullopt, false);
    // The clock now stands at 6 s, well past the 3 s delay, so the delayed step has run and found
    // its request replaced.
    w.queue.advance(w.clock, 5);
    EXPECT_TRUE(w.signals->posted().empty()) << "neither ready nor cancel";
    // The token waits for the same delay as the signal, so a replaced request never puts one into
    // the page and has none to withdraw.
    EXPECT_TRUE(w.tokenStatements().empty());
    EXPECT_TRUE(log.contains("webview", platform::LogLevel::info,
                             "quicklook-close ready NOT posted: request " + std::to_string(first) +
                                 " no longer current"));
}

TEST(HandoffTest, AFailedPostStillWithdrawsTheToken) {
    HandoffWindow w;
    w.signals->setPostsFail(true);
    platform::LogCapture log;
    w.open("a.aaf", 9);
    w.finishBuild();
    EXPECT_FALSE(w.controller->handoff().signalledReadyNonce().has_value());
    EXPECT_TRUE(log.contains("webview", platform::LogLevel::info,
                             "quicklook-close ready posted=false request=" +
                                 std::to_string(w.controller->requests().current->id)));
    // Exactly 2.0 s is enough for the withdrawal to fall due. The two statements are the set and
    // the withdrawal.
    w.queue.advance(w.clock, 2.0);
    EXPECT_EQ(w.tokenStatements().size(), 2u);
    // Nothing was signalled, so a newer report posts no cancel.
    w.signals->setPostsFail(false);
    // Posting works again by now, so a cancel would show up in the list if one were sent.
    w.open("b.aaf", std::nullopt, false);
    EXPECT_TRUE(w.signals->posted().empty());
}

TEST(HandoffTest, TheHintOnlyForAPreviewFileWhileAutoCloseIsOff) {
    struct Case {
        const char *name;
        bool autoClose;
        bool viaQuickLook;
        std::optional<std::uint32_t> nonce;
        int hints;
        std::size_t posts;
    };
    // The hint needs both a file that came from the preview and auto-close switched off, which
    // only the second row has. Only the first row carries a nonce, so it alone posts a ready
    // signal.
    const Case cases[] = {
        {"hand-off, auto-close on", true, true, 5, 0, 1},
        {"from the preview without hand-off, off", false, true, {}, 1, 0},
        {"from the preview without hand-off, on", true, true, {}, 0, 0},
        {"opened directly, off", false, false, {}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HandoffWindow w({}, c.autoClose);
        w.open("a.aaf", c.nonce, c.viaQuickLook);
        w.finishBuild();
        EXPECT_EQ(w.hints, c.hints);
        EXPECT_EQ(w.signals->posted().size(), c.posts);
    }
}

} // namespace
} // namespace velloc::app
