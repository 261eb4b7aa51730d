/*
 * Checks PreferencesModel from the user's click to what is stored, announced and shown. The
 * fixture gives a test a temporary config home and builds the model on first use over a settings
 * store, a main queue and a virtual clock. A fake helper and a scripted alert play the other
 * process and the user; the helper's answers are scheduled on the model's own queue. Time in the
 * auto-close set-up passes when a test calls advanceTo, so polls and deadlines are reached without
 * real waiting, while a logo import does wait for real.
 */
#include "Velloc/settings/PreferencesModel.h"
#include "Velloc/settings/SettingsView.h"

#include "Velloc/settings/LinkedMediaScope.h"
#include "close/CloseTestSupport.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "quicklook-close/CloseProtocol.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using QuickLookClose::HelperRequest;
using State = QuickLookState;

// Wall time at virtual second 0. The model's wallNow and the fake helper's answers both add it to
// the clock, so their times can be compared: at 0.5 s both say epoch + 0.5.
constexpr double epoch = 1.8e9;

// The helper as the model sees it: started for every request, it answers
// the latest question after `answerDelay`, trusted from `trustedFrom` on.
struct FakeHelper {
    bool answers = true;
    double answerDelay = 0.5;
    // The default lies beyond the virtual time reached in these tests, so the helper stays
    // untrusted; 0 makes its first answer a trusted one.
    double trustedFrom = 1e9;
    int launches = 0;
    int activations = 0;
};

// One test calls TearDown and SetUp by hand between its cases. Plain members such as clock_ and
// alerts_ survive that, so the test has to reset them itself.
class PreferencesModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_ = std::make_unique<test::ScopedConfigHome>();
        queue_ = std::make_unique<platform::MainQueue>(clock_);
        Branding::setLogoFileForTesting(config_->folder() / "velloc" / "Branding" / "logo.png");
        store_ = std::make_unique<SettingsStore>(config_->folder() / "velloc" / "settings.json");
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const char *name : {settingsChangedNotification, linkedMediaScopeChangedNotification})
            tokens_.push_back(center.addObserver(name, [this, name] { notifications_.push_back(name); }));
    }
    // The model goes first, as it was built on the queue and store released further down. The
    // config home goes last, since the store's file lies in it.
    void TearDown() override {
        model_.reset();
        for (auto token : tokens_)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        // A second SetUp on the same object appends new tokens; without this the old ones would be
        // removed again by the next TearDown.
        tokens_.clear();
        Branding::setLogoFileForTesting(std::nullopt);
        store_.reset();
        queue_.reset();
        config_.reset();
    }

    // Built on first use, so a test can prepare the stored switch, the helper's trust or the
    // alert's answer before the model is constructed.
    PreferencesModel &model() {
        if (!model_) {
            PreferencesEnvironment environment{*queue_, clock_, *store_, {}, {}, {}, {}, {}};
            environment.wallNow = [this] { return epoch + clock_.now(); };
            int counter = 0;
            environment.newQuestionIdentifier = [counter]() mutable {
                return "Q" + std::to_string(++counter);
            };
            // With alertAnswer_ set, the user's reply arrives inside this call; without it the
            // callback waits in pendingAlert_ until the test calls it.
            environment.confirmHelperSetup = [this](std::function<void(bool)> answer) {
                ++alerts_;
                pendingAlert_ = std::move(answer);
                if (alertAnswer_) {
                    // Moved out and cleared before the call, because the reply runs model code
                    // that may ask again and store a new callback here.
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
                // Read at launch, so the delayed answer belongs to this question even if the model
                // has asked another meanwhile. model_ must be assigned and a question set before
                // the helper is launched.
                const auto question = model_->question()->text;
                queue_->schedule(helper_.answerDelay, [this, question] {
                    // Trust is judged when the answer is given, not at launch: with trustedFrom
                    // 10, a launch at 9.6 s answers at 10.1 s as trusted.
                    const bool trusted = clock_.now() >= helper_.trustedFrom;
                    QuickLookClose::storeHelperTrust(trusted);
                    QuickLookClose::writeHelperAnswer(question, trusted, epoch + clock_.now());
                });
            };
            model_ = std::make_unique<PreferencesModel>(std::move(environment));
        }
        return *model_;
    }
    // Takes a point on the clock, not a duration: from 0.8 s, advanceTo(2.0) advances by 1.2 s.
    // The target must not lie in the past.
    void advanceTo(double seconds) { queue_->advance(clock_, seconds - clock_.now()); }
    // A logo choice, waited for: the file is read off the main queue, and
    // its result lands there.
    void chooseLogo(PreferencesModel &m, const fs::path &file) {
        m.chooseLogoFile(file);
        EXPECT_TRUE(m.importingLogo());
        // At most 2000 sleeps of 5 ms, about 10 s, so a lost result fails the test instead of
        // hanging it. The sleep is real because the file reading does not follow the virtual
        // clock.
        for (int i = 0; i < 2000 && m.importingLogo(); ++i) {
            if (!queue_->runPending())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(m.importingLogo());
    }
    // Empty when the switch has not been stored, which the tests tell apart from a stored false.
    std::optional<bool> switchValue() {
        return DefaultsStore::open(std::string(applicationGroupDefaultsDomain))
            ->boolValue(std::string(QuickLookClose::autoCloseEnabledKey));
    }
    void setSwitch(bool on) {
        DefaultsStore::open(std::string(applicationGroupDefaultsDomain))
            ->set(std::string(QuickLookClose::autoCloseEnabledKey), on);
    }
    fs::path promptFile() {
        return *QuickLookClose::requestsDirectory(std::nullopt) /
               QuickLookClose::requestFileName(HelperRequest::prompt, ::getpid());
    }

    std::unique_ptr<test::ScopedConfigHome> config_;
    platform::VirtualClock clock_;
    std::unique_ptr<platform::MainQueue> queue_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<PreferencesModel> model_;
    FakeHelper helper_;
    std::optional<bool> alertAnswer_;
    std::function<void(bool)> pendingAlert_;
    int alerts_ = 0;
    std::vector<std::string> notifications_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};

TEST_F(PreferencesModelTest, RowsListSixSectionsAndCommitsKeepFindingsLast) {
    PreferencesModel &m = model();
    ASSERT_EQ(m.rows().size(), 6u);
    EXPECT_EQ(m.rows()[3], (SectionRow{ReportSection::clipEvents, false}));

    m.setSectionVisible(ReportSection::clipEvents, true);
    EXPECT_TRUE(store_->settings().hiddenSections.empty());

    // Markers (5) and Tracks (1) to the top, in their list order.
    m.moveRows({5, 1}, 0);
    // Before the move the rows were overview, tracks, source-files, clip-events, linked-media,
    // markers. The indexes come as 5 then 1, yet tracks stays ahead of markers.
    const std::vector<std::string> order{"tracks",      "markers",      "overview", "source-files",
                                         "clip-events", "linked-media", "warnings"};
    EXPECT_EQ(store_->settings().sectionOrder, order);
    // Moving a row down lands it before the row that was at the target.
    m.moveRows({0}, 3);
    EXPECT_EQ(store_->settings().sectionOrder[2], "tracks");

    // Every listed section unchecked: all hidden, Findings still shown.
    for (const auto &row : std::vector<SectionRow>(m.rows()))
        m.setSectionVisible(row.section, false);
    // The loop walks a copy, as a commit may replace the model's rows meanwhile. Findings has no
    // row to uncheck, hence six hidden sections and not seven.
    EXPECT_EQ(store_->settings().hiddenSections.size(), 6u);
    EXPECT_EQ(store_->settings().sectionOrder.back(), "warnings");
    EXPECT_EQ(SettingsStore(store_->fileURL()).settings(), store_->settings());
}

TEST_F(PreferencesModelTest, CompanyNameIsCleanedAndASecondCommitStoresNothing) {
    PreferencesModel &m = model();
    m.setBrandNameText("  Kestrel\r\nPost  ");
    m.commitBrandName();
    EXPECT_EQ(m.brandName(), "Kestrel Post");
    EXPECT_EQ(store_->settings().brandName, "Kestrel Post");
    const auto announced = notifications_.size();
    m.commitBrandName();
    EXPECT_EQ(notifications_.size(), announced);

    m.setBrandNameText(" \n ");
    m.commitBrandName();
    EXPECT_EQ(m.brandName(), "");
    EXPECT_FALSE(store_->settings().brandName);
}

TEST_F(PreferencesModelTest, LogoChoiceResetsTheFramingAndFailuresChangeNothing) {
    PreferencesModel &m = model();
    const fs::path picture = config_->folder() / "wide.png";
    test::writeBytes(picture, test::makePNG(1200, 600, [](std::uint32_t, std::uint32_t) {
                         return std::array<std::uint8_t, 4>{1, 2, 3, 255};
                     }));
    m.setFraming({2, 0.4, 0.4});
    m.commitFraming();
    chooseLogo(m, picture);
    EXPECT_TRUE(m.brandLogo());
    EXPECT_EQ(m.logoAspect(), 2.0);
    EXPECT_EQ(m.framing(), Branding::LogoFraming{});
    EXPECT_EQ(store_->settings().brandLogoZoom, 1.0);
    EXPECT_FALSE(m.brandingError());

    // A drag past the edge stops at the limit when committed.
    m.setFraming({1, 0.3, -0.5});
    m.commitFraming();
    // At zoom 1 this picture has no room sideways, so 0.3 becomes 0, and a sixth in the direction
    // dragged, so -0.5 becomes -1/6. A missing value would count as 0 and fail.
    EXPECT_DOUBLE_EQ(store_->settings().brandLogoOffsetY.value_or(0), -1.0 / 6);
    EXPECT_EQ(store_->settings().brandLogoOffsetX, 0.0);

    const AppSettings before = store_->settings();
    const fs::path garbage = config_->folder() / "garbage.png";
    test::writeBytes(garbage, {'n', 'o', 'p', 'e'});
    chooseLogo(m, garbage);
    EXPECT_EQ(
        m.brandingError(),
        std::string("That file couldn’t be read as an image. PNG, JPEG, TIFF, HEIC, PDF, and SVG all work."));
    EXPECT_EQ(store_->settings(), before);
    EXPECT_EQ(m.logoAspect(), 2.0);

    m.removeLogo();
    EXPECT_FALSE(m.brandLogo());
    EXPECT_FALSE(m.logoAspect());
    EXPECT_EQ(store_->settings().brandLogoOffsetY, 0.0);
    // Removing again, with the file already gone, still succeeds.
    m.removeLogo();
    EXPECT_FALSE(m.brandingError());
}

TEST_F(PreferencesModelTest, RestoreDefaultsRunsInItsOrder) {
    PreferencesModel &m = model();
    ASSERT_FALSE(Branding::installLogo(test::makePNG(40, 30, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    })));
    m.setBrandNameText("Kestrel");
    m.commitBrandName();
    m.setSectionVisible(ReportSection::markers, false);
    // Stored directly before the set-up starts, so that restoring has a true switch to turn off as
    // well as a running set-up to stop.
    setSwitch(true);
    auto standard = DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier));
    standard->set(quickLookHintShownKey, true);
    m.setQuickLookAutoClose(true);
    ASSERT_EQ(m.quickLookState().kind, State::checking);
    m.reload();
    notifications_.clear();

    // When the scope change is announced, everything before it is done.
    std::vector<std::string> seenAtScopeChange;
    auto token =
        platform::NotificationCenter::defaultCenter().addObserver(linkedMediaScopeChangedNotification, [&] {
            seenAtScopeChange.push_back(store_->settings() == defaultSettings().normalized() ? "settings"
                                                                                             : "");
            seenAtScopeChange.push_back(Branding::hasLogo() ? "" : "logo");
            seenAtScopeChange.push_back(m.scheduledTrustPolls() == 0 ? "polls" : "");
            // An absent value does not equal false, so restoring must store false and not just
            // delete the key.
            seenAtScopeChange.push_back(switchValue() == false ? "switch" : "");
            seenAtScopeChange.push_back(
                DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier))
                        ->value(quickLookHintShownKey)
                    ? ""
                    : "hint");
        });
    m.restoreDefaults();
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(notifications_,
              (std::vector<std::string>{settingsChangedNotification, settingsChangedNotification,
                                        linkedMediaScopeChangedNotification}));
    EXPECT_EQ(seenAtScopeChange, (std::vector<std::string>{"settings", "logo", "polls", "switch", "hint"}));
    EXPECT_EQ(m.quickLookState().kind, State::off);
    EXPECT_EQ(m.brandName(), "");
    EXPECT_TRUE(m.linkedMediaFolderOnly());
    EXPECT_FALSE(fs::exists(promptFile()));

    // Again, with nothing to restore: the scope change is still announced.
    notifications_.clear();
    m.restoreDefaults();
    EXPECT_EQ(notifications_, std::vector<std::string>{linkedMediaScopeChangedNotification});
}

TEST_F(PreferencesModelTest, AutoCloseSetUpOnTheVirtualClock) {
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
    // In "granted while waiting" the alert at 0.8 s is accepted, an answer after 10 s is trusted,
    // and the state is on by 14 s. In the last case acceptance at 0.8 s puts the deadline at 120.8
    // s, before the 125 s at which the state is read.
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
        // The framework has already run SetUp once and will run TearDown after the last case, so a
        // round starts by taking the fixture down and ends with a live one.
        TearDown();
        alerts_ = 0;
        // The two counters are left out and so start again at 0.
        helper_ = {c.helperAnswers, 0.5, c.trustedFrom};
        alertAnswer_ = c.alertAnswer;
        // Done while no queue exists, so no scheduled work sees time go backwards.
        clock_.set(0);
        SetUp();
        PreferencesModel &m = model();
        m.setQuickLookAutoClose(true);
        EXPECT_EQ(m.quickLookState().kind, State::checking);
        advanceTo(c.runUntil);
        EXPECT_EQ(m.quickLookState(), c.expected) << m.quickLookState().kind;
        EXPECT_EQ(switchValue(), c.switchAfter);
        EXPECT_EQ(alerts_, c.alerts);
        // Whatever is still scheduled finds the set-up over and does nothing.
        advanceTo(c.runUntil + 130);
        EXPECT_EQ(m.quickLookState(), c.expected);
        EXPECT_EQ(alerts_, c.alerts);
    }
}

TEST_F(PreferencesModelTest, NoAnswerKeepsTheAlertBackUntilTheFinalPoll) {
    helper_.answers = false;
    PreferencesModel &m = model();
    m.setQuickLookAutoClose(true);
    // Polls at 0.8 s and 1.6 s have passed by now. Without an answer the model cannot tell that
    // permission is missing, so it holds the alert back.
    advanceTo(2.9);
    EXPECT_EQ(alerts_, 0);
    advanceTo(3.0);
    EXPECT_EQ(alerts_, 1);
}

TEST_F(PreferencesModelTest, AnOpenAlertIsNotOpenedAgainByALaterPoll) {
    helper_.trustedFrom = 1e9;
    PreferencesModel &m = model();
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
    EXPECT_TRUE(fs::exists(promptFile()));
    EXPECT_EQ(helper_.activations, 1);
    // 120 s counted from the reply at 5.0 s, not from the click or the alert. The clock moves by
    // differences, so the comparison allows for rounding.
    EXPECT_NEAR(*m.setupDeadline(), 125.0, 1e-9);
}

TEST_F(PreferencesModelTest, ClickingAgainOrClosingStopsTheSetUpWithoutTouchingTheSwitch) {
    helper_.trustedFrom = 1e9;
    alertAnswer_ = true;
    PreferencesModel &m = model();
    m.setQuickLookAutoClose(true);
    // The argument is true again, yet during a set-up a second click means stop.
    m.setQuickLookAutoClose(true);
    EXPECT_EQ(m.quickLookState().kind, State::off);
    EXPECT_EQ(m.scheduledTrustPolls(), 0u);
    // Checks that no value is stored; a stored false would fail as well.
    EXPECT_FALSE(switchValue());

    m.setQuickLookAutoClose(true);
    advanceTo(1.0);
    ASSERT_EQ(m.quickLookState().kind, State::waiting);
    ASSERT_TRUE(fs::exists(promptFile()));
    m.abandonQuickLookSetup();
    EXPECT_EQ(m.quickLookState().kind, State::off);
    EXPECT_FALSE(fs::exists(promptFile()));
    EXPECT_FALSE(switchValue());
    advanceTo(200);
    EXPECT_EQ(m.quickLookState().kind, State::off);
}

TEST_F(PreferencesModelTest, ComingBackToTheWindowWhileWaiting) {
    helper_.trustedFrom = 1e9;
    alertAnswer_ = true;
    PreferencesModel &m = model();
    m.setQuickLookAutoClose(true);
    advanceTo(0.8);
    ASSERT_EQ(m.quickLookState().kind, State::waiting);

    // Within 2 s of Continue: only a fresh status question.
    advanceTo(2.0);
    // Continue came at 0.8 s, so the first return is 1.2 s after it and must not start the helper;
    // the one at 3.5 s is 2.7 s after and must.
    const int launches = helper_.launches;
    m.recheckHelperOnReturn();
    EXPECT_EQ(helper_.launches, launches);
    // Later: a status question, and a conclusion 0.8 s after.
    advanceTo(3.5);
    m.recheckHelperOnReturn();
    EXPECT_EQ(helper_.launches, launches + 1);
    advanceTo(4.2);
    // This is 0.7 s after the return. The helper answered untrusted at 4.0 s, but the conclusion
    // is not due until 4.3 s.
    EXPECT_EQ(m.quickLookState().kind, State::waiting);
    advanceTo(4.3);
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::notGranted));
    EXPECT_FALSE(fs::exists(promptFile()));
}

TEST_F(PreferencesModelTest, APermissionTakenAwayIsSeenAsWithdrawn) {
    // Both values must be stored before model() builds the model, which then starts out on without
    // a set-up.
    setSwitch(true);
    QuickLookClose::storeHelperTrust(true);
    PreferencesModel &m = model();
    EXPECT_EQ(m.quickLookState().kind, State::on);

    // The helper lost the permission; the next status question finds out.
    helper_.trustedFrom = 1e9;
    m.requestHelperStatus();
    advanceTo(0.6);
    m.applyHelperTrust();
    // Withdrawn, not notGranted, because auto-close had been on.
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::withdrawn));
    EXPECT_EQ(switchValue(), false);
    EXPECT_STREQ(
        quickLookStatusText(m.quickLookState()),
        "Off — the accessibility bus was turned off. To use this again, turn it on in your desktop’s "
        "accessibility settings and check the box again.");
    // Later refreshes leave it so until the user acts.
    advanceTo(5.0);
    m.applyHelperTrust();
    EXPECT_EQ(m.quickLookState(), State::notAllowedBecause(NotAllowedReason::withdrawn));
}

TEST_F(PreferencesModelTest, TheViewShowsEveryControlWithItsState) {
    PreferencesModel &m = model();
    auto find = [](const std::vector<SettingsViewItem> &items, const std::string &label) {
        for (const auto &item : items)
            if (item.label == label)
                return std::optional<SettingsViewItem>(item);
        return std::optional<SettingsViewItem>();
    };
    auto items = settingsViewItems(m);
    EXPECT_FALSE(find(items, "Remove Logo")->enabled);
    EXPECT_FALSE(find(items, "Logo zoom")->enabled);
    EXPECT_TRUE(find(items, "Choose Logo…")->enabled);
    EXPECT_EQ(find(items, "Clip Events")->value, "off");
    EXPECT_FALSE(find(items, "Findings"));
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const SettingsViewItem &i) { return i.kind == SettingsViewItem::sectionRow; }),
              6);

    const fs::path garbage = config_->folder() / "garbage.png";
    test::writeBytes(garbage, {'x'});
    chooseLogo(m, garbage);
    // No answer is scheduled and the clock is not advanced, so the state is still checking when
    // the text is made.
    helper_.answers = false;
    m.setQuickLookAutoClose(true);
    const std::string text = settingsViewText(settingsViewItems(m));
    EXPECT_NE(text.find("    error \"That file couldn’t be read as an image."), std::string::npos) << text;
    EXPECT_NE(text.find("    status \"Checking the accessibility bus…\" = \"spinning\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("accessibility bus (AT-SPI)"), std::string::npos) << text;
}

TEST(AutoCloseTexts, NameThisDesktopsAccessibilityBusAndHowToTurnItOn) {
    // The list is kept by hand, so a new auto-close text is checked here once it is added.
    const std::vector<std::string> texts = {
        autoCloseGroupTitle,
        autoCloseCheckboxLabel,
        autoCloseExplanation,
        autoCloseHowToTurnOn,
        autoCloseTakeAway,
        noAccessibilitySettingsText,
        PreferencesModel::confirmationMessage,
        PreferencesModel::confirmationInformativeText,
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
        // The line break keeps a phrase from matching across the end of one text and the start of
        // the next.
        all += text + "\n";
    }
    for (const char *said :
         {"accessibility bus (AT-SPI)", "in GNOME, open Settings › Accessibility",
          "toolkit-accessibility true", "in KDE Plasma, open Accessibility in KDE’s settings program"})
        EXPECT_NE(all.find(said), std::string::npos) << said;
}

} // namespace
} // namespace velloc::settings
