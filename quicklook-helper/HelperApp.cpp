/*
 * Runs the helper's side of closing a preview: a capture signal finds one preview and arms it, and
 * a later ready signal leads to a press of that preview's Close once several checks have passed.
 * The armed target, the capture in flight and the timers belong to the main queue, while the
 * slower preview checks run on a separate accessibility queue. Work crosses between the two as
 * posted closures that carry copies of their data, and the nonce ties those results back to the
 * current target. A single quit timer ends the helper once nothing is armed or being captured.
 */
#include "quicklook-helper/HelperApp.h"

#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace velloc::helper {
namespace {

using DarwinSignal::Kind;

const char *boolText(bool value) {
    return value ? "true" : "false";
}

std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

void helperLog(const std::string &message) {
    platform::log("quicklook-close", platform::LogLevel::info, message);
}

CaptureOutcome AccessibilityChecks::capture(const std::string &tokenPrefix, const NameCheck &nameCheck) {
    return capture_.captureOriginatingPreview(tokenPrefix, nameCheck);
}

ReportCheck AccessibilityChecks::verifyAppReportWindow(std::int32_t pid, const std::string &fileName,
                                                       const std::string &token) {
    return capture_.verifyAppReportWindow(pid, fileName, token);
}

Revalidation AccessibilityChecks::revalidateCapturedPreview(const OriginatingPreview &preview) {
    return capture_.revalidateCapturedPreview(preview);
}

// Looks the panel up afresh from the stored window, process, token and file name, then compares
// the objects found with the captured ones. Both parts must hold: a panel that verifies but
// consists of other objects is not the one that was captured.
bool AccessibilityChecks::samePanelStill(const OriginatingPreview &preview) {
    Verification fresh =
        capture_.revalidatePreview(preview.window, preview.finderPID, preview.token, preview.fileName);
    return fresh.verified && capture_.sameObjects(preview, fresh.preview);
}

int AccessibilityChecks::pressClose(const OriginatingPreview &preview) {
    return capture_.pressClose(preview);
}

// The thread starts in the constructor body, after the members are initialised, because it uses
// queue_ at once.
ThreadAXQueue::ThreadAXQueue(platform::MainQueue &main) : main_(main) {
    thread_ = std::thread([this] { queue_.run(); });
}

// Must run on a thread other than the queue's own, since it joins that thread. Work already
// running there is waited for.
ThreadAXQueue::~ThreadAXQueue() {
    // The main queue has stopped by now: a question waiting for it would
    // never be answered, and the join below would wait for ever. It is
    // answered "no" instead, which never leads to a press.
    {
        // Setting stopping_ under the same mutex that askMain takes to register its question
        // leaves no gap: a question is either registered already and stopped here, or it sees
        // stopping_ and returns false.
        std::lock_guard<std::mutex> lock(askMutex_);
        stopping_ = true;
        if (asking_) {
            std::lock_guard<std::mutex> asked(asking_->mutex);
            asking_->stopped = true;
        }
    }
    // The question is fetched again because it may have been answered and cleared since the block
    // above; then there is nobody left to wake.
    if (auto asked = currentQuestion())
        asked->changed.notify_all();
    queue_.quit();
    thread_.join();
}

std::shared_ptr<ThreadAXQueue::Question> ThreadAXQueue::currentQuestion() {
    std::lock_guard<std::mutex> lock(askMutex_);
    return asking_;
}

void ThreadAXQueue::async(std::function<void()> work) {
    queue_.post(std::move(work));
}

void ThreadAXQueue::asyncAfter(double seconds, std::function<void()> work) {
    queue_.schedule(seconds, std::move(work));
}

// Blocks the calling thread, and with it any other work on the queue when called from there. The
// argument is converted to microseconds, so 0.05 becomes 50000.
void ThreadAXQueue::sleep(double seconds) {
    ::usleep(static_cast<useconds_t>(seconds * 1e6));
}

// Blocks the caller until the main queue has run the question, so it must not be called on the
// main queue: the wait would hold up the very work it waits for. There is one slot for the pending
// question, which fits callers that ask one after another from the accessibility thread. Being
// stopped counts as the answer false.
bool ThreadAXQueue::askMain(std::function<bool()> question) {
    // Shared ownership lets the main queue still write its answer after a stopped caller has
    // returned.
    auto asked = std::make_shared<Question>();
    {
        std::lock_guard<std::mutex> lock(askMutex_);
        if (stopping_)
            return false;
        asking_ = asked;
    }
    // The question runs before the mutex is taken, so a slow one does not hold the lock that the
    // destructor needs.
    main_.post([asked, question = std::move(question)] {
        const bool answer = question();
        {
            std::lock_guard<std::mutex> lock(asked->mutex);
            asked->answer = answer;
        }
        asked->changed.notify_all();
    });
    bool answer = false;
    {
        std::unique_lock<std::mutex> lock(asked->mutex);
        // The predicate covers an answer that arrives before the wait begins, as well as spurious
        // wake-ups.
        asked->changed.wait(lock, [&] { return asked->answer.has_value() || asked->stopped; });
        answer = asked->answer.value_or(false);
    }
    std::lock_guard<std::mutex> lock(askMutex_);
    // Clears the slot only when it still holds this question, so that a later one would not be
    // lost.
    if (asking_ == asked)
        asking_.reset();
    return answer;
}

HelperApp::HelperApp(platform::MainQueue &main, const platform::Clock &clock,
                     DarwinSignal::SignalTransport &signals, HelperSystem &system, HandoffChecks &checks,
                     AXQueue &axQueue, std::function<void()> terminate)
    : main_(main), clock_(clock), signals_(signals), system_(system), checks_(checks), axQueue_(axQueue),
      terminate_(std::move(terminate)) {}

// The object must already be owned by a shared_ptr: the callbacks hold weak pointers made by
// weak_from_this, and without an owner they would all do nothing.
void HelperApp::startHelperService() {
    const bool trusted = system_.isTrusted();
    helperLog("helper launched pid=" + std::to_string(::getpid()) + " trusted=" + boolText(trusted));
    system_.storeHelperTrust(trusted);
    const auto answered = handlePendingRequests();

    // The observers are stored in this object, so a strong pointer in their callbacks would form a
    // cycle and keep it alive.
    std::weak_ptr<HelperApp> weak = weak_from_this();
    const std::pair<Kind, void (HelperApp::*)(std::uint64_t)> handlers[] = {
        {Kind::capture, &HelperApp::handleCaptureSignal},
        {Kind::cancel, &HelperApp::handleCancelSignal},
        {Kind::ready, &HelperApp::handleReadySignal},
    };
    for (const auto &[kind, handler] : handlers) {
        auto observer = signals_.observe(kind, main_, [weak, handler = handler](std::uint64_t state) {
            if (auto self = weak.lock())
                ((*self).*handler)(state);
        });
        if (observer)
            observers_.push_back(std::move(observer));
    }
    // Announced after the observers are registered, so that a signal sent in reply finds them in
    // place.
    const bool alivePosted = signals_.post(Kind::alive, 0);
    helperLog("helper service ready observers=" + std::to_string(observers_.size()) +
              " alivePosted=" + boolText(alivePosted));
    // A helper started just to answer a status request leaves at once. After a prompt, or with no
    // request at all, it stays for the idle time so that signals can arrive.
    scheduleQuit(answered == QuickLookClose::HelperRequest::status ? 0 : timing_.idleQuit);
}

void HelperApp::handleReopen() {
    if (handlePendingRequests() == QuickLookClose::HelperRequest::status)
        scheduleQuit(0);
}

void HelperApp::willTerminate() {
    helperLog(std::string("helper terminating armed=") + boolText(armed_.has_value()));
}

// Answers at most one request and returns its kind, from which the callers decide how soon to
// quit. The trust is stored for general use, and also written as an answer that repeats the
// question, so the asker can match it to what it asked.
std::optional<QuickLookClose::HelperRequest> HelperApp::handlePendingRequests() {
    auto request = system_.takePendingRequest();
    if (!request)
        return std::nullopt;
    bool trusted;
    if (request->kind == QuickLookClose::HelperRequest::prompt) {
        trusted = system_.promptForTrust();
        helperLog(std::string("helper prompt requested; trusted now=") + boolText(trusted));
    } else {
        trusted = system_.isTrusted();
        helperLog(std::string("helper status requested; trusted=") + boolText(trusted));
    }
    system_.storeHelperTrust(trusted);
    system_.writeHelperAnswer(request->question, trusted);
    return request->kind;
}

void HelperApp::cancelTimer(std::optional<platform::MainQueue::TimerID> &timer) {
    if (timer)
        main_.cancel(*timer);
    timer.reset();
}

// Replaces any quit already planned, so the latest call sets the delay. Callers rely on this:
// clearTarget plans the idle delay, and a following call with the delay after a handoff overrides
// it. Zero still goes through the queue, and quitIfIdle still refuses while work is pending.
void HelperApp::scheduleQuit(double seconds) {
    cancelTimer(quitWork_);
    std::weak_ptr<HelperApp> weak = weak_from_this();
    quitWork_ = main_.schedule(seconds, [weak] {
        if (auto self = weak.lock()) {
            self->quitWork_.reset();
            self->quitIfIdle();
        }
    });
}

void HelperApp::quitIfIdle() {
    if (terminated_)
        return;
    // A cancelled capture does not count as work, although its entry stays in inFlight_ until
    // another capture replaces it.
    const bool idle = !armed_ && (!inFlight_ || inFlight_->cancelled);
    if (!idle) {
        scheduleQuit(timing_.idleQuit);
        return;
    }
    helperLog("helper idle; quitting");
    // Set before terminate_ is called, so a quit timer that fires later does not terminate a
    // second time.
    terminated_ = true;
    cancelTimer(deadline_);
    willTerminate();
    if (terminate_)
        terminate_();
}

// The high word of the state is the nonce and the low word the hash of the file name. Zero is no
// valid nonce, because a captured signal with state 0 reports a refusal.
void HelperApp::handleCaptureSignal(std::uint64_t state) {
    const std::uint32_t nonce = DarwinSignal::highWord(state);
    if (nonce == 0)
        return;
    // Nonces are recorded as used on a successful capture, so repeating one that was already armed
    // is ignored, while one whose capture was refused may be tried again.
    const auto used = system_.loadUsedNonces();
    if (std::find(used.begin(), used.end(), nonce) != used.end())
        return;
    // The cancelled entry is kept for this test: a repeated capture signal must not revive a nonce
    // that was withdrawn.
    if (inFlight_ && inFlight_->nonce == nonce && inFlight_->cancelled)
        return;
    // The serial tells apart two captures of the same nonce. If nonce 7 is requested twice while
    // the first capture runs, the entry moves from serial 1 to serial 2, and the result of serial
    // 1 is dropped.
    const std::uint64_t serial = ++captureSerial_;
    inFlight_ = InFlight{nonce, serial, false};
    if (armed_) {
        helperLog("helper replacing target of nonce " + std::to_string(armed_->nonce));
        clearTarget("new capture request");
    }
    if (system_.isTrusted()) {
        startCapture(QuickLookClose::closeTokenPrefixFor(nonce), DarwinSignal::lowWord(state), nonce, serial);
        return;
    }
    helperLog("helper capture refused: not trusted");
    system_.storeHelperTrust(false);
    inFlight_.reset();
    signals_.post(Kind::captured, 0);
    scheduleQuit(timing_.idleQuit);
}

void HelperApp::startCapture(const std::string &prefix, std::uint32_t nameHashValue, std::uint32_t nonce,
                             std::uint64_t serial) {
    std::weak_ptr<HelperApp> weak = weak_from_this();
    axQueue_.async([weak, prefix, nameHashValue, nonce, serial] {
        auto self = weak.lock();
        if (!self)
            return;
        // Only the hash of the name came with the signal, so candidate texts are hashed and
        // compared instead of being matched directly.
        CaptureOutcome outcome = self->checks_.capture(prefix, [nameHashValue](const std::string &text) {
            return QuickLookClose::nameHash(text) == nameHashValue;
        });
        self->main_.post([weak, nonce, serial, outcome] {
            if (auto app = weak.lock())
                app->finishCapture(nonce, serial, outcome);
        });
    });
}

void HelperApp::finishCapture(std::uint32_t nonce, std::uint64_t serial, const CaptureOutcome &outcome) {
    // The request may have been replaced or cancelled while the capture ran on the other queue.
    // The entry is left alone here, because it may belong to a newer capture or mark a withdrawn
    // nonce.
    if (!inFlight_ || inFlight_->nonce != nonce || inFlight_->serial != serial || inFlight_->cancelled) {
        helperLog("helper dropped a capture that finished for a superseded or withdrawn nonce " +
                  std::to_string(nonce));
        scheduleQuit(timing_.idleQuit);
        return;
    }
    inFlight_.reset();
    if (outcome.captured) {
        armed_ = Armed{outcome.preview, nonce, clock_.now()};
        // The nonce is saved as used, and the deadline set, before the captured signal tells the
        // application that the target is armed.
        auto used = system_.loadUsedNonces();
        QuickLookClose::appendUsedNonce(used, nonce);
        system_.saveUsedNonces(used);
        armDeadline();
        helperLog("helper captured nonce=" + std::to_string(nonce) +
                  " nodes=" + std::to_string(outcome.stats.nodes) +
                  " ms=" + oneDecimal(outcome.stats.durationMs) + " file=<private>");
        signals_.post(Kind::captured, nonce);
        return;
    }
    helperLog("helper capture refused nonce=" + std::to_string(nonce) + ": " + outcome.reason +
              " focused=" + outcome.stats.focused + " ms=" + oneDecimal(outcome.stats.durationMs));
    signals_.post(Kind::captured, 0);
    scheduleQuit(timing_.idleQuit);
}

// Here the nonce travels in the low word, unlike in the capture and ready signals. A running
// capture is not interrupted; it is marked, and finishCapture then drops its result.
void HelperApp::handleCancelSignal(std::uint64_t state) {
    const std::uint32_t nonce = DarwinSignal::lowWord(state);
    if (nonce == 0)
        return;
    if (inFlight_ && inFlight_->nonce == nonce)
        inFlight_->cancelled = true;
    if (armed_ && armed_->nonce == nonce)
        clearTarget("cancelled");
}

void HelperApp::armDeadline() {
    cancelTimer(deadline_);
    std::weak_ptr<HelperApp> weak = weak_from_this();
    deadline_ = main_.schedule(timing_.targetLifetime, [weak] {
        if (auto self = weak.lock()) {
            self->deadline_.reset();
            self->clearTarget("deadline");
        }
    });
}

// Also called with nothing armed, in which case it logs nothing but still cancels the deadline and
// restarts the idle quit.
void HelperApp::clearTarget(const std::string &reason) {
    cancelTimer(deadline_);
    if (armed_)
        helperLog("helper cleared target: " + reason);
    armed_.reset();
    scheduleQuit(timing_.idleQuit);
}

bool HelperApp::appIsFrontmost(std::int32_t pid) {
    auto front = system_.frontmostApplication();
    return front && front->bundleIdentifier == QuickLookClose::applicationIdentifier && pid != 0 &&
           front->pid == pid;
}

// The state holds the nonce in the high word and the application's process id in the low word. A
// wrong nonce leaves the current target armed, whereas a failed check after that clears it, so the
// same capture cannot be tried again.
void HelperApp::handleReadySignal(std::uint64_t state) {
    const auto front = system_.frontmostApplication();
    const std::uint32_t nonce = DarwinSignal::highWord(state);
    if (!armed_ || armed_->nonce != nonce) {
        helperLog("helper ignoring ready for nonce " + std::to_string(nonce) +
                  ": armed=" + std::to_string(armed_ ? armed_->nonce : 0));
        return;
    }
    const auto pid = static_cast<std::int32_t>(DarwinSignal::lowWord(state));
    if (!front || front->bundleIdentifier != QuickLookClose::applicationIdentifier || pid == 0 ||
        front->pid != pid) {
        helperLog(
            "helper refused: Velloc (pid " + std::to_string(DarwinSignal::lowWord(state)) +
            ") is not the frontmost application (frontmost=" +
            (front && !front->bundleIdentifier.empty() ? front->bundleIdentifier : std::string("none")) +
            ")");
        clearTarget("foreground guard failed");
        return;
    }
    if (!system_.isGenuineAppProcess(pid)) {
        helperLog("helper refused: the frontmost process is not a genuine Velloc");
        clearTarget("identity guard failed");
        return;
    }
    if (!system_.autoCloseEnabled()) {
        helperLog("helper refused: the feature was turned off after the capture");
        clearTarget("switched off");
        return;
    }
    // The deadline timer normally clears the target first; this covers a timer that runs late
    // because the main queue was busy.
    if (clock_.now() - armed_->at > timing_.targetLifetime) {
        helperLog("helper refused: the target is past its deadline");
        clearTarget("deadline");
        return;
    }
    const double deadline = clock_.now() + timing_.readyWindow;
    std::weak_ptr<HelperApp> weak = weak_from_this();
    // Copied because armed_ may be cleared or replaced on the main queue while the accessibility
    // queue works with the preview.
    OriginatingPreview preview = armed_->preview;
    axQueue_.async([weak, pid, preview, nonce, deadline] {
        if (auto self = weak.lock())
            self->revalidateOnAXQueue(pid, preview, nonce, deadline);
    });
}

bool HelperApp::isStillArmed(std::uint32_t nonce) const {
    return armed_ && armed_->nonce == nonce;
}

// Makes one attempt to see the report in the application's window. On success the captured preview
// is checked and the decision goes to the main queue. Otherwise it schedules itself again after
// verifyInterval, as long as the nonce is still armed and the deadline has not passed. Waiting
// through the queue's timer, not a sleep, leaves the queue free for other work between attempts.
void HelperApp::revalidateOnAXQueue(std::int32_t pid, const OriginatingPreview &preview, std::uint32_t nonce,
                                    double deadline) {
    std::weak_ptr<HelperApp> weak = weak_from_this();
    ReportCheck check = checks_.verifyAppReportWindow(pid, preview.fileName, preview.token);
    if (check.shows) {
        Revalidation revalidation = checks_.revalidateCapturedPreview(preview);
        main_.post([weak, nonce, pid, revalidation, preview] {
            if (auto self = weak.lock())
                self->decideClose(nonce, pid, revalidation, preview);
        });
        return;
    }
    // armed_ belongs to the main queue, so this thread asks there instead of reading it directly.
    const bool armed = axQueue_.askMain([weak, nonce] {
        auto self = weak.lock();
        return self && self->isStillArmed(nonce);
    });
    if (armed && deadline > clock_.now()) {
        axQueue_.asyncAfter(timing_.verifyInterval, [weak, pid, preview, nonce, deadline] {
            if (auto self = weak.lock())
                self->revalidateOnAXQueue(pid, preview, nonce, deadline);
        });
        return;
    }
    main_.post([weak, nonce, reason = check.failure] {
        if (auto self = weak.lock())
            self->reportNotVisible(nonce, reason);
    });
}

void HelperApp::reportNotVisible(std::uint32_t nonce, const std::string &reason) {
    if (!isStillArmed(nonce))
        return;
    helperLog("helper refused: Velloc does not show the report for this file: " + reason);
    clearTarget("report not visible");
    scheduleQuit(timing_.afterHandoff);
}

void HelperApp::decideClose(std::uint32_t nonce, std::int32_t pid, const Revalidation &revalidation,
                            const OriginatingPreview &preview) {
    if (!isStillArmed(nonce))
        return;
    const bool frontmostStill = appIsFrontmost(pid);
    helperLog("helper revalidation nonce=" + std::to_string(nonce) + " " + revalidation.description() +
              " frontmostStill=" + boolText(frontmostStill));
    // Trust is read again because it can be withdrawn after the capture. Passing here does not
    // press yet: the accessibility queue repeats the checks just before the press.
    if (revalidation.passes() && frontmostStill && system_.isTrusted()) {
        std::weak_ptr<HelperApp> weak = weak_from_this();
        axQueue_.async([weak, preview, nonce, pid] {
            if (auto self = weak.lock())
                self->pressCloseOnAXQueue(preview, nonce, pid);
        });
        return;
    }
    helperLog("helper refused the close: contract not met");
    clearTarget("handoff finished");
    scheduleQuit(timing_.afterHandoff);
}

// isStillArmed comes first because the age test reads armed_, which must hold a value.
bool HelperApp::stillArmedAndFrontmost(std::uint32_t nonce, std::int32_t pid) {
    return isStillArmed(nonce) && system_.isGenuineAppProcess(pid) &&
           clock_.now() - armed_->at <= timing_.targetLifetime && system_.autoCloseEnabled() &&
           appIsFrontmost(pid);
}

// The last stage. It waits briefly for the report to show, confirms that the panel is the captured
// one, and asks the main queue last, so that little time lies between that answer and the press.
void HelperApp::pressCloseOnAXQueue(const OriginatingPreview &preview, std::uint32_t nonce,
                                    std::int32_t pid) {
    std::weak_ptr<HelperApp> weak = weak_from_this();
    const double start = clock_.now();
    ReportCheck check = checks_.verifyAppReportWindow(pid, preview.fileName, preview.token);
    const double firstChecked = clock_.now();
    // The window is measured from the end of the first check, so a slow first check does not use
    // up the time for retries. Sleeping here keeps other work on this queue waiting until the
    // outcome is known.
    while (!check.shows && clock_.now() - firstChecked < timing_.pressWindow) {
        axQueue_.sleep(timing_.verifyInterval);
        check = checks_.verifyAppReportWindow(pid, preview.fileName, preview.token);
    }
    const bool membership = check.shows && checks_.samePanelStill(preview);
    const bool stillArmed = axQueue_.askMain([weak, nonce, pid] {
        auto self = weak.lock();
        return self && self->stillArmedAndFrontmost(nonce, pid);
    });
    // Empty means that no press was attempted; a press that was made leaves its code here, success
    // included.
    std::optional<int> pressError;
    if (membership && stillArmed)
        pressError = checks_.pressClose(preview); // once, whatever it returns
    const std::string elapsed = oneDecimal((clock_.now() - start) * 1000);
    const std::string app = check.shows ? std::string("shows the report") : check.failure;
    main_.post([weak, pressError, elapsed, membership, stillArmed, app] {
        auto self = weak.lock();
        if (!self)
            return;
        if (pressError)
            helperLog("helper pressed the preview's Close once: " + axErrorName(*pressError) +
                      " (final check + press " + elapsed + " ms)");
        else
            helperLog(std::string("helper refused the close at the final check: membership=") +
                      boolText(membership) + " stillArmedAndFrontmost=" + boolText(stillArmed) +
                      " app=" + app);
        self->clearTarget("handoff finished");
        self->scheduleQuit(self->timing_.afterHandoff);
    });
}

} // namespace velloc::helper
