/*
 * Carries the close authority of a request through a chain of steps, each started by the one
 * before. begin() stores it under the request's id, and reportShown() takes it out once, hands the
 * token to the page, posts the ready signal from the page's answer and withdraws the token by
 * timer two seconds later. Steps that may run late check again that the request is still current.
 * signalledReadyNonce_ links one report to the next: it tells begin() which posted signal to
 * cancel.
 */
#include "Velloc/app/WindowHandoff.h"
#include "Velloc/app/WebViewLog.h"
#include "Velloc/session/PageCall.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/DarwinSignal.h"

#include <cstdio>
#include <unistd.h>

namespace velloc::app {
namespace {

using platform::LogLevel;
using webview::logLine;

} // namespace

std::optional<page::Call> setCloseTokenCall(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return page::SetCloseToken{std::string(token)};
}

std::optional<page::Call> withdrawCloseTokenCall(std::string_view token) {
    if (!QuickLookClose::isCloseTokenForm(token))
        return std::nullopt;
    return page::WithdrawCloseToken{std::string(token)};
}

// The launch arguments and the tracker are held by reference and must outlive this object; the
// tracker is read afresh at each check.
WindowHandoff::WindowHandoff(platform::MainQueue &queue, platform::WebView &webView,
                             const LaunchArguments &arguments, const ReportRequestTracker &requests)
    : queue_(queue), webView_(webView), arguments_(arguments), requests_(requests),
      alive_(std::make_shared<WindowHandoff *>(this)) {}

WindowHandoff::~WindowHandoff() {
    // Ids stay in the list after their timers have run, so finished timers are cancelled here too.
    for (auto timer : timers_)
        queue_.cancel(timer);
}

bool WindowHandoff::isCurrent(std::uint64_t requestID) const {
    return requests_.current && requests_.current->id == requestID;
}

// Clearing first keeps at most one authority stored. One that was never signalled is dropped
// silently; one whose ready signal went out needs a cancel signal as well.
void WindowHandoff::begin(std::uint64_t requestID, const std::optional<Handoff> &handoff, bool viaQuickLook) {
    nonces_.clear();
    if (handoff)
        nonces_[requestID] = *handoff;
    if (signalledReadyNonce_) {
        // Copied before the reset, which destroys the stored value.
        const std::uint32_t nonce = *signalledReadyNonce_;
        signalledReadyNonce_.reset();
        DarwinSignal::postSignal(DarwinSignal::Kind::cancel, nonce);
        logLine(LogLevel::info, "quicklook-close authority withdrawn: a new report started after readiness");
    }
    quickLookRequests_.clear();
    if (viaQuickLook)
        quickLookRequests_.insert(requestID);
}

// Both steps use up what begin() stored, so a second call for the same request does nothing.
void WindowHandoff::reportShown(std::uint64_t requestID) {
    signalReady(requestID);
    noteWhileAutoCloseOff(requestID);
}

std::optional<Handoff> WindowHandoff::pending(std::uint64_t requestID) const {
    auto it = nonces_.find(requestID);
    if (it == nonces_.end())
        return std::nullopt;
    return it->second;
}

void WindowHandoff::signalReady(std::uint64_t requestID) {
    auto entry = nonces_.find(requestID);
    if (entry == nonces_.end())
        return;
    // Copied before the erase, which frees the entry. Erasing up front makes the authority
    // single-use, even while a delay is running.
    const Handoff handoff = entry->second;
    nonces_.erase(entry);
    const double delay = readyDelaySeconds(arguments_).value_or(0);
    // Written as a negation so that NaN, like zero or a negative delay, installs the token at
    // once.
    if (!(delay > 0)) {
        installCloseToken(requestID, handoff);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%f", delay);
    logLine(LogLevel::info, "quicklook-close ready delayed " + std::string(text) + " s for request " +
                                std::to_string(requestID) + " (acceptance hook)");
    std::weak_ptr<WindowHandoff *> weak = alive_;
    timers_.push_back(queue_.schedule(delay, [weak, requestID, handoff] {
        if (auto self = weak.lock())
            (*self)->installCloseToken(requestID, handoff);
    }));
}

void WindowHandoff::installCloseToken(std::uint64_t requestID, const Handoff &handoff) {
    // The delay may have let another report start.
    if (!isCurrent(requestID)) {
        logLine(LogLevel::info, "quicklook-close ready NOT posted: request " + std::to_string(requestID) +
                                    " no longer current");
        return;
    }
    // A token not of its own form never reaches the page, and no ready is
    // posted for it.
    auto call = setCloseTokenCall(handoff.token);
    if (!call) {
        logLine(LogLevel::error, "quicklook-close ready NOT posted: the close token is malformed");
        return;
    }
    std::weak_ptr<WindowHandoff *> weak = alive_;
    // The ready signal waits for the page's answer, so the page has handled the token call before
    // the signal goes out. It is posted whatever the answer was; only the mirroring depends on it.
    sendToPage(webView_, std::move(*call), [weak, requestID, handoff](const platform::ScriptResult &result) {
        auto self = weak.lock();
        if (!self)
            return;
        // Only a page that took the token shows it; one without the token
        // functions shows none, and the helper then finds none.
        if (result.value && result.value->is_boolean() && result.value->get<bool>())
            (*self)->webView_.mirrorCloseToken(handoff.token);
        (*self)->postReadySignal(requestID, handoff.nonce, handoff.token);
    });
}

void WindowHandoff::postReadySignal(std::uint64_t requestID, std::uint32_t nonce, const std::string &token) {
    if (!isCurrent(requestID))
        return;
    // The nonce fills the upper 32 bits and the process id the lower: nonce 5 and pid 300 give 5 *
    // 2^32 + 300 = 21474836780.
    const std::uint64_t state =
        (static_cast<std::uint64_t>(nonce) << 32) | static_cast<std::uint32_t>(::getpid());
    const bool posted = DarwinSignal::postSignal(DarwinSignal::Kind::ready, state);
    // Remembered only when the post succeeded, so begin() cancels no signal that never went out.
    if (posted)
        signalledReadyNonce_ = nonce;
    logLine(LogLevel::info, std::string("quicklook-close ready posted=") + (posted ? "true" : "false") +
                                " request=" + std::to_string(requestID));
    std::weak_ptr<WindowHandoff *> weak = alive_;
    // The token is withdrawn even if another report has started by then. The remembered nonce
    // stays, so a later begin() still posts its cancel.
    timers_.push_back(queue_.schedule(2.0, [weak, token] {
        if (auto self = weak.lock())
            (*self)->withdrawCloseToken(token);
    }));
}

void WindowHandoff::withdrawCloseToken(const std::string &token) {
    if (auto call = withdrawCloseTokenCall(token)) {
        sendToPage(webView_, std::move(*call));
        webView_.mirrorWithdrawCloseToken(token);
    }
}

void WindowHandoff::noteWhileAutoCloseOff(std::uint64_t requestID) {
    // The mark is removed before the switch is read, so a report shown while auto-close is on gets
    // no hint later.
    if (quickLookRequests_.erase(requestID) == 0)
        return;
    const bool enabled = autoCloseEnabled_ ? autoCloseEnabled_() : QuickLookClose::autoCloseEnabled();
    if (enabled)
        return;
    if (onWhileAutoCloseOff)
        onWhileAutoCloseOff();
}

} // namespace velloc::app
