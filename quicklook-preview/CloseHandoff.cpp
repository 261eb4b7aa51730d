/*
 * Carries a click on the preview's open link through to opening the application, with a nonce if
 * the helper confirmed a capture and without one otherwise. beginHandoff creates the pending
 * hand-off, starts its timeout and puts the token in the page; requestCapture then signals the
 * helper, or launches it and waits for its alive signal. handleCaptured and
 * handOffWithoutCloseAuthority end the hand-off, and both clear pending_ before they call open.
 * Callbacks compare the hand-off they were made for with pending_, so late ones for a superseded
 * click have no effect.
 */
#include "quicklook-preview/CloseHandoff.h"

#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::preview {
namespace {

using platform::LogLevel;

void logLine(LogLevel level, const std::string &message) {
    platform::log(handoffLogCategory, level, message);
}

// Rounds to whole milliseconds for the log: 0.25 seconds becomes "250".
std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds * 1000);
    return text;
}

std::string timeoutReason() {
    char text[64];
    std::snprintf(text, sizeof text, "no answer from the helper within %.1f s", helperAnswerTimeout);
    return text;
}

} // namespace

// State of one click's hand-off. pending_ is its lasting owner and callbacks hold it weakly, so
// once it is replaced or finished their lock fails or the comparison with pending_ does.
// captureSent keeps a repeated alive signal from requesting a second capture.
struct QuickLookCloseHandoff::Pending {
    std::uint64_t requestID = 0;
    std::uint32_t nonce = 0;
    std::string token;
    std::uint32_t nameHash = 0;
    HandoffOperations operations;
    bool captureSent = false;
    std::optional<platform::MainQueue::TimerID> timeout;
    double clickedAt = 0;
};

// alive_ holds the address of this object, and callbacks keep only weak copies of it. When the
// coordinator is destroyed those copies expire, so a callback still queued returns without
// touching it.
QuickLookCloseHandoff::QuickLookCloseHandoff(HandoffEnvironment environment)
    : env_(std::move(environment)), alive_(std::make_shared<QuickLookCloseHandoff *>(this)) {}

QuickLookCloseHandoff::~QuickLookCloseHandoff() {
    if (pending_)
        cancelTimeout(*pending_);
}

void QuickLookCloseHandoff::cancelTimeout(Pending &pending) {
    if (pending.timeout)
        env_.queue.cancel(*pending.timeout);
    pending.timeout.reset();
}

void QuickLookCloseHandoff::beginHandoff(const ReportRequest &request, HandoffOperations operations) {
    const std::optional<bool> enabled =
        env_.readAutoCloseEnabled ? env_.readAutoCloseEnabled() : std::nullopt;
    // An unreadable switch counts as off. The file opens at once, with no token, timer or signal.
    if (!enabled || !*enabled) {
        operations.open(std::nullopt);
        return;
    }
    // The older click ends here without its open being called. Its timer is stopped and the helper
    // is told to drop its nonce before the new hand-off takes its place.
    if (pending_) {
        cancelTimeout(*pending_);
        DarwinSignal::postSignal(DarwinSignal::Kind::cancel, pending_->nonce);
        logLine(LogLevel::info,
                "handoff superseded by a newer click (request " + std::to_string(pending_->requestID) + ")");
        pending_.reset();
    }
    const std::optional<std::uint32_t> nonce = env_.drawNonce ? env_.drawNonce() : std::nullopt;
    if (!nonce) {
        // Without a nonce there is nothing to hand over but the file.
        logLine(LogLevel::info, "handing off without close authority: no nonce could be drawn");
        operations.open(std::nullopt);
        return;
    }

    auto pending = std::make_shared<Pending>();
    pending->requestID = request.id;
    pending->nonce = *nonce;
    // The token ties the nonce to the standardized path of the report, while the hash covers just
    // the file name and travels with the nonce in the capture signal.
    pending->token =
        QuickLookClose::makeCloseToken(*nonce, QuickLookClose::standardizedPath(request.url.string()));
    pending->nameHash = QuickLookClose::nameHash(request.url.filename().string());
    pending->operations = std::move(operations);
    pending->clickedAt = env_.clock.now();
    pending_ = pending;

    std::weak_ptr<QuickLookCloseHandoff *> weak = alive_;
    std::weak_ptr<Pending> weakPending = pending;
    // The timer starts before the token is set, so the time the page needs, a helper launch and
    // the capture all share the one limit counted from here.
    pending->timeout = env_.queue.schedule(helperAnswerTimeout, [weak, weakPending] {
        auto self = weak.lock();
        auto timedOut = weakPending.lock();
        if (!self || !timedOut)
            return;
        // The timer has already fired, so its id is dropped first and cancelTimeout has nothing
        // left to cancel.
        timedOut->timeout.reset();
        (*self)->handOffWithoutCloseAuthority(timedOut, timeoutReason());
    });
    // Observers must be in place before the token goes out, since its completion can lead to a
    // capture whose answer would otherwise be missed. They are created once and serve later
    // hand-offs too.
    ensureObservers();
    pending->operations.setToken(pending->token, [weak, weakPending] {
        auto self = weak.lock();
        auto shown = weakPending.lock();
        if (self && shown)
            (*self)->requestCapture(shown);
    });
}

void QuickLookCloseHandoff::ensureObservers() {
    std::weak_ptr<QuickLookCloseHandoff *> weak = alive_;
    if (!aliveObserver_)
        aliveObserver_ =
            DarwinSignal::observeSignal(DarwinSignal::Kind::alive, env_.queue, [weak](std::uint64_t) {
                if (auto self = weak.lock())
                    (*self)->handleAliveSignal();
            });
    if (!capturedObserver_)
        capturedObserver_ = DarwinSignal::observeSignal(DarwinSignal::Kind::captured, env_.queue,
                                                        [weak](std::uint64_t state) {
                                                            if (auto self = weak.lock())
                                                                (*self)->handleCaptured(state);
                                                        });
}

// Runs when the token has been set in the page. A hand-off that was superseded in the meantime is
// ignored.
void QuickLookCloseHandoff::requestCapture(std::shared_ptr<Pending> pending) {
    if (pending != pending_)
        return;
    if (env_.helperIsRunning && env_.helperIsRunning()) {
        postCapture(pending);
        return;
    }
    if (!env_.launchHelper) {
        handOffWithoutCloseAuthority(pending, "helper could not be launched");
        return;
    }
    // The capture follows the helper's alive signal.
    std::weak_ptr<QuickLookCloseHandoff *> weak = alive_;
    std::weak_ptr<Pending> weakPending = pending;
    platform::MainQueue &queue = env_.queue;
    env_.launchHelper([weak, weakPending, &queue](std::optional<std::string> error) {
        if (!error)
            return;
        // The completion may run on any thread, so the failure moves to the main queue before
        // pending_ is read. A successful launch needs nothing here, because the alive signal
        // carries on from there.
        queue.post([weak, weakPending, error = *error] {
            auto self = weak.lock();
            auto launched = weakPending.lock();
            if (!self || !launched || launched != (*self)->pending_)
                return;
            logLine(LogLevel::error, "helper launch failed: " + error);
            (*self)->handOffWithoutCloseAuthority(launched, "helper could not be launched");
        });
    });
}

void QuickLookCloseHandoff::handleAliveSignal() {
    if (pending_ && !pending_->captureSent)
        postCapture(pending_);
}

void QuickLookCloseHandoff::postCapture(std::shared_ptr<Pending> pending) {
    if (pending != pending_ || pending->captureSent)
        return;
    // Set before posting, so that an alive signal arriving later finds the request already made.
    pending->captureSent = true;
    const bool posted = DarwinSignal::postSignal(DarwinSignal::Kind::capture,
                                                 DarwinSignal::pairState(pending->nonce, pending->nameHash));
    logLine(LogLevel::info, "capture requested nonce=" + std::to_string(pending->nonce) +
                                " posted=" + (posted ? "true" : "false") +
                                " sinceClickMs=" + milliseconds(env_.clock.now() - pending->clickedAt));
    if (!posted)
        handOffWithoutCloseAuthority(pending, "could not signal the helper");
}

// The common way out for a timeout, a refusal or a failed launch or signal. It does nothing unless
// the given hand-off is still the pending one, which keeps two failures of the same click from
// opening the file twice.
void QuickLookCloseHandoff::handOffWithoutCloseAuthority(std::shared_ptr<Pending> pending,
                                                         const std::string &reason) {
    if (!pending || pending != pending_)
        return;
    cancelTimeout(*pending);
    // The by-value parameter keeps the hand-off alive after this reset, so its nonce and
    // operations can still be used below.
    pending_.reset();
    DarwinSignal::postSignal(DarwinSignal::Kind::cancel, pending->nonce);
    pending->operations.setToken("", nullptr);
    logLine(LogLevel::info, "handing off without close authority: " + reason);
    pending->operations.open(std::nullopt);
}

void QuickLookCloseHandoff::handleCaptured(std::uint64_t state) {
    if (!pending_)
        return;
    // Zero is the helper's refusal and carries no nonce, so it applies to whichever hand-off is
    // pending.
    if (state == 0) {
        handOffWithoutCloseAuthority(pending_, "helper refused the capture");
        return;
    }
    // An answer to an earlier click carries another nonce; it is ignored and the current hand-off
    // keeps waiting.
    if (state != static_cast<std::uint64_t>(pending_->nonce))
        return;
    std::shared_ptr<Pending> pending = std::move(pending_);
    cancelTimeout(*pending);
    const double elapsed = env_.clock.now() - pending->clickedAt;
    // The page may have moved on while the helper was working. Authority is given only if the
    // controller still counts this request as current and no later request id has been issued; a
    // missing callback counts as not current.
    const bool current = pending->operations.isCurrentInController &&
                         pending->operations.isCurrentInController() && env_.lastIssuedRequestID &&
                         env_.lastIssuedRequestID() == pending->requestID;
    if (current) {
        logLine(LogLevel::info, "captured nonce=" + std::to_string(pending->nonce) + " clickToHandoffMs=" +
                                    milliseconds(elapsed) + "; handing off with close authority");
        // Copies the callback and the token instead of the hand-off, which is gone by the time
        // this runs. Passing the token names which one to withdraw.
        env_.queue.schedule(tokenWithdrawalDelay,
                            [withdraw = pending->operations.withdrawToken, token = pending->token] {
                                if (withdraw)
                                    withdraw(token);
                            });
        pending->operations.open(pending->nonce);
        return;
    }
    DarwinSignal::postSignal(DarwinSignal::Kind::cancel, pending->nonce);
    pending->operations.setToken("", nullptr);
    logLine(LogLevel::info,
            "captured, but the preview changed since the click; handing off without close authority");
    pending->operations.open(std::nullopt);
}

std::filesystem::path helperProgramBeside(const std::filesystem::path &programFolder) {
    return programFolder / "velloc-quicklook-helper";
}

// Looks through /proc for a process of this user whose exe link equals the given path. The
// comparison is exact and the link holds a resolved path, so the program must be given as an
// absolute path without symbolic links.
bool isProgramRunning(const std::filesystem::path &program) {
    std::error_code error;
    std::filesystem::directory_iterator processes("/proc", error);
    if (error)
        return false;
    const uid_t me = ::getuid();
    // Bounded: a system has far fewer processes than this.
    int visited = 0;
    for (const auto &entry : processes) {
        if (++visited > 1'000'000)
            break;
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes: "4711" is examined, "self" and "meminfo" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != me)
            continue;
        // A process can exit between the listing and this read; the error then just rules that
        // entry out.
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && exe == program)
            return true;
    }
    return false;
}

} // namespace velloc::preview
