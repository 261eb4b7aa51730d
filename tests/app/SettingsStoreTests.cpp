/*
 * Checks how report settings are loaded from a JSON file, normalised and saved back, together with
 * the rules for brand names and section identifiers. The fixture gives a test a path in a new
 * temporary folder; the test writes text there, builds a store on it and compares the store's
 * value, the file and the captured log. A store loads in its constructor, so the file and the log
 * capture have to be ready before it. A commit normalises first and saves and announces only a
 * value that then differs.
 */
#include "Velloc/settings/SettingsStore.h"

#include "platform/Logger.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::LogLevel;

// Sections missing from a saved order are added after the saved ones, in this sequence.
const std::vector<std::string> defaultOrder{"overview",     "tracks",  "source-files", "clip-events",
                                            "linked-media", "markers", "warnings"};
constexpr const char *undecodable = "settings.json present but undecodable; falling back to defaults";

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The velloc folder is not created here, so a store that saves to this path must create
        // it.
        file_ = folder_ / "velloc" / "settings.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode keeps the text byte for byte, so it can be compared with what a reader leaves
    // behind.
    void writeFile(const std::string &text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }
    // Gives nullopt when there is no file. The last argument of parse turns exceptions off, so
    // broken text gives a discarded value instead of throwing.
    std::optional<json> fileJSON() const {
        std::ifstream in(file_, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return json::parse(text.str(), nullptr, false);
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(SettingsStoreTest, LoadReadsNormalisesOrFallsBackToSavedDefaults) {
    struct Case {
        const char *name;
        std::optional<std::string> file;
        std::vector<std::string> order;
        std::vector<std::string> hidden;
        std::optional<std::string> brandName;
        bool logsUndecodable;
        bool fileReplacedByDefaults;
    };
    // Expected from ["tracks","cast","tracks"]: the unknown name and the repeat are dropped, then
    // the missing sections follow in default order.
    const std::vector<std::string> afterTracks{"tracks",       "overview", "source-files", "clip-events",
                                               "linked-media", "markers",  "warnings"};
    // 200,000 characters, well below the 1 MiB limit, so the size rule does not catch it and the
    // nesting itself has to be coped with.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // One field of the wrong type rejects the whole file, while unknown or repeated names are only
    // dropped. When the saved order does not mention clip-events, that section is added to the
    // hidden ones: order [] with hidden [] gives {"clip-events"}, but order ["clip-events"] with
    // hidden [] stays empty.
    const Case cases[] = {
        {"missing file", std::nullopt, defaultOrder, {"clip-events"}, std::nullopt, false, true},
        {"not JSON", "{sectionOrder: oops", defaultOrder, {"clip-events"}, std::nullopt, true, true},
        {"a JSON array", "[]", defaultOrder, {"clip-events"}, std::nullopt, true, true},
        // Valid JSON, but more than the 1 MiB a settings file may be.
        {"over 1 MiB",
         R"({"sectionOrder":[],"hiddenSections":[],"brandName":")" + std::string(1024 * 1024, 'x') + R"("})",
         defaultOrder,
         {"clip-events"},
         std::nullopt,
         true,
         true},
        {"order as a string",
         R"({"sectionOrder":"tracks","hiddenSections":[]})",
         defaultOrder,
         {"clip-events"},
         std::nullopt,
         true,
         true},
        {"hidden list missing",
         R"({"sectionOrder":["tracks"]})",
         defaultOrder,
         {"clip-events"},
         std::nullopt,
         true,
         true},
        {"name of the wrong type",
         R"({"sectionOrder":[],"hiddenSections":[],"brandName":7})",
         defaultOrder,
         {"clip-events"},
         std::nullopt,
         true,
         true},
        {"deeply nested", deep, defaultOrder, {"clip-events"}, std::nullopt, true, true},
        {"unknown and repeated order",
         R"({"sectionOrder":["tracks","cast","tracks"],"hiddenSections":[]})",
         afterTracks,
         {"clip-events"},
         std::nullopt,
         false,
         false},
        {"clip events known and shown",
         R"({"sectionOrder":["clip-events"],"hiddenSections":[]})",
         {"clip-events", "overview", "tracks", "source-files", "linked-media", "markers", "warnings"},
         {},
         std::nullopt,
         false,
         false},
        {"warnings never hidden, repeats dropped",
         R"({"sectionOrder":["clip-events"],"hiddenSections":["warnings","markers","markers","cast"]})",
         {"clip-events", "overview", "tracks", "source-files", "linked-media", "markers", "warnings"},
         {"markers"},
         std::nullopt,
         false,
         false},
        {"hidden list without clip events in the order",
         R"({"sectionOrder":[],"hiddenSections":["markers","markers","cast"],"extra":{"a":1}})",
         defaultOrder,
         {"markers", "clip-events"},
         std::nullopt,
         false,
         false},
        {"name cleaned",
         R"({"sectionOrder":[],"hiddenSections":[],"brandName":"  Kestrel\r\nFilms  "})",
         defaultOrder,
         {"clip-events"},
         "Kestrel Films",
         false,
         false},
        {"name of only breaks",
         R"({"sectionOrder":[],"hiddenSections":[],"brandName":" \r\n "})",
         defaultOrder,
         {"clip-events"},
         std::nullopt,
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so the missing-file case really starts without a
        // file.
        fs::remove_all(folder_ / "velloc");
        if (c.file)
            writeFile(*c.file);
        // Must exist before the store, because undecodable text is reported while the constructor
        // loads it.
        platform::LogCapture capture;
        SettingsStore store(file_);
        EXPECT_EQ(store.settings().sectionOrder, c.order);
        EXPECT_EQ(store.settings().hiddenSections, c.hidden);
        EXPECT_EQ(store.settings().brandName, c.brandName);
        EXPECT_EQ(capture.contains("settings", LogLevel::error, undecodable), c.logsUndecodable);
        auto written = fileJSON();
        // A file is there after every load, since a missing one is replaced by the defaults.
        ASSERT_TRUE(written.has_value());
        if (c.fileReplacedByDefaults) {
            // The saved defaults hold just these two keys: no brand name and no framing numbers.
            EXPECT_EQ(*written, (json{{"hiddenSections", {"clip-events"}}, {"sectionOrder", defaultOrder}}));
            EXPECT_EQ(store.settings(), defaultSettings());
        } else {
            // A normalised value is not written back at load.
            EXPECT_EQ(*written, json::parse(*c.file));
        }
    }
}

// A reader that does not own the settings gets what the file holds, or the defaults, and
// leaves the file as it was, or absent.
TEST_F(SettingsStoreTest, StoredSettingsReadWithoutWriting) {
    EXPECT_EQ(SettingsStore::storedSettings(file_).hiddenSections, std::vector<std::string>{"clip-events"});
    EXPECT_FALSE(fs::exists(file_)) << "a missing file stays missing";

    const std::string text =
        R"({"sectionOrder":["markers","bogus","overview","tracks","source-files",)"
        R"("clip-events","linked-media","warnings"],"hiddenSections":["warnings","tracks"]})";
    writeFile(text);
    const AppSettings stored = SettingsStore::storedSettings(file_);
    EXPECT_EQ(stored.sectionOrder.front(), "markers");
    // The saved list has eight names; dropping "bogus" leaves the seven known sections, so none
    // has to be added.
    EXPECT_EQ(stored.sectionOrder.size(), defaultOrder.size());
    // The order names clip-events, so that section is not added to the hidden list either.
    EXPECT_EQ(stored.hiddenSections, std::vector<std::string>{"tracks"}) << "findings are never hidden";
    std::ifstream in(file_, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    // Compares the raw text, so a mere change of spacing or key order would also be noticed.
    EXPECT_EQ(kept.str(), text) << "the file is not rewritten";

    writeFile("{ not json");
    EXPECT_EQ(SettingsStore::storedSettings(file_).sectionOrder, defaultOrder);
}

TEST_F(SettingsStoreTest, WrittenFileHasSortedKeysAndReadsBackEqual) {
    SettingsStore store(file_);
    AppSettings candidate = store.settings();
    candidate.brandName = "Kestrel";
    candidate.brandLogoZoom = 1.5;
    candidate.brandLogoOffsetX = -0.25;
    candidate.brandLogoOffsetY = 0.125;
    store.commit(candidate);

    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::size_t> positions;
    // Listed alphabetically, so rising positions in the text mean that the file is sorted.
    for (const char *key : {"\"brandLogoOffsetX\"", "\"brandLogoOffsetY\"", "\"brandLogoZoom\"",
                            "\"brandName\"", "\"hiddenSections\"", "\"sectionOrder\""}) {
        positions.push_back(text.str().find(key));
        // npos is the largest value there is, so without this check a missing last key would still
        // look sorted.
        EXPECT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // A second store on the same path loads what the first one saved.
    EXPECT_EQ(SettingsStore(file_).settings(), store.settings());
}

TEST_F(SettingsStoreTest, CommitStoresSavesAndAnnouncesOnlyAChange) {
    SettingsStore store(file_);
    int announced = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    // The notification centre is shared by the whole process and the observer refers to a local
    // counter, so it is removed before the test ends.
    const auto token = center.addObserver(settingsChangedNotification, [&] { ++announced; });

    // The first commit after a first start writes the framing numbers that
    // the defaults lack.
    store.commit(store.settings());
    EXPECT_EQ(announced, 1);
    // The fallback 0.0 differs from the expected 1.0, so a missing key fails the check.
    EXPECT_EQ(fileJSON()->value("brandLogoZoom", 0.0), 1.0);

    // Equal after normalisation: nothing stored, saved or sent.
    fs::remove(file_);
    AppSettings same = store.settings();
    // The repeat is dropped and the missing sections are added, which gives the default order the
    // store already holds.
    same.sectionOrder = {"overview", "overview"};
    store.commit(same);
    EXPECT_EQ(announced, 1);
    // The file was deleted before the commit, so any save would have brought it back.
    EXPECT_FALSE(fs::exists(file_));

    AppSettings named = store.settings();
    named.brandName = "Kestrel";
    store.commit(named);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(fileJSON()->value("brandName", ""), "Kestrel");

    // A name that cleans to nothing disappears from the file.
    named.brandName = "  \n ";
    store.commit(named);
    EXPECT_EQ(announced, 3);
    EXPECT_FALSE(fileJSON()->contains("brandName"));

    store.resetToDefaults();
    // Compared with the normalised defaults, because normalising adds the framing numbers that the
    // plain defaults lack.
    EXPECT_EQ(store.settings(), defaultSettings().normalized());
    center.removeObserver(token);
}

TEST_F(SettingsStoreTest, SaveFailureIsLoggedAndSettingsStayInForce) {
    // The folder that should hold the file is a plain file.
    std::ofstream(folder_ / "velloc") << "x";
    platform::LogCapture capture;
    SettingsStore store(file_);
    AppSettings candidate = store.settings();
    candidate.brandName = "Kestrel";
    store.commit(candidate);
    EXPECT_EQ(store.settings().brandName, "Kestrel");
    bool logged = false;
    // Only the start of the message is fixed; the reason that follows it is left open.
    for (const auto &entry : capture.entries())
        logged |=
            entry.level == LogLevel::error && entry.message.rfind("failed to persist settings: ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST(BrandNameTest, NameRule) {
    const std::string seventy(70, 'a');
    std::string spaceAt60(59, 'b');
    // The space is the 60th character. The expected name keeps it, so trimming comes before the
    // cut to 60 and is not repeated after it.
    spaceAt60 += " tail of the name";
    std::string accents;
    // Each round adds an e and a combining accent, 1 + 2 = 3 bytes in UTF-8. The limit counts the
    // pair as one character, so 60 of the 61 remain, which is 180 bytes, and no accent is split
    // from its letter.
    for (int i = 0; i < 61; ++i)
        accents += "e\u0301";
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // A carriage return with its line feed becomes one space, not two. The other line breaks,
    // including the Unicode ones, become one space each.
    const Case cases[] = {
        {"  Kestrel\r\nFilms  ", "Kestrel Films"},
        {"A\nB\rC\u2028D\u2029E\u0085F", "A B C D E F"},
        {" \r\n\t ", std::nullopt},
        {"", std::nullopt},
        {seventy, std::string(60, 'a')},
        {spaceAt60, std::string(59, 'b') + " "},
        {accents, accents.substr(0, 60 * 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanedBrandName(c.in), c.out) << c.in;
}

TEST(ReportSectionTest, IdentifiersRoundTripInDefaultOrder) {
    std::vector<std::string> ids;
    for (auto section : allReportSections()) {
        ids.emplace_back(identifier(section));
        EXPECT_EQ(reportSectionFrom(identifier(section)), section);
    }
    EXPECT_EQ(ids, defaultOrder);
    // Identifiers are matched with their case, so the capital letter makes this one unknown.
    EXPECT_FALSE(reportSectionFrom("Overview").has_value());
    EXPECT_EQ(defaultSettings().hiddenSections, std::vector<std::string>{"clip-events"});
}

} // namespace
} // namespace velloc::settings
