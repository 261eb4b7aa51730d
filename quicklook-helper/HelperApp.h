#pragma once
// The close helper: a background program that captures the preview panel
// that asked for a hand-off, waits for the application's ready signal, checks
// both windows and presses the panel's Close button at most once; it also
// answers one trust request per launch or reopen, and quits when idle.
//
// All state lives on the main queue. Accessibility work runs on one serial
// queue of its own, which may wait for the main queue but never the reverse.
#include "platform/MainQueue.h"
#include "quicklook-close/DarwinSignal.h"
#include "quicklook-close/TrustRequests.h"
#include "quicklook-helper/PreviewCapture.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace velloc::helper {

// What the helper asks of the system around it.
class HelperSystem {
  public:
    virtual ~HelperSystem() = default;
    // May this process use the accessibility interface?
    virtual bool isTrusted() = 0;
    // Asks the desktop to let the user grant it; the trust of this moment.
    virtual bool promptForTrust() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual bool isGenuineAppProcess(std::int32_t pid) = 0;
    virtual bool autoCloseEnabled() = 0;
    virtual std::vector<std::uint32_t> loadUsedNonces() = 0;
    virtual void saveUsedNonces(const std::vector<std::uint32_t> &nonces) = 0;
    virtual std::optional<QuickLookClose::PendingRequest> takePendingRequest() = 0;
    virtual void storeHelperTrust(bool trusted) = 0;
    virtual void writeHelperAnswer(const std::string &question, bool trusted) = 0;
};

// The accessibility checks the helper runs (over PreviewCapture in the
// program, scripted in tests).
class HandoffChecks {
  public:
    virtual ~HandoffChecks() = default;
    virtual CaptureOutcome capture(const std::string &tokenPrefix, const NameCheck &nameCheck) = 0;
    virtual ReportCheck verifyAppReportWindow(std::int32_t pid, const std::string &fileName,
                                              const std::string &token) = 0;
    virtual Revalidation revalidateCapturedPreview(const OriginatingPreview &preview) = 0;
    // The panel verifies afresh with the exact token and file name and holds
    // the same five elements.
    virtual bool samePanelStill(const OriginatingPreview &preview) = 0;
    // One press of the panel's Close button; the action's error code.
    virtual int pressClose(const OriginatingPreview &preview) = 0;
};

class AccessibilityChecks : public HandoffChecks {
  public:
    AccessibilityChecks(Accessibility &ax, const platform::Clock &uptime) : capture_(ax, uptime) {}
    CaptureOutcome capture(const std::string &tokenPrefix, const NameCheck &nameCheck) override;
    ReportCheck verifyAppReportWindow(std::int32_t pid, const std::string &fileName,
                                      const std::string &token) override;
    Revalidation revalidateCapturedPreview(const OriginatingPreview &preview) override;
    bool samePanelStill(const OriginatingPreview &preview) override;
    int pressClose(const OriginatingPreview &preview) override;

  private:
    PreviewCapture capture_;
};

// The serial queue on which accessibility work runs.
class AXQueue {
  public:
    virtual ~AXQueue() = default;
    virtual void async(std::function<void()> work) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> work) = 0;
    // Blocks this queue only.
    virtual void sleep(double seconds) = 0;
    // Runs `question` on the main queue and waits for its answer.
    virtual bool askMain(std::function<bool()> question) = 0;
};

// An accessibility queue on a thread of its own.
class ThreadAXQueue : public AXQueue {
  public:
    explicit ThreadAXQueue(platform::MainQueue &main);
    ~ThreadAXQueue() override;
    void async(std::function<void()> work) override;
    void asyncAfter(double seconds, std::function<void()> work) override;
    void sleep(double seconds) override;
    // Answered "no" without waiting once the queue is being destroyed, when
    // the main queue no longer runs.
    bool askMain(std::function<bool()> question) override;

  private:
    struct Question {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<bool> answer;
        bool stopped = false;
    };
    std::shared_ptr<Question> currentQuestion();

    platform::MainQueue &main_;
    std::mutex askMutex_;
    std::shared_ptr<Question> asking_;
    bool stopping_ = false;
    platform::SteadyClock clock_;
    platform::MainQueue queue_{clock_};
    std::thread thread_;
};

struct HelperTiming {
    double targetLifetime = 120.0;
    double readyWindow = 2.0;
    double verifyInterval = 0.1;
    double pressWindow = 1.0;
    double idleQuit = 15.0;
    double afterHandoff = 1.0;
};

class HelperApp : public std::enable_shared_from_this<HelperApp> {
  public:
    struct Armed {
        OriginatingPreview preview;
        std::uint32_t nonce = 0;
        double at = 0; // monotonic seconds
    };
    struct InFlight {
        std::uint32_t nonce = 0;
        std::uint64_t serial = 0;
        bool cancelled = false;
    };

    // `clock` is the monotonic clock of the main queue; `terminate` ends the
    // program.
    HelperApp(platform::MainQueue &main, const platform::Clock &clock, DarwinSignal::SignalTransport &signals,
              HelperSystem &system, HandoffChecks &checks, AXQueue &axQueue, std::function<void()> terminate);

    void startHelperService();
    // A second launch while this one runs.
    void handleReopen();
    void willTerminate();
    std::optional<QuickLookClose::HelperRequest> handlePendingRequests();

    void handleCaptureSignal(std::uint64_t state);
    void handleCancelSignal(std::uint64_t state);
    void handleReadySignal(std::uint64_t state);

    void scheduleQuit(double seconds);
    void quitIfIdle();

    const std::optional<Armed> &armed() const { return armed_; }
    const std::optional<InFlight> &inFlight() const { return inFlight_; }
    std::size_t observerCount() const { return observers_.size(); }

  private:
    void startCapture(const std::string &prefix, std::uint32_t nameHashValue, std::uint32_t nonce,
                      std::uint64_t serial);
    void finishCapture(std::uint32_t nonce, std::uint64_t serial, const CaptureOutcome &outcome);
    void armDeadline();
    void clearTarget(const std::string &reason);
    void revalidateOnAXQueue(std::int32_t pid, const OriginatingPreview &preview, std::uint32_t nonce,
                             double deadline);
    bool isStillArmed(std::uint32_t nonce) const;
    void reportNotVisible(std::uint32_t nonce, const std::string &reason);
    void decideClose(std::uint32_t nonce, std::int32_t pid, const Revalidation &revalidation,
                     const OriginatingPreview &preview);
    void pressCloseOnAXQueue(const OriginatingPreview &preview, std::uint32_t nonce, std::int32_t pid);
    bool stillArmedAndFrontmost(std::uint32_t nonce, std::int32_t pid);
    bool appIsFrontmost(std::int32_t pid);
    void cancelTimer(std::optional<platform::MainQueue::TimerID> &timer);

    platform::MainQueue &main_;
    const platform::Clock &clock_;
    DarwinSignal::SignalTransport &signals_;
    HelperSystem &system_;
    HandoffChecks &checks_;
    AXQueue &axQueue_;
    std::function<void()> terminate_;
    HelperTiming timing_;

    std::vector<std::unique_ptr<DarwinSignal::Observer>> observers_;
    std::optional<Armed> armed_;
    std::optional<InFlight> inFlight_;
    std::uint64_t captureSerial_ = 0;
    std::optional<platform::MainQueue::TimerID> deadline_;
    std::optional<platform::MainQueue::TimerID> quitWork_;
    bool terminated_ = false;
};

void helperLog(const std::string &message);

} // namespace velloc::helper
