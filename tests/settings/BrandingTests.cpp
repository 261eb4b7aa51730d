/*
 * Tests the brand shown on reports, from the stored logo and settings to the statements the page
 * receives. installLogo and deleteLogo change the file and the cached logo together, snapshot
 * joins the settings with that cache, and pageBrand turns the snapshot into what the page calls
 * carry. The logo path and its cache are shared by the whole process, so the fixture points them
 * at a temporary folder for each test and puts them back afterwards. Changes are counted through
 * the settings notification.
 */
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/SettingsStore.h"

#include "Velloc/report/model/JSONStringLiteral.h"
#include "Velloc/session/HeadlessReportPage.h"
#include "Velloc/session/PageCall.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ClampFraming, KeepsTheLogoWithinItsLimits) {
    struct Case {
        const char *name;
        std::optional<double> aspect;
        double zoom, offsetX, offsetY;
        LogoFraming expected;
    };
    // The expected offsets follow a limit of |1 - zoom × factor| / 2 on each axis. With no logo
    // both factors are 1, so zoom 2 allows 0.5, zoom 0.25 allows 0.375 and zoom 1 allows nothing.
    // Aspect 1/2 has a horizontal factor of 0.375, which gives (1 - 0.375) / 2 = 0.3125. Zoom
    // itself is held between 0.25 and 4. NaN becomes zoom 1 or offset 0, while an infinity goes to
    // the nearest limit. An aspect that is zero, negative or not finite counts as no logo.
    const Case cases[] = {
        // Aspect 2: horizontal factor 1, vertical 2/3; at zoom 1 only the
        // vertical offset may move, by 1/6.
        {"1200x600 logo", 2.0, 1, 0.3, -0.5, {1, 0, -1.0 / 6}},
        {"zoom 10", 2.0, 10, 0, 0, {4, 0, 0}},
        {"zoom 0.1", 2.0, 0.1, 0, 0, {0.25, 0, 0}},
        {"zoom NaN", 2.0, nan, nan, nan, {1, 0, 0}},
        {"zoom +inf", std::nullopt, inf, 0, 0, {4, 0, 0}},
        {"zoom -inf", std::nullopt, -inf, 0, 0, {0.25, 0, 0}},
        {"zoom exactly 0.25", std::nullopt, 0.25, 1, -1, {0.25, 0.375, -0.375}},
        {"no logo at zoom 1", std::nullopt, 1, 0.4, -0.4, {1, 0, 0}},
        {"no logo at zoom 2", std::nullopt, 2, 0.7, -0.7, {2, 0.5, -0.5}},
        {"aspect 0", 0.0, 2, 0.7, 0.2, {2, 0.5, 0.2}},
        {"aspect negative", -3.0, 2, -0.7, 0.2, {2, -0.5, 0.2}},
        {"aspect infinite", inf, 2, 0.7, -0.9, {2, 0.5, -0.5}},
        {"aspect NaN", nan, 1, 0.7, 0.7, {1, 0, 0}},
        {"infinite offsets", std::nullopt, 2, inf, -inf, {2, 0.5, -0.5}},
        // A tall logo (aspect 1/2) fills the height and may slide sideways.
        {"tall logo", 0.5, 1, 0.5, 0.5, {1, 0.3125, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LogoFraming f = clampFraming(c.aspect, c.zoom, c.offsetX, c.offsetY);
        // The comparison allows for rounding, as -1/6 needs, and fails on NaN, so a NaN that got
        // through the clamping would show up here.
        EXPECT_DOUBLE_EQ(f.zoom, c.expected.zoom);
        EXPECT_DOUBLE_EQ(f.offsetX, c.expected.offsetX);
        EXPECT_DOUBLE_EQ(f.offsetY, c.expected.offsetY);
    }
}

// Gives each test its own logo path and counts the change notifications. The folders below the
// temporary one are not created here, so installLogo has to make them itself. The observer
// captures this fixture and must be removed before the fixture goes away.
class BrandingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-brand-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
        // call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        logo_ = folder_ / "velloc" / "Branding" / "logo.png";
        setLogoFileForTesting(logo_);
        token_ = platform::NotificationCenter::defaultCenter().addObserver(settingsChangedNotification,
                                                                           [this] { ++changes_; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        setLogoFileForTesting(std::nullopt);
        fs::remove_all(folder_);
    }

    // All pixels are the same because only the size matters to these tests: the aspect is width
    // over height, so 120 by 60 gives 2 and 30 by 40 gives 0.75.
    std::vector<std::uint8_t> logoPNG(std::uint32_t w, std::uint32_t h) {
        return test::makePNG(w, h, [](std::uint32_t, std::uint32_t) {
            return std::array<std::uint8_t, 4>{9, 8, 7, 255};
        });
    }

    fs::path folder_;
    fs::path logo_;
    platform::NotificationCenter::Token token_ = 0;
    int changes_ = 0;
};

TEST_F(BrandingTest, InstallAndDeleteKeepTheCacheInStepWithTheFile) {
    EXPECT_FALSE(hasLogo());
    EXPECT_FALSE(cachedLogo().dataURI);

    const auto png = logoPNG(120, 60);
    // The result holds an error when something went wrong, so an empty one means success.
    ASSERT_FALSE(installLogo(png));
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(hasLogo());
    const CachedLogo logo = cachedLogo();
    ASSERT_TRUE(logo.dataURI);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(logo.dataURI->rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    EXPECT_EQ(logo.dataURI->find('\n'), std::string::npos);
    // A missing aspect becomes 0 and fails the comparison instead of being read from an empty
    // optional.
    EXPECT_DOUBLE_EQ(logo.aspect.value_or(0), 2.0);
    // Nothing but the stored file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(logo_.parent_path()), fs::directory_iterator()), 1);

    EXPECT_TRUE(deleteLogo());
    EXPECT_EQ(changes_, 2);
    EXPECT_FALSE(hasLogo());
    EXPECT_FALSE(cachedLogo().dataURI);
    EXPECT_FALSE(cachedLogo().aspect);

    // Deleting again is silent and still succeeds.
    platform::LogCapture log;
    EXPECT_TRUE(deleteLogo());
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(BrandingTest, CacheLoadsOnceFromAFileAndTreatsAnUnreadableOneAsNoLogo) {
    fs::create_directories(logo_.parent_path());
    test::writeBytes(logo_, logoPNG(30, 40));
    // Setting the path again, even to the same file, drops the cached logo, so the next cachedLogo
    // call reads the file just written.
    setLogoFileForTesting(logo_);
    EXPECT_DOUBLE_EQ(cachedLogo().aspect.value_or(0), 0.75);
    // A change behind the application's back is not seen.
    test::writeBytes(logo_, {'x'});
    EXPECT_DOUBLE_EQ(cachedLogo().aspect.value_or(0), 0.75);

    // The file now holds a single byte that is no image. Once the cache is dropped this shows as
    // no logo, and snapshot, which takes its aspect from the cache, has none either.
    setLogoFileForTesting(logo_);
    EXPECT_FALSE(cachedLogo().dataURI);
    EXPECT_FALSE(snapshot(defaultSettings()).logoAspect);
}

// What another program changes on disk while a window is open (a logo that
// velloc-settings brand-import stores with its framing reset, a name) is taken
// in and announced once, as a change made in Settings is; nothing is announced
// when the files hold what the window already shows.
TEST_F(BrandingTest, ChangesOnDiskAreAdoptedAndAnnouncedOnce) {
    const fs::path file = folder_ / "velloc" / "settings.json";
    SettingsStore window(file);
    ASSERT_FALSE(installLogo(logoPNG(30, 40)));
    AppSettings framed = window.settings();
    framed.brandLogoZoom = 2;
    framed.brandLogoOffsetY = 0.2;
    window.commit(framed);
    struct Case {
        const char *name;
        std::function<void()> elsewhere; // what the other program does
        bool announced;
        double aspect;
        std::optional<std::string> brandName;
        double zoom;
    };
    // The cases run in order on the same files, each starting from what the one before left: the
    // aspect stays 3 and the name stays set once they have changed.
    const Case cases[] = {
        {"nothing changed", [] {}, false, 0.75, std::nullopt, 2},
        {"a logo imported with its framing reset",
         [&] {
             // Written straight to the file, because installLogo would also update this process's
             // cache and leave nothing to adopt.
             test::writeBytes(logo_, logoPNG(120, 40));
             AppSettings reset = SettingsStore::storedSettings(file);
             reset.brandLogoZoom = 1;
             reset.brandLogoOffsetY = 0;
             SettingsStore(file).commit(reset);
         },
         true, 3, std::nullopt, 1},
        {"the same logo written again", [&] { test::writeBytes(logo_, logoPNG(120, 40)); }, false, 3,
         std::nullopt, 1},
        {"a name only",
         [&] {
             AppSettings named = SettingsStore::storedSettings(file);
             named.brandName = "Tidewater Post";
             SettingsStore(file).commit(named);
         },
         true, 3, "Tidewater Post", 1},
        {"an unreadable settings file keeps what is shown", [&] { test::writeBytes(file, {'{'}); }, false, 3,
         "Tidewater Post", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.elsewhere();
        // Reset after elsewhere() has run, since its second SettingsStore lives in this process
        // and may notify the same centre. Only what adoptChangesOnDisk announces is counted.
        changes_ = 0;
        window.adoptChangesOnDisk();
        // The imported logo changes both the image and the settings, yet counts as one
        // announcement.
        EXPECT_EQ(changes_, c.announced ? 1 : 0);
        EXPECT_DOUBLE_EQ(cachedLogo().aspect.value_or(0), c.aspect);
        EXPECT_EQ(window.settings().brandName, c.brandName);
        EXPECT_DOUBLE_EQ(window.settings().brandLogoZoom.value_or(0), c.zoom);
    }
}

TEST_F(BrandingTest, AFailedInstallChangesNothing) {
    // The logo's folder cannot be made: a file stands where it would go.
    test::writeBytes(folder_ / "blocker", {'x'});
    setLogoFileForTesting(folder_ / "blocker" / "Branding" / "logo.png");
    EXPECT_FALSE(cachedLogo().dataURI);
    platform::LogCapture log;
    // A path that runs through a regular file fails with ENOTDIR, which the table in the next test
    // maps to storeFailed.
    EXPECT_EQ(installLogo(logoPNG(10, 10)), BrandingError::storeFailed);
    EXPECT_EQ(changes_, 0);
    EXPECT_FALSE(cachedLogo().dataURI);
    // One failure gives one log entry, in contrast to deleting a logo that is not there, which
    // logs nothing.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message.rfind("failed to store brand logo: ", 0), 0u);
}

// A logo that cannot be stored is told by what stopped it, never as an image that could not be
// prepared: no room on the disk, a folder it may not write in, or, for any other cause, that it
// was not saved.
TEST(BrandingStoreError, SaysWhatStoppedTheLogoBeingSaved) {
    struct Case {
        int error;
        BrandingError expected;
        const char *says;
    };
    // Takes errno values. Full disk and exceeded quota share one error, the three refusals to
    // write share another, and ENOTDIR and EIO stand for the remaining causes.
    const Case cases[] = {
        {ENOSPC, BrandingError::diskFull, "is full"},
        {EDQUOT, BrandingError::diskFull, "is full"},
        {EACCES, BrandingError::folderNotWritable, "may not write in its settings folder"},
        {EPERM, BrandingError::folderNotWritable, "may not write in its settings folder"},
        {EROFS, BrandingError::folderNotWritable, "may not write in its settings folder"},
        {ENOTDIR, BrandingError::storeFailed, "couldn’t be saved in Velloc’s settings folder"},
        {EIO, BrandingError::storeFailed, "couldn’t be saved in Velloc’s settings folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(storeError(c.error), c.expected);
        const std::string text = errorText(storeError(c.error));
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("PNG"), std::string::npos) << text;
    }
    // This error does not come from an errno value, so its text is checked apart from the table.
    const std::string none = errorText(BrandingError::noSettingsFolder);
    EXPECT_NE(none.find("no settings folder"), std::string::npos) << none;
    EXPECT_NE(none.find("XDG_CONFIG_HOME"), std::string::npos) << none;
}

TEST_F(BrandingTest, SnapshotCleansTheNameAndClampsWithTheLogoAspect) {
    ASSERT_FALSE(installLogo(logoPNG(120, 60)));
    AppSettings settings = defaultSettings();
    // The expected name shows the rules: the spaces at both ends go, the pair \r\n becomes one
    // space and not two, and the line separator U+2028 becomes a space as well.
    settings.brandName = "  Kestrel\r\nPost\u2028Sound  ";
    settings.brandLogoZoom = 1;
    settings.brandLogoOffsetX = 0.3;
    settings.brandLogoOffsetY = -0.5;
    const Snapshot s = snapshot(settings);
    EXPECT_EQ(s.name, "Kestrel Post Sound");
    EXPECT_EQ(s.logoDataURI, cachedLogo().dataURI);
    EXPECT_EQ(s.logoAspect, 2.0);
    EXPECT_DOUBLE_EQ(s.framing.zoom, 1);
    // The offsets are clamped with the aspect of the installed logo, 120 / 60 = 2. Without a logo,
    // zoom 1 would force the vertical offset to 0 too.
    EXPECT_DOUBLE_EQ(s.framing.offsetX, 0);
    EXPECT_DOUBLE_EQ(s.framing.offsetY, -1.0 / 6);

    // A name of nothing but white space counts as no name, not as an empty one.
    settings.brandName = " \n \r\n ";
    EXPECT_FALSE(snapshot(settings).name);
}

TEST_F(BrandingTest, SnapshotsDifferOnAnyFieldEvenATinyZoom) {
    AppSettings settings = defaultSettings();
    settings.brandLogoZoom = 2;
    const Snapshot base = snapshot(settings);
    EXPECT_EQ(base, snapshot(settings));

    // Zoom is compared exactly. A tolerance here would make a very small adjustment look like no
    // change.
    settings.brandLogoZoom = 2.0000001;
    EXPECT_NE(base, snapshot(settings));
    // Each step undoes the one before, so only a single field differs from base at a time.
    settings.brandLogoZoom = 2;
    settings.brandName = "Kestrel";
    EXPECT_NE(base, snapshot(settings));
    settings.brandName.reset();
    ASSERT_FALSE(installLogo(logoPNG(10, 10)));
    EXPECT_NE(base, snapshot(settings));
}

TEST_F(BrandingTest, TheHeadlessPageTakesTheBrand) {
    ASSERT_FALSE(installLogo(logoPNG(40, 30)));
    AppSettings settings = defaultSettings();
    settings.brandName = "Kestrel \"Post\"";
    const Snapshot s = snapshot(settings);

    platform::VirtualClock clock;
    platform::MainQueue queue(clock);
    app::HeadlessReportWebView page(queue);
    std::vector<platform::ScriptResult> results;
    // The empty snapshot follows the full one to show that a brand can be taken away again: its
    // text fields reach the page as null and its framing as zoom 1 with no offsets.
    for (const Snapshot &pushed : {s, Snapshot{}})
        app::sendToPage(page, page::applyBrand(pageBrand(pushed)),
                        [&](const platform::ScriptResult &r) { results.push_back(r); });
    // Lets whatever the page put on the queue run before the results are counted; there must be
    // one for each snapshot pushed.
    queue.runPending();
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results)
        EXPECT_FALSE(r.error) << *r.error;
    EXPECT_EQ(page.statements()[1], "window.applyBrand(null, null, null, 1.0, 0.0, 0.0);");
    EXPECT_NE(
        page.statements()[0].find("window.applyBrand(\"Kestrel \\\"Post\\\"\", \"data:image\\/png;base64,"),
        std::string::npos)
        << page.statements()[0];
}

// The brand's name is a text like any other the page gets: written with the
// page calls' one quoting rule (nothing in it can close the script element a
// printed report inlines it in), and the empty text when it is not UTF-8.
TEST_F(BrandingTest, TheNameReachesThePageAsEveryOtherText) {
    struct Case {
        const char *what;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"markup and a closing script tag", "</script><b>Kestrel</b>", "</script><b>Kestrel</b>"},
        {"bytes that are not UTF-8", "Kestrel \xff Post", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppSettings settings = defaultSettings();
        settings.brandName = c.name;
        const page::Brand brand = pageBrand(snapshot(settings));
        page::RenderWindowReport render;
        render.brand = brand;
        render.reportJSON = "{}";
        // Both ways the name can reach the page are checked: the call that applies a brand to an
        // open page and the one that renders a report with its brand.
        for (const page::Call &call : {page::applyBrand(brand), page::windowRender(render)}) {
            std::string script;
            // Building the script must not throw even for the name with the bad byte.
            ASSERT_NO_THROW(script = page::script(call));
            EXPECT_EQ(script.find('<'), std::string::npos) << script;
        }
        // The name inside the call is still the plain text, markup included; escaping happens only
        // when page::script writes it out. std::get throws if the call is of another kind, which
        // fails the test.
        const auto applied = std::get<page::ApplyBrand>(page::applyBrand(brand));
        EXPECT_EQ(applied.brand.name, c.shown);
        const auto rendered = std::get<page::RenderWindowReport>(page::windowRender(render));
        EXPECT_EQ(rendered.brand.name, c.shown);
        EXPECT_NE(
            page::script(rendered).find("window.Velloc.brandName = " + jsonStringLiteral(c.shown) + ";\n"),
            std::string::npos);
    }
}

} // namespace
} // namespace velloc::settings::Branding
