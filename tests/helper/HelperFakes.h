#pragma once
// Stand-ins for the helper's surroundings: a system with settable answers,
// checks that follow a script, and an accessibility queue that runs on the
// main queue under a virtual clock.
#include "quicklook-helper/HelperApp.h"

#include <map>

namespace velloc::test {

class FakeHelperSystem : public helper::HelperSystem {
  public:
    bool trusted = true;
    bool switchOn = true;
    std::optional<helper::RunningApplication> frontmost;
    std::vector<std::int32_t> genuine;
    std::vector<std::uint32_t> used;
    std::optional<QuickLookClose::PendingRequest> pending;
    std::vector<bool> storedTrust;
    std::vector<std::pair<std::string, bool>> answers;

    bool isTrusted() override { return trusted; }
    bool promptForTrust() override { return trusted; }
    std::optional<helper::RunningApplication> frontmostApplication() override { return frontmost; }
    bool isGenuineAppProcess(std::int32_t pid) override {
        return std::find(genuine.begin(), genuine.end(), pid) != genuine.end();
    }
    bool autoCloseEnabled() override { return switchOn; }
    std::vector<std::uint32_t> loadUsedNonces() override { return used; }
    void saveUsedNonces(const std::vector<std::uint32_t> &nonces) override { used = nonces; }
    std::optional<QuickLookClose::PendingRequest> takePendingRequest() override {
        auto request = pending;
        pending.reset();
        return request;
    }
    void storeHelperTrust(bool value) override { storedTrust.push_back(value); }
    void writeHelperAnswer(const std::string &question, bool value) override {
        answers.emplace_back(question, value);
    }
};

class ScriptedChecks : public helper::HandoffChecks {
  public:
    explicit ScriptedChecks(const platform::Clock &clock) : clock_(clock) {}

    // The capture's result; the name check is tried on `shownName`.
    std::string refuseCapture;
    std::string shownName = "Reel 1.aaf";
    // The application window shows the report from this time on.
    double reportShowsAt = 0;
    std::string notShowingReason = "no focused window";
    bool revalidationPasses = true;
    bool samePanel = true;
    int pressResult = helper::axError::success;
    int captures = 0;
    int presses = 0;
    int reportChecks = 0;

    helper::CaptureOutcome capture(const std::string &prefix, const helper::NameCheck &nameCheck) override {
        ++captures;
        helper::CaptureOutcome outcome;
        if (!refuseCapture.empty()) {
            outcome.reason = refuseCapture;
            return outcome;
        }
        if (!nameCheck(shownName)) {
            outcome.reason = "first verification: native file name differs from the request";
            return outcome;
        }
        outcome.captured = true;
        outcome.preview.fileName = shownName;
        outcome.preview.token = prefix + std::string(32, 'a');
        outcome.preview.finderPID = 77;
        outcome.stats.trusted = true;
        outcome.stats.nodes = 12;
        return outcome;
    }
    helper::ReportCheck verifyAppReportWindow(std::int32_t, const std::string &,
                                              const std::string &) override {
        ++reportChecks;
        if (clock_.now() >= reportShowsAt)
            return {true, {}};
        return {false, notShowingReason};
    }
    helper::Revalidation revalidateCapturedPreview(const helper::OriginatingPreview &) override {
        helper::Revalidation r;
        r.windowViaClose = r.closeOfWindow = r.nativeName = r.webArea = r.heading = true;
        r.essential = r.textSame = r.ownerSame = r.traversalComplete = r.membership = r.tokenPresent = true;
        r.textSame = revalidationPasses;
        return r;
    }
    bool samePanelStill(const helper::OriginatingPreview &) override { return samePanel; }
    int pressClose(const helper::OriginatingPreview &) override {
        ++presses;
        return pressResult;
    }

  private:
    const platform::Clock &clock_;
};

// The accessibility queue folded into the main queue: work is posted there,
// sleeping moves the virtual clock, and a question to the main queue is
// answered after the work already queued there, as on the real queue.
class InlineAXQueue : public helper::AXQueue {
  public:
    InlineAXQueue(platform::MainQueue &main, platform::VirtualClock &clock) : main_(main), clock_(clock) {}
    void async(std::function<void()> work) override { main_.post(std::move(work)); }
    void asyncAfter(double seconds, std::function<void()> work) override {
        main_.schedule(seconds, std::move(work));
    }
    void sleep(double seconds) override { clock_.set(clock_.now() + seconds); }
    bool askMain(std::function<bool()> question) override {
        main_.runPending();
        return question();
    }

  private:
    platform::MainQueue &main_;
    platform::VirtualClock &clock_;
};

} // namespace velloc::test
