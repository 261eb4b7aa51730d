// The Settings window's model of what it edits: the sections list, the
// company name, the logo and its framing, Restore Defaults, and the view
// built from it.
#include "Velloc/settings/SettingsEditor.h"
#include "Velloc/settings/SettingsView.h"

#include "Velloc/settings/LinkedMediaScope.h"
#include "close/CloseTestSupport.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "settings/AutoCloseFiles.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using State = QuickLookState;

// Holds what an editor needs to run without the real configuration: a temporary config home, a
// store inside it, a queue with a virtual clock, and a record of announcements in order of
// arrival.
class SettingsEditorTest : public ::testing::Test {
  protected:
    // The config home comes first because the logo and settings paths are built from it. The
    // observers are registered before an editor exists, so nothing it announces is missed.
    void SetUp() override {
        config_ = std::make_unique<test::ScopedConfigHome>();
        queue_ = std::make_unique<platform::MainQueue>(clock_);
        Branding::setLogoFileForTesting(config_->folder() / "velloc" / "Branding" / "logo.png");
        store_ = std::make_unique<SettingsStore>(config_->folder() / "velloc" / "settings.json");
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const char *name : {settingsChangedNotification, linkedMediaScopeChangedNotification})
            tokens_.push_back(center.addObserver(name, [this, name] { notifications_.push_back(name); }));
    }
    void TearDown() override {
        model_.reset();
        for (auto token : tokens_)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        tokens_.clear();
        // The logo path is shared by the whole process, so it must not go on pointing into the
        // folder released below.
        Branding::setLogoFileForTesting(std::nullopt);
        store_.reset();
        queue_.reset();
        config_.reset();
    }

    // Without a helper: an auto-close set-up started here stays checking.
    SettingsEditor &model() {
        // Later calls return the same editor, so state carries over within a test.
        if (!model_)
            model_ = std::make_unique<SettingsEditor>(
                SettingsEditorEnvironment{*queue_, clock_, *store_, {}, {}, {}, {}, {}});
        return *model_;
    }
    // A logo choice, waited for: the file is read off the main queue, and
    // its result lands there.
    void chooseLogo(SettingsEditor &m, const fs::path &file) {
        m.chooseLogoFile(file);
        EXPECT_TRUE(m.importingLogo());
        // Gives up after about 10 s of real time (2000 sleeps of 5 ms). Pending work is run
        // without a pause; the sleep gives the reading time to finish.
        for (int i = 0; i < 2000 && m.importingLogo(); ++i) {
            if (!queue_->runPending())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A fatal failure here leaves this helper but not the calling test, which goes on to its
        // own checks.
        ASSERT_FALSE(m.importingLogo());
    }
    std::unique_ptr<test::ScopedConfigHome> config_;
    platform::VirtualClock clock_;
    std::unique_ptr<platform::MainQueue> queue_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<SettingsEditor> model_;
    std::vector<std::string> notifications_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};

TEST_F(SettingsEditorTest, RowsListSixSectionsAndCommitsKeepFindingsLast) {
    SettingsEditor &m = model();
    // Six rows for seven stored sections: Findings, stored as warnings, has no row of its own.
    ASSERT_EQ(m.rows().size(), 6u);
    EXPECT_EQ(m.rows()[3], (SectionRow{ReportSection::clipEvents, false}));

    m.setSectionVisible(ReportSection::clipEvents, true);
    // Clip Events was the one section hidden by default, so showing it empties the set.
    EXPECT_TRUE(store_->settings().hiddenSections.empty());

    // Markers (5) and Tracks (1) to the top, in their list order.
    m.moveRows({5, 1}, 0);
    // Sections that were not moved keep their order behind the two that were, and warnings is
    // stored last although it was not among the rows.
    const std::vector<std::string> order{"tracks",      "markers",      "overview", "source-files",
                                         "clip-events", "linked-media", "warnings"};
    EXPECT_EQ(store_->settings().sectionOrder, order);
    // Moving a row down lands it before the row that was at the target.
    m.moveRows({0}, 3);
    // Row 3 was source-files. With tracks taken out, markers and overview move up, so tracks lands
    // at index 2, just before source-files.
    EXPECT_EQ(store_->settings().sectionOrder[2], "tracks");

    // Every listed section unchecked: all hidden, Findings still shown.
    for (const auto &row : std::vector<SectionRow>(m.rows()))
        m.setSectionVisible(row.section, false);
    EXPECT_EQ(store_->settings().hiddenSections.size(), 6u);
    EXPECT_EQ(store_->settings().sectionOrder.back(), "warnings");
    // A second store reads the same file, which shows that the changes reached the disk and not
    // just memory.
    EXPECT_EQ(SettingsStore(store_->fileURL()).settings(), store_->settings());
}

TEST_F(SettingsEditorTest, CompanyNameIsCleanedAndASecondCommitStoresNothing) {
    SettingsEditor &m = model();
    // The two-character line break becomes one space and the outer spaces go.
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
    // A blank name is stored as no value rather than as an empty string.
    EXPECT_FALSE(store_->settings().brandName);
}

TEST_F(SettingsEditorTest, LogoChoiceResetsTheFramingAndFailuresChangeNothing) {
    SettingsEditor &m = model();
    const fs::path picture = config_->folder() / "wide.png";
    test::writeBytes(picture, test::makePNG(1200, 600, [](std::uint32_t, std::uint32_t) {
                         return std::array<std::uint8_t, 4>{1, 2, 3, 255};
                     }));
    // A framing other than the default has to be stored first, or the reset by the new logo would
    // prove nothing.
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
    EXPECT_DOUBLE_EQ(store_->settings().brandLogoOffsetY.value_or(0), -1.0 / 6);
    EXPECT_EQ(store_->settings().brandLogoOffsetX, 0.0);

    const AppSettings before = store_->settings();
    const fs::path garbage = config_->folder() / "garbage.png";
    // The name says PNG but the content does not decode, so the refusal has to come from reading
    // the file.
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
    // Removing the logo also takes back the offset of -1/6 committed above.
    EXPECT_EQ(store_->settings().brandLogoOffsetY, 0.0);
    // Removing again, with the file already gone, still succeeds.
    m.removeLogo();
    EXPECT_FALSE(m.brandingError());
}

TEST_F(SettingsEditorTest, RestoreDefaultsRunsInItsOrder) {
    SettingsEditor &m = model();
    // An empty result from installLogo means success. The editor is bypassed here, and reload()
    // further down has it read the stored state again.
    ASSERT_FALSE(Branding::installLogo(test::makePNG(40, 30, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    })));
    m.setBrandNameText("Kestrel");
    m.commitBrandName();
    m.setSectionVisible(ReportSection::markers, false);
    test::setAutoCloseSwitch(true);
    auto standard = DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier));
    standard->set(quickLookHintShownKey, true);
    m.autoClose().setQuickLookAutoClose(true);
    ASSERT_EQ(m.autoClose().quickLookState().kind, State::checking);
    m.reload();
    notifications_.clear();

    // When the scope change is announced, everything before it is done.
    std::vector<std::string> seenAtScopeChange;
    auto token =
        platform::NotificationCenter::defaultCenter().addObserver(linkedMediaScopeChangedNotification, [&] {
            // Each check adds its name or an empty string, so a failure shows which step had not
            // finished.
            seenAtScopeChange.push_back(store_->settings() == defaultSettings().normalized() ? "settings"
                                                                                             : "");
            seenAtScopeChange.push_back(Branding::hasLogo() ? "" : "logo");
            seenAtScopeChange.push_back(m.autoClose().scheduledTrustPolls() == 0 ? "polls" : "");
            seenAtScopeChange.push_back(test::autoCloseSwitch() == false ? "switch" : "");
            seenAtScopeChange.push_back(
                DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier))
                        ->value(quickLookHintShownKey)
                    ? ""
                    : "hint");
        });
    m.restoreDefaults();
    // The observer refers to locals of this test, so it must be gone before they are.
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // The queue is not run after restoreDefaults, so these must have been announced during the
    // call itself.
    EXPECT_EQ(notifications_,
              (std::vector<std::string>{settingsChangedNotification, settingsChangedNotification,
                                        linkedMediaScopeChangedNotification}));
    EXPECT_EQ(seenAtScopeChange, (std::vector<std::string>{"settings", "logo", "polls", "switch", "hint"}));
    EXPECT_EQ(m.autoClose().quickLookState().kind, State::off);
    EXPECT_EQ(m.brandName(), "");
    EXPECT_TRUE(m.linkedMediaFolderOnly());
    EXPECT_FALSE(fs::exists(test::promptRequestFile()));

    // Again, with nothing to restore: the scope change is still announced.
    notifications_.clear();
    m.restoreDefaults();
    EXPECT_EQ(notifications_, std::vector<std::string>{linkedMediaScopeChangedNotification});
}

TEST_F(SettingsEditorTest, TheViewShowsEveryControlWithItsState) {
    SettingsEditor &m = model();
    // Returns a copy or nothing. The arrow used on the results below needs a label that exists;
    // for Findings, the empty result is what is tested.
    auto find = [](const std::vector<SettingsViewItem> &items, const std::string &label) {
        for (const auto &item : items)
            if (item.label == label)
                return std::optional<SettingsViewItem>(item);
        return std::optional<SettingsViewItem>();
    };
    auto items = settingsViewItems(m);
    // Without a logo there is nothing to remove or zoom, while choosing one stays possible.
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
    m.autoClose().setQuickLookAutoClose(true);
    const std::string text = settingsViewText(settingsViewItems(m));
    EXPECT_NE(text.find("    error \"That file couldn’t be read as an image."), std::string::npos) << text;
    // The indentation, quotes and line end are part of the match, so this fixes the layout of the
    // text as well as its words.
    EXPECT_NE(text.find("    status \"Checking the accessibility bus…\" = \"spinning\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("accessibility bus (AT-SPI)"), std::string::npos) << text;
}

} // namespace
} // namespace velloc::settings
