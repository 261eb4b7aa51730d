#include "Velloc/settings/Branding.h"
#include "Velloc/settings/SettingsStore.h"

#include "platform/Paths.h"
#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back.
class ScopedEnvironment {
  public:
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
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SettingsPlaces, WithoutAConfigurationFolderFilesGoToAPrivateFolderNotTheSharedOne) {
    std::string pattern = (fs::temp_directory_path() / "velloc-places-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path shared = pattern;
    ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("HOME", nullptr);
    environment.set("XDG_RUNTIME_DIR", nullptr);
    environment.set("TMPDIR", shared.c_str());

    const fs::path settingsFile = SettingsStore::defaultFileURL();
    ASSERT_FALSE(settingsFile.empty());
    EXPECT_NE(settingsFile.parent_path(), shared);
    EXPECT_EQ(settingsFile.parent_path().parent_path(), shared);
    struct stat info {};
    ASSERT_EQ(::lstat(settingsFile.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(Branding::logoFile(), settingsFile.parent_path() / "Branding" / "logo.png");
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
    EXPECT_DOUBLE_EQ(settings.normalized().brandLogoOffsetY.value_or(0), -1.0 / 6);

    Branding::setLogoFileForTesting(std::nullopt);
    fs::remove_all(folder);
}

} // namespace
} // namespace velloc::settings
