// The settings, the defaults and the access grants read their files by the
// rules of the program's own files: a file reached through a link, or one
// that others may write, is not believed, and the file it leads to is left
// as it was.
#include "Velloc/app/AccessGrants.h"
#include "Velloc/settings/SettingsStore.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace velloc {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as planted for the comparison; a file that cannot be opened
// reads as an empty text, which differs from each planted one.
std::string text(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OwnFileStores, NoStoreBelievesAFileThroughALinkOrThatOthersMayWrite) {
    std::string pattern = (fs::temp_directory_path() / "velloc-own-stores-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and the
    // folder's path is taken from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may not survive the setenv below; nullopt keeps a
    // variable that was unset apart from one set to an empty text, so the end of the test can
    // unset it again.
    const std::optional<std::string> savedConfig = config ? std::optional<std::string>(config) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

    const auto defaults = DefaultsStore::open("com.example.own");
    ASSERT_TRUE(defaults);
    const fs::path settingsFile = folder / "config" / "velloc" / "settings.json";
    const fs::path grantsFile = folder / "config" / "velloc" / "access-grants.json";
    const fs::path show = folder / "show.aaf";
    std::ofstream(show) << "x";
    // The planted grant carries the show file's real device and inode, so the empty load below
    // cannot come from a grant that names some other file.
    const auto identity = app::fileIdentity(show);
    ASSERT_TRUE(identity);
    struct Planted {
        const char *store;
        fs::path file;
        std::string text;
    };
    const Planted planted[] = {
        {"settings", settingsFile, R"({"sectionOrder":[],"hiddenSections":[],"brandName":"Planted"})"},
        {"defaults", defaults->file(), R"({"flag":"planted"})"},
        {"access grants", grantsFile,
         "{\"" + show.string() + "\":{\"device\":" + std::to_string(identity->device) +
             ",\"inode\":" + std::to_string(identity->inode) + "}}"},
    };
    for (const bool throughLink : {true, false})
        for (const Planted &p : planted) {
            SCOPED_TRACE(std::string(p.store) + (throughLink ? ", through a link" : ", others may write it"));
            fs::create_directories(p.file.parent_path());
            fs::remove(p.file);
            // In the link round the text lies elsewhere with mode 0600, so the link alone is
            // wrong; in the other round it lies at the store's own path with mode 0666.
            const fs::path source = throughLink ? folder / "elsewhere.json" : p.file;
            std::ofstream(source, std::ios::binary) << p.text;
            ::chmod(source.c_str(), throughLink ? 0600 : 0666);
            if (throughLink)
                fs::create_symlink(source, p.file);

            EXPECT_NE(settings::SettingsStore::storedSettings(settingsFile).brandName, "Planted");
            EXPECT_EQ(defaults->stringValue("flag"), std::nullopt);
            EXPECT_TRUE(app::AccessGrants(grantsFile).load().empty());
            EXPECT_EQ(text(source), p.text);
            // In the second round both names are the same path; the second remove then finds
            // nothing and returns false without throwing.
            fs::remove(source);
            fs::remove(p.file);
        }

    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
}

} // namespace
} // namespace velloc
