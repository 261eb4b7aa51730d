/*
 * Checks DefaultsStore, which keeps the values of one domain in one JSON file, against real files
 * under a temporary configuration folder. The fixture points XDG_CONFIG_HOME at that folder and
 * empties the launch arguments, which lie as a layer over the stored values. Both are state of the
 * whole process, so TearDown puts them back before the next test. The tests write through one
 * store and read through another, or parse the file directly, so that they see what reached the
 * disk.
 */
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

namespace velloc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // The name is kept as a pointer, so it must outlive this object; the callers pass string
    // literals. The old value is copied, because a later setenv may invalidate what getenv
    // returned.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        // A null value removes the variable for the duration, which differs from setting it to an
        // empty one.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means that the variable did not exist before, so it is unset again and not
    // left behind empty. Nested objects unwind in reverse order, each restoring what it found.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char *name_;
    std::optional<std::string> old_;
};

class DefaultsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-defaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // This has to follow the assignment to home_, whose path it reads, and come before any
        // store is opened.
        xdg_.emplace("XDG_CONFIG_HOME", home_.c_str());
        setLaunchArguments({});
    }
    void TearDown() override {
        setLaunchArguments({});
        // Destroying the optional's content is what restores the variable.
        xdg_.reset();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    DefaultsStore store(const std::string &domain = "com.example.app") {
        auto s = DefaultsStore::open(domain);
        EXPECT_TRUE(s.has_value());
        return *s;
    }
    static void writeText(const fs::path &path, const std::string &text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    fs::path home_;
    std::optional<ScopedEnv> xdg_;
};

TEST_F(DefaultsStoreTest, ValuesPersistPerDomainInOneJSONFileEach) {
    DefaultsStore app = store("com.example.app");
    DefaultsStore group = store("GROUP.com.example.app");
    EXPECT_EQ(app.file(), home_ / "velloc" / "defaults" / "com.example.app.json");
    // Nothing has been written yet: a missing file reads as a missing value, not as an error.
    EXPECT_FALSE(app.value("flag"));

    ASSERT_TRUE(app.set("flag", false));
    ASSERT_TRUE(app.set("delay", 0.5));
    ASSERT_TRUE(app.set("path", "/tmp/out.pdf"));
    ASSERT_TRUE(group.set("flag", true));
    ASSERT_TRUE(app.set("gone", 1));
    ASSERT_TRUE(app.remove("gone"));

    // A fresh store of the same domain reads what was written.
    DefaultsStore again = store("com.example.app");
    EXPECT_EQ(again.boolValue("flag"), false);
    EXPECT_EQ(again.doubleValue("delay"), 0.5);
    EXPECT_EQ(again.stringValue("path"), "/tmp/out.pdf");
    EXPECT_FALSE(again.value("gone"));
    EXPECT_EQ(store("GROUP.com.example.app").boolValue("flag"), true);

    std::ifstream in(app.file());
    EXPECT_EQ(json::parse(in), (json{{"delay", 0.5}, {"flag", false}, {"path", "/tmp/out.pdf"}}));
    // Only the domain files and their lock files: no temporary file is left.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(app.file().parent_path()))
        names.insert(entry.path().filename().string());
    // The lock files stay after the writes, so they belong to the expected names.
    EXPECT_EQ(names,
              (std::set<std::string>{"com.example.app.json", "com.example.app.json.lock",
                                     "GROUP.com.example.app.json", "GROUP.com.example.app.json.lock"}));
}

TEST_F(DefaultsStoreTest, TypedReadsConvertWhatTheyCan) {
    // Each row gives a stored value and what the three typed reads make of it; nullopt means that
    // the read finds nothing. A number reads as a bool by being zero or not, so 2.5 gives true,
    // and words such as "YES", "no" and "True" count whatever their case. Nothing turns into a
    // string that was not stored as one, and a bool is not a number.
    struct Case {
        json stored;
        std::optional<bool> asBool;
        std::optional<double> asDouble;
        std::optional<std::string> asString;
    };
    const std::vector<Case> cases{
        {true, true, std::nullopt, std::nullopt},
        {0, false, 0.0, std::nullopt},
        {2.5, true, 2.5, std::nullopt},
        {"YES", true, std::nullopt, "YES"},
        {"no", false, std::nullopt, "no"},
        {"True", true, std::nullopt, "True"},
        {"maybe", std::nullopt, std::nullopt, "maybe"},
        {json::array({1}), std::nullopt, std::nullopt, std::nullopt},
    };
    DefaultsStore s = store();
    for (const Case &c : cases) {
        // The same key is used for every row, so each write also has to replace a value of another
        // type.
        ASSERT_TRUE(s.set("k", c.stored));
        EXPECT_EQ(s.boolValue("k"), c.asBool) << c.stored;
        EXPECT_EQ(s.doubleValue("k"), c.asDouble) << c.stored;
        EXPECT_EQ(s.stringValue("k"), c.asString) << c.stored;
    }
}

TEST_F(DefaultsStoreTest, LaunchArgumentsAreADomainOnTop) {
    DefaultsStore s = store();
    ASSERT_TRUE(s.set("ForceFailure", false));
    ASSERT_TRUE(s.set("Stored", "kept"));
    // The list is read in pairs of a name with one dash and its value. "0.25" and "[1,2]" come out
    // as a number and an array, and "-1" is taken as the value of Negative although it starts with
    // a dash. The name with two dashes is dropped, and Dangling at the end has no value to pair
    // with.
    setLaunchArguments({"/usr/bin/velloc", "-ForceFailure", "YES", "-Delay", "0.25", "-ExportTo",
                        "/tmp/a b.pdf", "--ignored", "x", "-List", "[1,2]", "-Negative", "-1", "-Dangling"});
    // The stored false is still in the file; the argument wins because it is looked up first.
    EXPECT_EQ(s.boolValue("ForceFailure"), true);
    EXPECT_EQ(s.doubleValue("Delay"), 0.25);
    EXPECT_EQ(s.stringValue("ExportTo"), "/tmp/a b.pdf");
    EXPECT_EQ(s.value("List"), json::array({1, 2}));
    EXPECT_EQ(s.doubleValue("Negative"), -1.0);
    EXPECT_FALSE(s.value("Dangling"));
    EXPECT_FALSE(s.value("-ignored"));
    EXPECT_FALSE(s.value("ignored"));
    EXPECT_EQ(s.stringValue("Stored"), "kept");
    // The arguments are never written into the file.
    std::ifstream in(s.file());
    EXPECT_EQ(json::parse(in), (json{{"ForceFailure", false}, {"Stored", "kept"}}));
}

TEST_F(DefaultsStoreTest, StoresThatCannotBeOpened) {
    // The name becomes a file name, so separators, a leading dot and control characters are
    // refused. "../escape" would otherwise leave the defaults folder.
    for (const std::string domain : {"", ".", "..", ".hidden", "a/b", "../escape", "a\nb"})
        EXPECT_FALSE(DefaultsStore::open(domain)) << domain;
    {
        // A relative XDG_CONFIG_HOME does not count, and with HOME unset there is nothing to fall
        // back on, so open gives no store.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        ScopedEnv home("HOME", nullptr);
        EXPECT_FALSE(DefaultsStore::open("com.example.app"));
    }
    {
        // Without XDG_CONFIG_HOME the folder is ~/.config.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", home_.c_str());
        auto s = DefaultsStore::open("com.example.app");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->file(), home_ / ".config" / "velloc" / "defaults" / "com.example.app.json");
    }
}

TEST_F(DefaultsStoreTest, DamagedFilesReadAsEmptyAndAreReplacedOnWrite) {
    // The last two texts are well-formed JSON that holds a true flag. Reading no flag from them
    // therefore shows that the limits on depth and size apply, not that parsing failed.
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"not JSON", "{\"flag\": tru"},
        {"not an object", "[true]"},
        {"nested too deep",
         "{\"flag\": true, \"x\": " + std::string(1000, '[') + std::string(1000, ']') + "}"},
        {"too large", "{\"flag\": true, \"pad\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const auto &[name, text] : damaged) {
        DefaultsStore s = store();
        writeText(s.file(), text);
        EXPECT_FALSE(s.value("flag")) << name;
        ASSERT_TRUE(s.set("other", 1)) << name;
        std::ifstream in(s.file());
        // Nothing of the damaged text is carried over: the new file holds the one key just set.
        EXPECT_EQ(json::parse(in), (json{{"other", 1}})) << name;
    }
    // A folder where the file should be: nothing reads, nothing is written.
    DefaultsStore s = store();
    // The loop above left a file here, which must go before a folder can take its name. The entry
    // inside keeps that folder from being empty, so it cannot simply be replaced by a file.
    fs::remove(s.file());
    fs::create_directories(s.file() / "inside");
    EXPECT_FALSE(s.value("flag"));
    EXPECT_FALSE(s.set("flag", true));
}

TEST_F(DefaultsStoreTest, ConcurrentWritersLoseNoKeys) {
    constexpr int writers = 4, keysEach = 20;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([w] {
            // Each thread opens a store of its own, so the writers share no object and meet only
            // at the file. A set that read the file, added its key and wrote it back without
            // excluding the others would drop keys written in between.
            auto s = DefaultsStore::open("com.example.app");
            for (int k = 0; k < keysEach && s; ++k)
                s->set("w" + std::to_string(w) + "k" + std::to_string(k), k);
        });
    for (auto &t : threads)
        t.join();
    DefaultsStore s = store();
    // All 4 × 20 = 80 keys must be there, each with its own number: "w2k7" holds 7.
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < keysEach; ++k)
            EXPECT_EQ(s.doubleValue("w" + std::to_string(w) + "k" + std::to_string(k)), k);
}

} // namespace
} // namespace velloc
