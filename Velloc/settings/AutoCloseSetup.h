#pragma once
// The Quick Look auto-close set-up behind the Settings window's checkbox: the
// state the checkbox and its sentence show, the questions put to the close
// helper through the shared request files, and the polls that wait for its
// answer on the main queue's clock. It owns the auto-close switch in the
// group defaults. Main thread only.
#include "platform/MainQueue.h"
#include "quicklook-close/TrustRequests.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloc::settings {

enum class NotAllowedReason { withdrawn, notGranted };

struct QuickLookState {
    enum Kind { off, checking, waiting, on, notAllowed };
    Kind kind = off;
    // Meaningful for notAllowed only.
    NotAllowedReason reason = NotAllowedReason::notGranted;

    bool operator==(const QuickLookState &other) const {
        return kind == other.kind && (kind != notAllowed || reason == other.reason);
    }
    static QuickLookState notAllowedBecause(NotAllowedReason why) { return {notAllowed, why}; }
};

// The sentence under the Quick Look checkbox for a state.
const char *quickLookStatusText(const QuickLookState &state);

inline constexpr const char *quickLookHintShownKey = "quickLookAutoClose.hintShown";

struct AutoCloseEnvironment {
    platform::MainQueue &queue;
    // Steady time for the set-up's delays and limits.
    const platform::Clock &clock;
    // Seconds since 1970, for the questions put to the helper; the system's
    // when empty.
    std::function<double()> wallNow;
    // A fresh question identifier; a random one when empty.
    std::function<std::string()> newQuestionIdentifier;
    // Shows the auto-close confirmation and calls back once with true for
    // Continue and false for Cancel.
    std::function<void(std::function<void(bool)>)> confirmHelperSetup;
    // Starts the helper, or reopens it when it runs; brought to the front
    // only for a prompt.
    std::function<void(bool activate)> launchHelper;
};

class AutoCloseSetup {
  public:
    // The texts of the auto-close confirmation.
    static const char *const confirmationMessage;
    static const char *const confirmationInformativeText;

    // Takes its state from the stored switch and the helper's last answer;
    // `onChange` is called after every change of the state.
    AutoCloseSetup(AutoCloseEnvironment environment, std::function<void()> onChange);
    ~AutoCloseSetup();
    AutoCloseSetup(const AutoCloseSetup &) = delete;
    AutoCloseSetup &operator=(const AutoCloseSetup &) = delete;

    const QuickLookState &quickLookState() const { return quickLookState_; }

    // Takes the state again from the switch and the helper's last answer,
    // unless a set-up is under way.
    void reload();
    // Ends any set-up, turns the switch off and forgets that the window's
    // hint was shown.
    void restoreDefaults();

    void setQuickLookAutoClose(bool value);
    void requestHelperStatus();
    void applyHelperTrust();
    void recheckHelperOnReturn();
    void abandonQuickLookSetup();
    void cancelTrustPolls();
    void sendHelperRequest(QuickLookClose::HelperRequest kind);

    // Set-up fields, for tests and the window.
    const std::optional<QuickLookClose::AskedQuestion> &question() const { return question_; }
    std::optional<double> setupDeadline() const { return setupDeadline_; }
    std::size_t scheduledTrustPolls() const { return trustPolls_.size(); }
    bool confirmationOpen() const { return confirmationOpen_; }

  private:
    std::optional<bool> decideTrust() const;
    void newQuestion();
    void setState(QuickLookState state);
    void writeAutoCloseSwitch(bool on);
    void schedulePoll(double delay, std::function<void(AutoCloseSetup &)> work);
    void poll(bool final);
    void confirmHelperSetup();
    void setupWaitTick();

    AutoCloseEnvironment env_;
    std::function<void()> onChange_;
    std::shared_ptr<AutoCloseSetup *> alive_;

    QuickLookState quickLookState_;
    std::optional<QuickLookClose::AskedQuestion> question_;
    std::vector<platform::MainQueue::TimerID> trustPolls_;
    std::optional<double> setupStartedAt_;
    std::optional<double> setupDeadline_;
    bool confirmationOpen_ = false;
};

} // namespace velloc::settings
