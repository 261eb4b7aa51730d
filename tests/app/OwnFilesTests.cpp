// The program's own files: read only when this user alone can have written
// them, looked at through the descriptor that reads them, and saved whole with
// their folder made when it is missing; the settings, the defaults and the
// access grants read theirs by these rules.
#include "Velloc/app/AccessGrants.h"
#include "Velloc/settings/SettingsStore.h"
#include "WindowFixture.h"
#include "platform/DefaultsStore.h"
#include "platform/OwnFiles.h"
#include "support/ScopedTZ.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {
namespace {

namespace fs = std::filesystem;
using app::fixtures::TempFolder;
using platform::OwnFileRead;
using Found = OwnFileRead::Found;

// Sets the mode with chmod after the file is made, so the umask cannot change it, and returns the
// path so that a row of a table can plant its own file.
fs::path written(const TempFolder &t, const std::string &name, const std::string &text, mode_t mode) {
    const fs::path file = t.file(name, text);
    ::chmod(file.c_str(), mode);
    return file;
}

TEST(OwnFiles, ReadOnlyWhatThisUserAloneCanHaveWritten) {
    TempFolder t;
    const std::string json = R"({"a":1})";
    const fs::path good = written(t, "good.json", json, 0600);
    const fs::path link = t.path / "link.json";
    fs::create_symlink(good, link);
    const fs::path fifo = t.path / "fifo.json";
    // The test never opens the other end of this pipe, so a plain blocking open for reading would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(t.path / "folder.json");
    struct Case {
        const char *name;
        fs::path file;
        // The largest size in bytes that is still read, itself included: the seven bytes of
        // {"a":1} are read with a bound of 7 and refused with 6.
        std::size_t largest;
        Found found;
        std::string text;
    };
    const Case cases[] = {
        {"no file", t.path / "absent.json", 100, Found::nothing, ""},
        {"no path", fs::path(), 100, Found::nothing, ""},
        {"this user's", good, 100, Found::text, json},
        {"others may read it", written(t, "readable.json", json, 0644), 100, Found::text, json},
        {"exactly the bound", good, json.size(), Found::text, json},
        {"empty", written(t, "empty.json", "", 0600), 100, Found::text, ""},
        {"one byte over the bound", good, json.size() - 1, Found::refused, ""},
        {"the group may write it", written(t, "group.json", json, 0620), 100, Found::refused, ""},
        {"anyone may write it", written(t, "world.json", json, 0602), 100, Found::refused, ""},
        {"a link to this user's file", link, 100, Found::refused, ""},
        {"a pipe, never waited on", fifo, 100, Found::refused, ""},
        {"a folder", t.path / "folder.json", 100, Found::refused, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OwnFileRead read = platform::readOwnFile(c.file, c.largest);
        // The text alone cannot tell an empty file from a refused or absent one, since all three
        // give an empty string; found tells them apart.
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.text, c.text);
    }
    // The last argument bounds the nesting: with 1, {"a":1} is taken, while the array inside
    // {"a":[1]} is a second level and gives nullopt. Both are far under 100 bytes, so size plays
    // no part.
    EXPECT_EQ(platform::readOwnJSONFile(good, 100, 1), nlohmann::json({{"a", 1}}));
    EXPECT_EQ(platform::readOwnJSONFile(link, 100, 1), std::nullopt);
    EXPECT_EQ(platform::readOwnJSONFile(written(t, "deep.json", R"({"a":[1]})", 0600), 100, 1), std::nullopt);
    // Another user's file, where this test may give one away.
    if (::geteuid() == 0) {
        // Mode 0600 passes for this user's own file, and root could open this one anyway, so the
        // owner is what is left to refuse it for.
        const fs::path theirs = written(t, "theirs.json", json, 0600);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::readOwnFile(theirs, 100).found, Found::refused);
    }
}

TEST(OwnFiles, SavedWholeWithTheFolderMadeFirst) {
    TempFolder t;
    const fs::path file = t.path / "velloc" / "nested" / "settings.json";
    // An empty optional means saved; a failure comes back as its message. Neither velloc nor
    // nested exists yet, so the call has to make both.
    EXPECT_EQ(platform::saveOwnFile(file, "{}\n"), std::nullopt);
    const OwnFileRead read = platform::readOwnFile(file, 100);
    EXPECT_EQ(read.found, Found::text);
    EXPECT_EQ(read.text, "{}\n");
    EXPECT_EQ(platform::saveOwnFile(fs::path(), "{}"), "no folder of this user's own is available");
    // A plain file stands where the folder would be, so no folder can be made there; true here
    // means that an error message came back.
    EXPECT_TRUE(platform::saveOwnFile(t.file("a file") / "settings.json", "{}"));
}

// A file reached through a link, or one that others may write, is not
// believed by any store, and the file it leads to is left as it was.
TEST(OwnFiles, NoStoreBelievesAFileThroughALinkOrThatOthersMayWrite) {
    TempFolder t;
    const test::ScopedEnv config("XDG_CONFIG_HOME", (t.path / "config").c_str());

    const auto defaults = DefaultsStore::open("com.example.own");
    ASSERT_TRUE(defaults);
    const fs::path settingsFile = t.path / "config" / "velloc" / "settings.json";
    const fs::path grantsFile = t.path / "config" / "velloc" / "access-grants.json";
    const fs::path show = t.file("show.aaf");
    // Real device and inode numbers make the planted grant fit the show file, so a mismatch cannot
    // be why the load is empty.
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
            // Only one thing is wrong in each round: a link to a 0600 file elsewhere, or a regular
            // file at the store's path with mode 0666.
            const fs::path source = throughLink ? t.path / "elsewhere.json" : p.file;
            std::ofstream(source, std::ios::binary) << p.text;
            ::chmod(source.c_str(), throughLink ? 0600 : 0666);
            if (throughLink)
                fs::create_symlink(source, p.file);

            // All three stores are asked in each turn, though just one has a planted file; the
            // turns remove what they planted.
            EXPECT_NE(settings::SettingsStore::storedSettings(settingsFile).brandName, "Planted");
            EXPECT_EQ(defaults->stringValue("flag"), std::nullopt);
            EXPECT_TRUE(app::AccessGrants(grantsFile).load().empty());
            // Read after the stores were asked, to show that none of them rewrote, emptied or
            // removed the file behind the link.
            std::ifstream in(source, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), p.text);
            fs::remove(source);
            fs::remove(p.file);
        }
}

} // namespace
} // namespace velloc
