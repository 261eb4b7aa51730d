/*
 * Runs the auto-close set-up as a state machine driven by timers on the main queue. Checking the
 * box asks the helper for its status and polls for an answer; if trust is not confirmed, the user
 * is asked to go on, and a prompt and a longer wait follow. Answers take effect in
 * applyHelperTrust, which compares them with the stored switch and the present state. Leaving a
 * set-up cancels its polls, and callbacks that still arrive test the state or the object's
 * lifetime first.
 */
#include "Velloc/settings/AutoCloseSetup.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Velloc/report/projection/ReportRun.h"
#include "Velloc/settings/LinkedMediaScope.h"
#include "platform/DefaultsStore.h"
#include "quicklook-close/CloseProtocol.h"

#include <algorithm>
#include <unistd.h>

namespace velloc::settings {
namespace {

using QuickLookClose::HelperRequest;

// Seconds the wait may last, tested only at each tick. The first tick comes after 3 s and the rest
// about 3.7 s apart (0.7 for the answer, 3.0 of pause), so the wait ends near 121.4 s, not at
// exactly 120.
constexpr double setupWaitLimit = 120.0;

std::int32_t ownProcessID() {
    return static_cast<std::int32_t>(::getpid());
}

} // namespace

const char *quickLookStatusText(const QuickLookState &state) {
    switch (state.kind) {
    case QuickLookState::off:
        return "Off. The preview stays open after you open a report.";
    case QuickLookState::checking:
        return "Checking the accessibility bus…";
    case QuickLookState::waiting:
        return "Waiting for you to turn the accessibility bus (AT-SPI) on in your desktop’s accessibility "
               "settings. The box checks itself once it is on; click it again to stop waiting.";
    case QuickLookState::on:
        return "On. The helper can use the accessibility bus, and the preview closes by itself once the "
               "report "
               "is open.";
    // Leaves the switch because its sentence depends on the reason as well: withdrawn has its own,
    // and the last return serves notGranted.
    case QuickLookState::notAllowed:
        break;
    }
    if (state.reason == NotAllowedReason::withdrawn)
        return "Off — the accessibility bus was turned off. To use this again, turn it on in your desktop’s "
               "accessibility settings and check the box again.";
    return "Off — the helper cannot use the accessibility bus. Turn the accessibility bus (AT-SPI) on in "
           "your "
           "desktop’s accessibility settings (Open Accessibility Settings… below), then check the box again.";
}

const char *const AutoCloseSetup::confirmationMessage = "Allow Velloc to close the preview?";
const char *const AutoCloseSetup::confirmationInformativeText =
    "The preview window is found and closed through the desktop’s accessibility bus (AT-SPI), so closing it "
    "needs that bus to be on. “Velloc Preview Helper” — a small part of Velloc that runs only when you open "
    "a "
    "report from the preview — uses it to close that one preview, and quits.\n\nThe box checks itself once "
    "the helper can use the accessibility bus. You can turn the bus on or off at any time in your desktop’s "
    "accessibility settings (in GNOME, Settings › Accessibility; in KDE Plasma, Accessibility in KDE’s "
    "settings program, systemsettings). Opening reports from the preview works either way.";

// The empty clock and identifier hooks are filled in before reload(), which may already call
// `onChange` from inside this constructor when the stored switch is on but trust is gone.
AutoCloseSetup::AutoCloseSetup(AutoCloseEnvironment environment, std::function<void()> onChange)
    : env_(std::move(environment)), onChange_(std::move(onChange)),
      alive_(std::make_shared<AutoCloseSetup *>(this)) {
    if (!env_.wallNow)
        env_.wallNow = QuickLookClose::secondsSince1970;
    if (!env_.newQuestionIdentifier)
        env_.newQuestionIdentifier = [] { return corvane::uppercasedASCII(freshRunID()); };
    reload();
}

// Dropping `alive_` makes the weak pointers held by callbacks expire, so a confirmation answered
// after this object is gone does nothing.
AutoCloseSetup::~AutoCloseSetup() {
    for (auto timer : trustPolls_)
        env_.queue.cancel(timer);
    alive_.reset();
}

void AutoCloseSetup::reload() {
    // A set-up under way holds its progress in the state and its polls; taking the state from
    // storage here would cut it short.
    if (quickLookState_.kind == QuickLookState::checking || quickLookState_.kind == QuickLookState::waiting)
        return;
    const auto cached = QuickLookClose::cachedHelperTrust();
    // A switch that is on without a trusted cached answer starts as off; applyHelperTrust then
    // settles whether it is on or withdrawn.
    quickLookState_ = {QuickLookClose::autoCloseEnabled() && cached && cached->trusted ? QuickLookState::on
                                                                                       : QuickLookState::off};
    applyHelperTrust();
}

// Polls are cancelled first, so none is left to turn the switch on again after the reset.
void AutoCloseSetup::restoreDefaults() {
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
    writeAutoCloseSwitch(false);
    if (auto standard = DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier)))
        standard->remove(quickLookHintShownKey);
}

// Weighs the cached trust, as a fallback, and the helper's present answer against the question
// last asked. None means undecided, which callers treat differently from a no.
std::optional<bool> AutoCloseSetup::decideTrust() const {
    std::optional<bool> fallback;
    if (auto cached = QuickLookClose::cachedHelperTrust())
        fallback = cached->trusted;
    return QuickLookClose::trustFromAnswer(fallback, QuickLookClose::readHelperAnswer(), question_);
}

void AutoCloseSetup::newQuestion() {
    question_ = QuickLookClose::AskedQuestion{env_.newQuestionIdentifier(), env_.wallNow()};
}

// Setting an equal state is silent, so repeated polls with the same outcome don't call `onChange`
// again.
void AutoCloseSetup::setState(QuickLookState state) {
    if (quickLookState_ == state)
        return;
    quickLookState_ = state;
    if (onChange_)
        onChange_();
}

void AutoCloseSetup::writeAutoCloseSwitch(bool on) {
    if (auto group = DefaultsStore::open(std::string(applicationGroupDefaultsDomain)))
        group->set(std::string(QuickLookClose::autoCloseEnabledKey), on);
}

// Runs `work` once after `delay` seconds, unless cancelled or the object has gone by then. The
// timer is listed in `trustPolls_` until it fires.
void AutoCloseSetup::schedulePoll(double delay, std::function<void(AutoCloseSetup &)> work) {
    std::weak_ptr<AutoCloseSetup *> weak = alive_;
    // The id is known only once schedule() returns, after the callback has been built, so both
    // share it through this pointer.
    auto id = std::make_shared<platform::MainQueue::TimerID>(0);
    *id = env_.queue.schedule(delay, [weak, id, work = std::move(work)] {
        auto self = weak.lock();
        if (!self)
            return;
        AutoCloseSetup &setup = **self;
        auto &polls = setup.trustPolls_;
        // Taken off the list before the work runs, so work that cancels the polls touches only the
        // other timers.
        polls.erase(std::remove(polls.begin(), polls.end(), *id), polls.end());
        work(setup);
    });
    trustPolls_.push_back(*id);
}

// Without a decision nothing changes. With the switch on, a yes confirms it and a no turns it off
// as withdrawn. With the switch off, a yes turns it on only during a set-up or after one that
// ended as notGranted.
void AutoCloseSetup::applyHelperTrust() {
    const auto decision = decideTrust();
    if (!decision)
        return;
    if (QuickLookClose::autoCloseEnabled()) {
        if (*decision) {
            setState({QuickLookState::on});
        } else {
            writeAutoCloseSwitch(false);
            setState(QuickLookState::notAllowedBecause(NotAllowedReason::withdrawn));
        }
        cancelTrustPolls();
        return;
    }
    switch (quickLookState_.kind) {
    // Trust alone never turns the feature on: the user has to check the box.
    case QuickLookState::off:
        return;
    case QuickLookState::on:
        setState({QuickLookState::off});
        return;
    case QuickLookState::notAllowed:
        // After a withdrawal a later yes is ignored too, until the box is checked again.
        if (quickLookState_.reason == NotAllowedReason::withdrawn)
            return;
        [[fallthrough]];
    case QuickLookState::checking:
    case QuickLookState::waiting:
        if (*decision) {
            writeAutoCloseSwitch(true);
            setState({QuickLookState::on});
            cancelTrustPolls();
        }
        return;
    }
}

// Checking the box starts a set-up; either value during a set-up stops it, which is how a second
// click ends the wait.
void AutoCloseSetup::setQuickLookAutoClose(bool value) {
    const bool settingUp =
        quickLookState_.kind == QuickLookState::checking || quickLookState_.kind == QuickLookState::waiting;
    if (value && !settingUp) {
        setState({QuickLookState::checking});
        newQuestion();
        sendHelperRequest(HelperRequest::status);
        // Three chances to read the answer: the first two act only on a decision, while the last,
        // at 3 s, goes on without one.
        schedulePoll(0.8, [](AutoCloseSetup &s) { s.poll(false); });
        schedulePoll(1.6, [](AutoCloseSetup &s) { s.poll(false); });
        schedulePoll(3.0, [](AutoCloseSetup &s) { s.poll(true); });
        return;
    }
    if (!value)
        writeAutoCloseSwitch(false);
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
}

// Polls left over from a check that has already moved on find another state and do nothing.
void AutoCloseSetup::poll(bool final) {
    if (quickLookState_.kind != QuickLookState::checking)
        return;
    if (!decideTrust() && !final)
        return;
    applyHelperTrust();
    // Still checking means the answer was no or never came, so the user is asked before the helper
    // prompts.
    if (quickLookState_.kind == QuickLookState::checking)
        confirmHelperSetup();
}

void AutoCloseSetup::confirmHelperSetup() {
    // A poll that comes due while the question is on screen must not ask it
    // a second time.
    if (confirmationOpen_ || !env_.confirmHelperSetup)
        return;
    confirmationOpen_ = true;
    std::weak_ptr<AutoCloseSetup *> weak = alive_;
    env_.confirmHelperSetup([weak](bool proceed) {
        auto self = weak.lock();
        if (!self)
            return;
        AutoCloseSetup &setup = **self;
        setup.confirmationOpen_ = false;
        if (!proceed) {
            setup.setState({QuickLookState::off});
            return;
        }
        // The wait begins with the user's consent, not with the click on the box, so time spent
        // reading the question doesn't count against the limit. The prompt gets a question of its
        // own.
        setup.setState({QuickLookState::waiting});
        const double now = setup.env_.clock.now();
        setup.setupStartedAt_ = now;
        setup.setupDeadline_ = now + setupWaitLimit;
        setup.newQuestion();
        setup.sendHelperRequest(HelperRequest::prompt);
        setup.schedulePoll(3.0, [](AutoCloseSetup &s) { s.setupWaitTick(); });
    });
}

// One round of the wait: ask for the status, read the answer 0.7 s later, and plan the next round
// only if still waiting.
void AutoCloseSetup::setupWaitTick() {
    if (quickLookState_.kind != QuickLookState::waiting)
        return;
    if (setupDeadline_ && env_.clock.now() > *setupDeadline_) {
        cancelTrustPolls();
        setState(QuickLookState::notAllowedBecause(NotAllowedReason::notGranted));
        return;
    }
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.7, [](AutoCloseSetup &s) {
        if (s.quickLookState_.kind != QuickLookState::waiting)
            return;
        s.applyHelperTrust();
        if (s.quickLookState_.kind == QuickLookState::waiting)
            s.schedulePoll(3.0, [](AutoCloseSetup &next) { next.setupWaitTick(); });
    });
}

// Asks outside a set-up, where a new question would replace the one the set-up is waiting on. The
// second look, at 2 s, catches a slow answer.
void AutoCloseSetup::requestHelperStatus() {
    if (quickLookState_.kind == QuickLookState::checking || quickLookState_.kind == QuickLookState::waiting)
        return;
    newQuestion();
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.7, [](AutoCloseSetup &s) { s.applyHelperTrust(); });
    schedulePoll(2.0, [](AutoCloseSetup &s) { s.applyHelperTrust(); });
}

// For a return to the app during the wait. In its first 2 seconds the call falls through to
// requestHelperStatus, which does nothing while waiting, so the wait goes on; later, one more
// status request decides it.
void AutoCloseSetup::recheckHelperOnReturn() {
    if (quickLookState_.kind != QuickLookState::waiting || !setupStartedAt_ ||
        env_.clock.now() - *setupStartedAt_ <= 2.0) {
        requestHelperStatus();
        return;
    }
    sendHelperRequest(HelperRequest::status);
    schedulePoll(0.8, [](AutoCloseSetup &s) {
        if (s.quickLookState_.kind != QuickLookState::waiting)
            return;
        s.applyHelperTrust();
        if (s.quickLookState_.kind != QuickLookState::waiting)
            return;
        // The last look brought no yes, so the wait ends now instead of running to its deadline.
        s.cancelTrustPolls();
        QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
        s.setState(QuickLookState::notAllowedBecause(NotAllowedReason::notGranted));
    });
}

void AutoCloseSetup::abandonQuickLookSetup() {
    if (quickLookState_.kind != QuickLookState::checking && quickLookState_.kind != QuickLookState::waiting)
        return;
    cancelTrustPolls();
    QuickLookClose::removePromptRequest(std::nullopt, ownProcessID());
    setState({QuickLookState::off});
}

// Clears the start and deadline along with the timers, so code that still needs either must read
// it before calling this.
void AutoCloseSetup::cancelTrustPolls() {
    for (auto timer : trustPolls_)
        env_.queue.cancel(timer);
    trustPolls_.clear();
    setupDeadline_.reset();
    setupStartedAt_.reset();
}

void AutoCloseSetup::sendHelperRequest(HelperRequest kind) {
    // Requests within one wait share its question, so an answer to the prompt or to a later status
    // request is judged against the same one.
    if (!question_)
        newQuestion();
    // Without a folder of this user's own no file is written; the helper is
    // started all the same and the set-up ends through its own limits.
    QuickLookClose::writeRequest(kind, question_->text, env_.wallNow());
    if (env_.launchHelper)
        env_.launchHelper(kind == HelperRequest::prompt);
}

} // namespace velloc::settings
