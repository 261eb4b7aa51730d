/*
 * Completes the hand-off from the Quick Look preview. A request's stored nonce and token are taken
 * once, the token is installed in the page, a ready signal is posted after the page replies, and
 * the token is withdrawn two seconds later. Whether the request is still current is tested before
 * the install and again before the post, so a report replaced in between gets no signal.
 * Separately, a Quick Look open is reported to an observer when auto-close is off.
 */
#include "Velloc/app/PageCall.h"
#include "Velloc/app/WebViewController.h"
#include "Velloc/app/WebViewLog.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-close/DarwinSignal.h"

#include <cstdio>
#include <unistd.h>

namespace velloc::app {
namespace {

using platform::LogLevel;
using webview::logLine;

} // namespace

// Returns a copy and leaves the entry in place; signalQuickLookReady is what uses it up.
std::optional<Handoff> WebViewController::pendingHandoff(std::uint64_t requestID) const {
    auto it = handoffNonces_.find(requestID);
    if (it == handoffNonces_.end())
        return std::nullopt;
    return it->second;
}

void WebViewController::signalQuickLookReady(std::uint64_t requestID) {
    auto entry = handoffNonces_.find(requestID);
    if (entry == handoffNonces_.end())
        return;
    // Copied before the erase, which destroys the entry. With the entry gone, a second call for
    // the same request returns above, so one stored hand-off is signalled at most once.
    const Handoff handoff = entry->second;
    handoffNonces_.erase(entry);
    const double delay = readyDelaySeconds(env_.arguments).value_or(0);
    // The negated test also sends a NaN delay down the immediate path, along with zero and
    // negative ones.
    if (!(delay > 0)) {
        installCloseToken(requestID, handoff);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%f", delay);
    logLine(LogLevel::info, "quicklook-close ready delayed " + std::string(text) + " s for request " +
                                std::to_string(requestID) + " (acceptance hook)");
    std::weak_ptr<WebViewController *> weak = alive_;
    handoffTimers_.push_back(env_.queue.schedule(delay, [weak, requestID, handoff] {
        if (auto self = weak.lock())
            (*self)->installCloseToken(requestID, handoff);
    }));
}

// Tests the request again because a delayed call may come after another report was opened.
void WebViewController::installCloseToken(std::uint64_t requestID, const Handoff &handoff) {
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
    std::weak_ptr<WebViewController *> weak = alive_;
    sendToPage(env_.webView, std::move(*call),
               [weak, requestID, handoff](const platform::ScriptResult &result) {
                   auto self = weak.lock();
                   if (!self)
                       return;
                   // Only a page that took the token shows it; one without the token
                   // functions shows none, and the helper then finds none.
                   if (result.value && result.value->is_boolean() && result.value->get<bool>())
                       (*self)->env_.webView.mirrorCloseToken(handoff.token);
                   (*self)->postReadySignal(requestID, handoff.nonce, handoff.token);
               });
}

void WebViewController::postReadySignal(std::uint64_t requestID, std::uint32_t nonce,
                                        const std::string &token) {
    if (!isCurrent(requestID))
        return;
    // The nonce fills the high 32 bits and the process ID the low 32: nonce 2 and process 500 give
    // 2 * 4294967296 + 500 = 8589935092. The ID is narrowed to unsigned 32 bits first, so no sign
    // bits can spill into the nonce.
    const std::uint64_t state =
        (static_cast<std::uint64_t>(nonce) << 32) | static_cast<std::uint32_t>(::getpid());
    const bool posted = DarwinSignal::postSignal(DarwinSignal::Kind::ready, state);
    if (posted)
        signalledReadyNonce_ = nonce;
    logLine(LogLevel::info, std::string("quicklook-close ready posted=") + (posted ? "true" : "false") +
                                " request=" + std::to_string(requestID));
    std::weak_ptr<WebViewController *> weak = alive_;
    // Scheduled whether or not the post succeeded, so the token does not stay in the page after a
    // failed one.
    handoffTimers_.push_back(env_.queue.schedule(2.0, [weak, token] {
        if (auto self = weak.lock())
            (*self)->withdrawCloseToken(token);
    }));
}

// Takes the token back from both places that may hold it, the page and the web view's mirror.
void WebViewController::withdrawCloseToken(const std::string &token) {
    if (auto call = withdrawCloseTokenCall(token)) {
        sendToPage(env_.webView, std::move(*call));
        env_.webView.mirrorWithdrawCloseToken(token);
    }
}

// Erasing doubles as the test: 0 means the request was not recorded or was already handled. The
// entry is used up even when auto-close is on, so the observer hears of a request at most once.
void WebViewController::noteQuickLookHandoffWhileOff(std::uint64_t requestID) {
    if (quickLookRequests_.erase(requestID) == 0)
        return;
    const bool enabled =
        services_.autoCloseEnabled ? services_.autoCloseEnabled() : QuickLookClose::autoCloseEnabled();
    if (enabled)
        return;
    if (onQuickLookHandoffWhileOff)
        onQuickLookHandoffWhileOff();
}

} // namespace velloc::app
