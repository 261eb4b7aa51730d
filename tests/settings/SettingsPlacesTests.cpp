/*
 * Checks where settings, branding and access grants may be kept, and how framing numbers depend on
 * the stored logo. One test removes the folder variables, points TMPDIR at a folder of planted
 * links, runs each store and compares that folder before and after. The other redirects the logo
 * file to a temporary folder and normalises the same settings before and after installing a logo.
 * Both change process-wide state, so each has to put it back.
 */
#include "Velloc/app/AccessGrants.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/SettingsStore.h"

#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back.
class ScopedEnvironment {
  public:
    // Records the value a name had before its first change here; a second call leaves that record
    // alone, so the destructor returns to the state before the test. The old value is copied
    // because setenv may invalidate the pointer getenv returned.
    void set(const char *name, const char *value) {
        if (!saved_.count(name)) {
            const char *old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto &[name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

  private:
    // An empty optional means the variable was unset, which is not the same as set to "".
    std::map<std::string, std::optional<std::string>> saved_;
};

// Without HOME and XDG_CONFIG_HOME no file the programs keep has a place: none
// goes to a temporary folder, shared or private, where another user could
// plant a link (here at every name the old stores wrote there) or read it.
// Each store refuses and says why; nothing in the temporary folder changes.
TEST(SettingsPlaces, WithoutAConfigurationFolderNothingIsStoredAndNoPlantedLinkIsFollowed) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a mutable string
    // and holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "velloc-places-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path shared = pattern;
    const fs::path victim = shared / "victim";
    std::ofstream(victim) << "untouched";
    const std::string privateFolder = "velloc-" + std::to_string(::getuid());
    ASSERT_TRUE(fs::create_directory(shared / privateFolder));
    ::chmod((shared / privateFolder).c_str(), 0700);
    for (const fs::path &planted : {shared / "access-grants.json.tmp", shared / "access-grants.json",
                                    shared / privateFolder / "settings.json"})
        fs::create_symlink(victim, planted);
    ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("HOME", nullptr);
    environment.set("XDG_RUNTIME_DIR", nullptr);
    // Set after the folder was made, so a store falling back to the temporary directory would now
    // land among the planted links.
    environment.set("TMPDIR", shared.c_str());
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(shared))
            names.insert(entry.path().string());
        return names;
    };
    // Taken once the links exist. The listing holds names alone, which is why the victim's content
    // is compared separately at the end.
    const auto before = listing();

    EXPECT_EQ(SettingsStore::defaultFileURL(), fs::path());
    EXPECT_EQ(Branding::logoFile(), fs::path());
    EXPECT_EQ(app::accessGrantsFileURL(), fs::path());
    EXPECT_FALSE(DefaultsStore::open("com.example.app"));

    platform::LogCapture log;
    SettingsStore store(SettingsStore::defaultFileURL());
    AppSettings changed = store.settings();
    changed.brandName = "Studio";
    store.commit(changed);
    EXPECT_EQ(store.settings().brandName, "Studio") << "kept for as long as the program runs";
    EXPECT_TRUE(log.contains("settings", platform::LogLevel::error,
                             "failed to persist settings: no folder of this user's own is available"));
    // The 2 × 1 image is valid, so the refusal must come from the missing folder and not from the
    // picture.
    EXPECT_EQ(Branding::installLogo(test::makePNG(2, 1,
                                                  [](std::uint32_t, std::uint32_t) {
                                                      return std::array<std::uint8_t, 4>{0, 0, 0, 255};
                                                  })),
              Branding::BrandingError::noSettingsFolder);
    const fs::path show = shared / privateFolder / "show.aaf";
    std::ofstream(show) << "aaf";
    app::AccessGrants grants;
    grants.rememberAccess(show);
    EXPECT_TRUE(grants.load().empty());
    EXPECT_TRUE(log.contains("access", platform::LogLevel::error,
                             "could not store access grants: no folder of this user's own is available"));
    // Removed before the second listing, or the test's own file would count as a change.
    fs::remove(show);

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
    EXPECT_EQ(listing(), before);
    for (const fs::path &planted : {shared / "access-grants.json.tmp", shared / "access-grants.json"})
        EXPECT_TRUE(fs::is_symlink(planted)) << planted;
    fs::remove_all(shared);
}

TEST(SettingsPlaces, NormalisedFramingFollowsTheStoredLogo) {
    std::string pattern = (fs::temp_directory_path() / "velloc-places-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    Branding::setLogoFileForTesting(folder / "logo.png");

    AppSettings settings = defaultSettings();
    settings.brandLogoOffsetY = -0.5;
    // No logo: at zoom 1 nothing may move, and every number is written.
    AppSettings plain = settings.normalized();
    EXPECT_EQ(plain.brandLogoZoom, 1.0);
    EXPECT_EQ(plain.brandLogoOffsetX, 0.0);
    EXPECT_EQ(plain.brandLogoOffsetY, 0.0);

    ASSERT_FALSE(Branding::installLogo(test::makePNG(1200, 600, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    })));
    // The same -0.5 that became 0 without a logo is now cut to -1/6, the room a 1200 × 600 logo
    // has at zoom 1. A missing offset would read as 0 and fail the comparison.
    EXPECT_DOUBLE_EQ(settings.normalized().brandLogoOffsetY.value_or(0), -1.0 / 6);

    // The override is cleared before its folder goes, so later tests in this process don't look
    // for a logo in a deleted place.
    Branding::setLogoFileForTesting(std::nullopt);
    fs::remove_all(folder);
}

} // namespace
} // namespace velloc::settings
