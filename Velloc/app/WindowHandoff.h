#pragma once
// The report window's side of a hand-off from the preview: the close
// authority a request came with is used once its report shows (the page
// takes the close token, the ready signal is posted, the token is withdrawn
// a moment later), and withdrawn when another report starts first. A report
// that came from the preview while auto-close is off gets the hint instead.
#include "Velloc/app/LaunchArguments.h"
#include "Velloc/app/OpenRequest.h"
#include "Velloc/session/PageCalls.h"
#include "Velloc/session/ReportRequest.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace velloc::app {

// The page calls that hand over and withdraw a close token; none when the
// token is not of its form (lower-case letters, digits and hyphens).
std::optional<page::Call> setCloseTokenCall(std::string_view token);
std::optional<page::Call> withdrawCloseTokenCall(std::string_view token);

class WindowHandoff {
  public:
    // `requests` says which report is current.
    WindowHandoff(platform::MainQueue &queue, platform::WebView &webView, const LaunchArguments &arguments,
                  const ReportRequestTracker &requests);
    ~WindowHandoff();
    WindowHandoff(const WindowHandoff &) = delete;
    WindowHandoff &operator=(const WindowHandoff &) = delete;

    // Request `requestID` began, with the close authority it came with, if
    // any, from the preview or not: what the previous one was given ends.
    void begin(std::uint64_t requestID, const std::optional<Handoff> &handoff, bool viaQuickLook);
    // The page shows the report of `requestID`.
    void reportShown(std::uint64_t requestID);

    // The shared auto-close switch; the shared defaults when empty.
    void setAutoCloseEnabled(std::function<bool()> enabled) { autoCloseEnabled_ = std::move(enabled); }

    // The close authority that came with a request and is not used yet.
    std::optional<Handoff> pending(std::uint64_t requestID) const;
    bool isQuickLookRequest(std::uint64_t requestID) const { return quickLookRequests_.count(requestID) > 0; }
    const std::optional<std::uint32_t> &signalledReadyNonce() const { return signalledReadyNonce_; }

    // A report came from the preview while auto-close is off: the hint.
    std::function<void()> onWhileAutoCloseOff;

  private:
    bool isCurrent(std::uint64_t requestID) const;
    void signalReady(std::uint64_t requestID);
    void installCloseToken(std::uint64_t requestID, const Handoff &handoff);
    void postReadySignal(std::uint64_t requestID, std::uint32_t nonce, const std::string &token);
    void withdrawCloseToken(const std::string &token);
    void noteWhileAutoCloseOff(std::uint64_t requestID);

    platform::MainQueue &queue_;
    platform::WebView &webView_;
    const LaunchArguments &arguments_;
    const ReportRequestTracker &requests_;
    std::function<bool()> autoCloseEnabled_;
    std::map<std::uint64_t, Handoff> nonces_;
    std::optional<std::uint32_t> signalledReadyNonce_;
    std::vector<platform::MainQueue::TimerID> timers_;
    std::set<std::uint64_t> quickLookRequests_;
    // Work that outlives a call holds this weakly and does nothing once the
    // hand-off is gone.
    std::shared_ptr<WindowHandoff *> alive_;
};

} // namespace velloc::app
