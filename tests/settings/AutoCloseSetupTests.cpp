// The Quick Look auto-close set-up on the virtual clock: the questions put to
// a fake close helper, the confirmation, the waits and their limits, and the
// texts the checkbox and the confirmation show.
#include "Velloc/settings/AutoCloseSetup.h"
#include "Velloc/settings/SettingsView.h"

#include "close/CloseTestSupport.h"
#include "quicklook-close/CloseProtocol.h"
#include "settings/AutoCloseFiles.h"

#include <gtest/gtest.h>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using State = QuickLookState;

// Added to the virtual clock for wall time. The set-up and the helper's answers have to use the
// same base, or their times could not be compared.
constexpr double epoch = 1.8e9;

// The helper as the set-up sees it: started for every request, it answers
// the latest question after `answerDelay`, trusted from `trustedFrom` on.
struct FakeHelper {
    // When false the helper is still counted as launched but writes neither trust nor an answer.
    bool answers = true;
    double answerDelay = 0.5;
    // In virtual seconds, compared when the answer falls due and not at launch. The default of 1e9
    // lies beyond every time these tests reach, so it means not trusted.
    double trustedFrom = 1e9;
    int launches = 0;
    int activations = 0;
};

// Wires an AutoCloseSetup to a virtual clock, a queue and a fake helper. TearDown destroys the
// set-up before the queue it refers to, and both before the config home. Each reset is harmless on
// an empty pointer, so a test may call TearDown and SetUp itself to start afresh.
class AutoCloseSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_ = std::make_unique<test::ScopedConfigHome>();
        queue_ = std::make_unique<platform::MainQueue>(clock_);
    }
    void TearDown() override {
        setup_.reset();
        queue_.reset();
        config_.reset();
    }

    // Builds the set-up on first use, so a test can store the switch or the helper's trust
    // beforehand and have it start from them. Later calls return the same object until TearDown.
    AutoCloseSetup &setup() {
        if (!setup_) {
            AutoCloseEnvironment environment{*queue_, clock_, {}, {}, {}, {}};
            environment.wallNow = [this] { return epoch + clock_.now(); };
            int counter = 0;
            environment.newQuestionIdentifier = [counter]() mutable {
                return "Q" + std::to_string(++counter);
            };
            environment.confirmHelperSetup = [this](std::function<void(bool)> answer) {
                ++alerts_;
                pendingAlert_ = std::move(answer);
                // With alertAnswer_ set the alert is answered inside this call. The reply is moved
                // out and pendingAlert_ emptied first, so nothing stale is left if the reply leads
                // back here. Without it the alert stays open until the test calls pendingAlert_.
                if (alertAnswer_) {
                    auto reply = std::move(pendingAlert_);
                    pendingAlert_ = nullptr;
                    reply(*alertAnswer_);
                }
            };
            environment.launchHelper = [this](bool activate) {
                ++helper_.launches;
                helper_.activations += activate;
                if (!helper_.answers)
                    return;
                // Reads setup_, so the helper can only be launched once the constructor has
                // returned and the pointer is assigned; the question must also exist before the
                // launch. The text is copied into the task, so a later question does not change
                // which one is answered.
                const auto question = setup_->question()->text;
                queue_->schedule(helper_.answerDelay, [this, question] {
                    const bool trusted = clock_.now() >= helper_.trustedFrom;
                    // Trust and answer are written in one queued task, so no poll can run between
                    // them and see only one.
                    QuickLookClose::storeHelperTrust(trusted);
                    QuickLookClose::writeHelperAnswer(question, trusted, epoch + clock_.now());
                });
            };
            setup_ = std::make_unique<AutoCloseSetup>(std::move(environment), [this] { ++changes_; });
        }
        return *setup_;
    }
    // Takes an absolute virtual time, not a duration: at 0.8 s, advanceTo(3.5) moves the clock by
    // 2.7 s.
    void advanceTo(double seconds) { queue_->advance(clock_, seconds - clock_.now()); }

    std::unique_ptr<test::ScopedConfigHome> config_;
    platform::VirtualClock clock_;
    std::unique_ptr<platform::MainQueue> queue_;
    std::unique_ptr<AutoCloseSetup> setup_;
    FakeHelper helper_;
    std::optional<bool> alertAnswer_;
    std::function<void(bool)> pendingAlert_;
    int alerts_ = 0;
    int changes_ = 0;
};

TEST_F(AutoCloseSetupTest, SetUpOnTheVirtualClock) {
    struct Case {
        const char *name;
        bool helperAnswers;
        double trustedFrom;
        std::optional<bool> alertAnswer;
        double runUntil;
        State expected;
        std::optional<bool> switchAfter;
        int alerts;
    };
    // The helper answers at 0.5 s, and the first poll to act on it is at 0.8 s. An answer of true
    // to the alert there starts a wait of 120 s, which ends at 120.8 s, so 125 s is past the
    // limit. An empty switchAfter means the switch was never written, which is not the same as
    // false.
    const Case cases[] = {
        {"trusted", true, 0, std::nullopt, 1.0, {State::on}, true, 0},
        {"untrusted at 0.8 s, cancelled", true, 1e9, false, 0.8, {State::off}, std::nullopt, 1},
        {"no answer: alert at the final poll", false, 0, false, 3.0, {State::off}, std::nullopt, 1},
        {"granted while waiting", true, 10, true, 14.0, {State::on}, true, 1},
        {"waiting to 120 s", true, 1e9, true, 125.0, State::notAllowedBecause(NotAllowedReason::notGranted),
         std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        alerts_ = 0;
        // The members left out take their defaults, so the launch and activation counts go back to
        // 0 as well.
        helper_ = {c.helperAnswers, 0.5, c.trustedFrom};
        alertAnswer_ = c.alertAnswer;
        // The clock outlives TearDown and stands at 131 s after the first case; without the reset
        // advanceTo would be asked to go backwards.
        clock_.set(0);
        SetUp();
        AutoCloseSetup &m = setup();
        m.setQuickLookAutoClose(true);
        EXPECT_EQ(m.quickLookState().kind, State::checking);
        advanceTo(c.runUntil);
        EXPECT_EQ(m.quickLookState(), c.expected) << m.quickLookState().kind;
        EXPECT_EQ(test::autoCloseSwitch(), c.switchAfter);
        EXPECT_EQ(alerts_, c.alerts);
        // Whatever is still scheduled finds the set-up over and does nothing.
        advanceTo(c.runUntil + 130);
        EXPECT_EQ(m.quickLookState(), c.expected);
        EXPECT_EQ(alerts_, c.alerts);
    }
}

// The polls before the last cannot tell a slow helper from an untrusted one, so they must not ask
// the user yet. alertAnswer_ is empty here, and the alert counted at 3.0 s stays open.
TEST_F(AutoCloseSetupTest, NoAnswerKeepsTheAlertBackUntilTheFinalPoll) {
    helper_.answers = false;
    AutoCloseSetup &m = setup();
    m.setQuickLookAutoClose(true);
    advanceTo(2.9);
    EXPECT_EQ(alerts_, 0);
    advanceTo(3.0);
    EXPECT_EQ(alerts_, 1);
}

TEST_F(AutoCloseSetupTest, AnOpenAlertIsNotOpenedAgainByALaterPoll) {
    helper_.trustedFrom = 1e9;
    AutoCloseSetup &m = setup();
    m.setQuickLookAutoClose(true);
    advanceTo(0.8);
    ASSERT_EQ(alerts_, 1);
    ASSERT_TRUE(m.confirmationOpen());
    // The polls at 1.6 s and 3.0 s come due while the user reads.
    advanceTo(5.0);
    EXPECT_EQ(alerts_, 1);

    auto reply = std::move(pendingAlert_);
    reply(true);
    EXPECT_EQ(m.quickLookState().kind, State::waiting);
    EXPECT_TRUE(fs::exists(test::promptRequestFile()));
    // Of all the launches so far, exactly one asked for activation.
    EXPECT_EQ(helper_.activations, 1);
    // The 120 s run from the reply at 5.0 s, not from the click at 0, so reading the alert slowly
    // costs no waiting time. The deadline is on the virtual clock, without epoch.
    EXPECT_NEAR(*m.setupDeadline(), 125.0, 1e-9);
}

TEST_F(AutoCloseSetupTest, ClickingAgainOrClosingStopsTheSetUpWithoutTouchingTheSwitch) {
    helper_.trustedFrom = 1e9;
    alertAnswer_ = true;
    AutoCloseSetup &m = setup();
    m.setQuickLookAutoClose(true);
    // A second click while checking cancels; it does not start another check.
    m.setQuickLookAutoClose(true);
    EXPECT_EQ(m.quickLookState().kind, State::off);
    EXPECT_EQ(m.scheduledTrustPolls(), 0u);
    // Tests that the optional is empty, so a stored false would pass unnoticed as no failure only
    // if it were absent: the switch must never have been written.
    EXPECT_FALSE(test::autoCloseSwitch());

    m.setQuickLookAutoClose(true);
    advanceTo(1.0);
    ASSERT_EQ(m.quickLookState().kind, State::waiting);
    ASSERT_TRUE(fs::exists(test::promptRequestFile()));
    m.abandonQuickLookSetup();
    EXPECT_EQ(m.quickLookState().kind, State::off);
    EXPECT_FALSE(fs::exists(test::promptRequestFile()));
    EXPECT_FALSE(test::autoCloseSwitch());
    // Goes past 120.8 s, where the abandoned wait would have reached its limit.
    advanceTo(200);
    EXPECT_EQ(m.quickLookState().kind, State::off);
}

TEST_F(AutoCloseSetupTest, ComingBackToTheWindowWhileWaiting) {
    helper_.trustedFrom = 1e9;
    alertAnswer_ = true;
    AutoCloseSetup &m = setup();
    m.setQuickLookAutoClose(true);
    advanceTo(0.8);
    ASSERT_EQ(m.quickLookState().kind, State::waiting);

    // Within 2 s of Continue: only a fresh status question.
    advanceTo(2.0);
    // Continue was answered at 0.8 s, so this return comes 1.2 s after it and the one at 3.5 s
    // comes 2.7 s after it, on either side of the 2 s limit.
    const int launches = helper_.launches;
    m.recheckHelperOnReturn();
    EXPECT_EQ(helper_.launches, launches);
    // Later: a status question, and a conclusion 0.8 s after.
    advanceTo(3.5);
    m.recheckHelperOnReturn();
    EXPECT_EQ(helper_.launches, launches + 1);
    advanceTo(4.2);
    EXPECT_EQ(m.quickLookState().kind, State::waiting);
    // 3.5 s plus 0.8 s. The helper's answer is there from 4.0 s, but the set-up still reads as
    // waiting at 4.2 s, and it then ends long before its 120 s limit.
    advanceTo(4.3);
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::notGranted));
    EXPECT_FALSE(fs::exists(test::promptRequestFile()));
}

TEST_F(AutoCloseSetupTest, APermissionTakenAwayIsSeenAsWithdrawn) {
    // Both values have to be stored before the first setup() call, which is what makes the set-up
    // begin as on.
    test::setAutoCloseSwitch(true);
    QuickLookClose::storeHelperTrust(true);
    AutoCloseSetup &m = setup();
    EXPECT_EQ(m.quickLookState().kind, State::on);

    // The helper lost the permission; the next status question finds out.
    helper_.trustedFrom = 1e9;
    m.requestHelperStatus();
    // The answer to the status question is written at 0.5 s, so the stored trust is already false
    // when applyHelperTrust reads it.
    advanceTo(0.6);
    m.applyHelperTrust();
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::withdrawn));
    // Here the switch must hold a written false; an empty value would fail.
    EXPECT_EQ(test::autoCloseSwitch(), false);
    EXPECT_STREQ(
        quickLookStatusText(m.quickLookState()),
        "Off — the accessibility bus was turned off. To use this again, turn it on in your desktop’s "
        "accessibility settings and check the box again.");
    // Later refreshes leave it so until the user acts, and tell the window
    // of no change.
    const int changes = changes_;
    advanceTo(5.0);
    m.applyHelperTrust();
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::withdrawn));
    EXPECT_EQ(changes_, changes);
}

TEST(AutoCloseTexts, NameThisDesktopsAccessibilityBusAndHowToTurnItOn) {
    const std::vector<std::string> texts = {
        autoCloseGroupTitle,
        autoCloseCheckboxLabel,
        autoCloseExplanation,
        autoCloseHowToTurnOn,
        autoCloseTakeAway,
        noAccessibilitySettingsText,
        AutoCloseSetup::confirmationMessage,
        AutoCloseSetup::confirmationInformativeText,
        quickLookStatusText({State::off}),
        quickLookStatusText({State::checking}),
        quickLookStatusText({State::waiting}),
        quickLookStatusText({State::on}),
        quickLookStatusText(State::notAllowedBecause(NotAllowedReason::withdrawn)),
        quickLookStatusText(State::notAllowedBecause(NotAllowedReason::notGranted)),
    };
    std::string all;
    for (const auto &text : texts) {
        for (const char *word : {"Mac", "Finder", "Quick Look", "System Settings", "Privacy & Security", "⌘"})
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
        // The line break keeps a phrase searched for below from matching across the end of one
        // text and the start of the next.
        all += text + "\n";
    }
    // Each phrase has to appear in at least one of the texts, not in all of them.
    for (const char *said :
         {"accessibility bus (AT-SPI)", "in GNOME, open Settings › Accessibility",
          "toolkit-accessibility true", "in KDE Plasma, open Accessibility in KDE’s settings program"})
        EXPECT_NE(all.find(said), std::string::npos) << said;
}

} // namespace
} // namespace velloc::settings
