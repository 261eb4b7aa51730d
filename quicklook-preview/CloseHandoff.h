#pragma once
// The preview's side of closing the preview once the application shows the
// handed-over file. When auto-close is on, a click on the page's open link
// first puts a close token in the page, has the helper capture the window that
// shows it, and only when the helper confirms does it open the application
// with the hand-off's nonce. Anything that goes wrong or takes longer than a
// second opens the application without the nonce, so the click always opens
// the file. One coordinator serves the whole preview process and holds at
// most one pending hand-off; a newer click supersedes an older one.
#include "Velloc/session/ReportRequest.h"
#include "platform/MainQueue.h"
#include "quicklook-close/DarwinSignal.h"
#include "quicklook-preview/PreviewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloc::preview {

inline constexpr const char *handoffLogCategory = "quicklook-close";
// The helper must confirm the capture within this many seconds of the click.
inline constexpr double helperAnswerTimeout = 1.0;
// How long a page keeps a token the application was given authority with.
inline constexpr double tokenWithdrawalDelay = 130.0;

struct HandoffEnvironment {
    platform::MainQueue &queue;
    // Seconds of uptime, for the time from click to hand-off.
    const platform::Clock &clock;
    // The shared auto-close switch; none when it cannot be read.
    std::function<std::optional<bool>()> readAutoCloseEnabled;
    std::function<std::optional<std::uint32_t>()> drawNonce;
    std::function<bool()> helperIsRunning;
    // Starts the helper without waiting for it; the completion (any thread)
    // gets an error's description when it could not be started.
    std::function<void(std::function<void(std::optional<std::string>)>)> launchHelper;
    // The last report request id this process has issued.
    std::function<std::uint64_t()> lastIssuedRequestID;
};

class QuickLookCloseHandoff {
  public:
    explicit QuickLookCloseHandoff(HandoffEnvironment environment);
    ~QuickLookCloseHandoff();
    QuickLookCloseHandoff(const QuickLookCloseHandoff &) = delete;
    QuickLookCloseHandoff &operator=(const QuickLookCloseHandoff &) = delete;

    // Main queue. Ends, sooner or later, in exactly one call of `open` for
    // the newest click; a superseded click's `open` is never called.
    void beginHandoff(const ReportRequest &request, HandoffOperations operations);

    bool hasPending() const { return pending_ != nullptr; }

  private:
    struct Pending;

    // By value: each may end the pending hand-off it is given.
    void requestCapture(std::shared_ptr<Pending> pending);
    void postCapture(std::shared_ptr<Pending> pending);
    void handleAliveSignal();
    void handleCaptured(std::uint64_t state);
    void handOffWithoutCloseAuthority(std::shared_ptr<Pending> pending, const std::string &reason);
    void ensureObservers();
    void cancelTimeout(Pending &pending);

    HandoffEnvironment env_;
    std::shared_ptr<QuickLookCloseHandoff *> alive_;
    std::shared_ptr<Pending> pending_;
    std::unique_ptr<DarwinSignal::Observer> aliveObserver_;
    std::unique_ptr<DarwinSignal::Observer> capturedObserver_;
};

// The helper program beside this program; whether a process of this user
// runs it.
std::filesystem::path helperProgramBeside(const std::filesystem::path &programFolder);
bool isProgramRunning(const std::filesystem::path &program);

} // namespace velloc::preview
