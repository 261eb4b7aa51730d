// The banner a report from the preview offers while the preview's auto-close
// is off: wired at launch, shown once per user, and its two buttons.
#include "Velloc/app/AppDelegate.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/settings/AutoCloseSetup.h"
#include "WindowFixture.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The defaults live in a configuration folder of the test's own.
struct ConfigFolder {
    // The folder member is constructed before this body runs, so its path can be used here. The
    // old value is copied into a string because the pointer from getenv may not survive the setenv
    // below.
    ConfigFolder() {
        const char *old = ::getenv("XDG_CONFIG_HOME");
        if (old)
            previous = old;
        ::setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
    }
    // Runs before the folder member is destroyed, so the variable stops naming the folder first. A
    // variable that was set to an empty text is set again; one that did not exist is removed.
    ~ConfigFolder() {
        if (previous)
            ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    fixtures::TempFolder folder;
    std::optional<std::string> previous;
};

// Launches the application on headless parts. The constructor builds the delegate, finishes the
// launch and drains the main queue, so a test starts with the launch done. Create a ConfigFolder
// first, so that the launch works on the test's own defaults.
struct Shell : fixtures::WindowParts<app::HeadlessReportWebView> {
    Shell() : WindowParts("<html></html>", "1.0", "settings.json") {
        delegate = std::make_unique<AppDelegate>(ControllerEnvironment{
            queue, background, view, window, workspace, resources, arguments, settings,
            [](const fs::path &, std::uint64_t id) {
                // No file is parsed here: the result is made by hand and carries the id of the
                // request that asked for it.
                ReportRunResult result{ReportModel{}, ""};
                result.model.reportKind = ReportKind::standard;
                result.json =
                    json{{"report_identity", {{"request_id", id}}}, {"report_kind", "standard"}}.dump();
                return result;
            },
            nullptr, std::nullopt, nullptr,
            platform::DesktopServices{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &banner}});
        // Counts the calls that would open the settings, so a test can tell which button asked for
        // them.
        delegate->showPreferences = [this] { ++settingsShown; };
        delegate->applicationDidFinishLaunching();
        queue.runPending();
    }

    // A file handed over by the preview, shown to the end.
    void handOver(const std::string &name) {
        const fs::path file = root.file(name);
        delegate->handleIncomingURLs(std::vector<std::string>{"velloc://open?path=" + file.string()});
        queue.runPending();
        // Takes the newest background job as this file's build. At least one job must be waiting,
        // because pendingCount() - 1 wraps round at zero. The queue then runs again to deliver the
        // result.
        background.runAt(background.pendingCount() - 1);
        queue.runPending();
    }

    platform::HeadlessHintBanner banner;
    int settingsShown = 0;
    // Declared last so that it is destroyed first, while the banner and the counter it points to
    // still exist.
    std::unique_ptr<AppDelegate> delegate;
};

std::optional<DefaultsStore> standardDefaults() {
    return DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier));
}

TEST(QuickLookHintTest, ShownOnceWhileAutoCloseIsOff) {
    struct Case {
        const char *name;
        bool autoClose;
        bool shownBefore;
        bool shows;
    };
    const Case cases[] = {
        {"off, never shown", false, false, true},
        {"off, shown before", false, true, false},
        {"on", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the shown flag of one case out of the next.
        ConfigFolder config;
        // The auto-close switch is stored under the group's identifier, the shown flag under the
        // application's own.
        if (c.autoClose)
            DefaultsStore::open(std::string(QuickLookClose::applicationGroup))
                ->set(std::string(QuickLookClose::autoCloseEnabledKey), true);
        if (c.shownBefore)
            standardDefaults()->set(settings::quickLookHintShownKey, true);
        platform::LogCapture log;
        Shell shell;
        shell.handOver("show.aaf");
        // Without this check, a report that failed to render would pass for a banner rightly
        // withheld.
        ASSERT_TRUE(shell.delegate->webViewController()->reportRendered());
        EXPECT_EQ(shell.banner.isShown(), c.shows);
        if (c.shows) {
            ASSERT_EQ(shell.banner.shown.size(), 1u);
            EXPECT_EQ(
                shell.banner.shown[0],
                (std::vector<std::string>{"The preview can close by itself after you open a report from it. "
                                          "Turn that on in Settings.",
                                          "Open Settings…", "Not Now"}));
            EXPECT_TRUE(log.contains("main", platform::LogLevel::info, "quicklook-close hint shown once"));
            EXPECT_EQ(standardDefaults()->boolValue(settings::quickLookHintShownKey), true);
        }
        // Another report from the preview never shows it again.
        shell.banner.clickSecondary();
        shell.handOver("next.aaf");
        EXPECT_FALSE(shell.banner.isShown());
        // The total over both reports: the first case stays at 1, the other two at 0.
        EXPECT_EQ(shell.banner.shown.size(), c.shows ? 1u : 0u);
    }
}

TEST(QuickLookHintTest, AFileNotFromThePreviewOffersNothing) {
    ConfigFolder config;
    Shell shell;
    const fs::path file = shell.root.file("show.aaf");
    shell.delegate->handleIncomingURLs(std::vector<std::string>{file.string()});
    shell.queue.runPending();
    shell.background.runAt(0);
    shell.queue.runPending();
    ASSERT_TRUE(shell.delegate->webViewController()->reportRendered());
    EXPECT_TRUE(shell.banner.shown.empty());
}

TEST(QuickLookHintTest, TheButtons) {
    // Each button needs its own folder, because the first banner sets the flag that would suppress
    // the second.
    for (bool openSettings : {true, false}) {
        SCOPED_TRACE(openSettings ? "Open Settings…" : "Not Now");
        ConfigFolder config;
        Shell shell;
        shell.handOver("show.aaf");
        ASSERT_TRUE(shell.banner.isShown());
        if (openSettings)
            shell.banner.clickPrimary();
        else
            shell.banner.clickSecondary();
        EXPECT_FALSE(shell.banner.isShown());
        EXPECT_EQ(shell.settingsShown, openSettings ? 1 : 0);
    }
}

} // namespace
} // namespace velloc::app
