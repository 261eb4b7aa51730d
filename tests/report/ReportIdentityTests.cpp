// The report identity: the engine revision from the resource folder or the
// fallback, the application version passed in or "unknown", and the time
// as an internet date-time in UTC.
#include "Velloc/VellocVersion.h"
#include "Velloc/report/model/ReportIdentity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>

using namespace velloc;

namespace {

namespace fs = std::filesystem;

// Owns a new directory under the system's temporary folder and deletes it with all it holds when
// the variable goes out of scope. Each test case makes its own, so a revision file from one case
// cannot reach the next.
class ResourceFolder {
  public:
    ResourceFolder() {
        std::random_device random;
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        path_ = fs::temp_directory_path() / ("velloc-report-identity-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ResourceFolder() {
        // The overload that takes an error code does not report a failed removal by throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }
    void writeRevision(const std::string &content) const {
        // Binary mode keeps "\r\n" and invalid bytes exactly as given. The unnamed stream closes
        // at the end of the statement, so the content is written out before makeReportIdentity()
        // reads it.
        std::ofstream(path_ / "corvane-revision.txt", std::ios::binary) << content;
    }

  private:
    fs::path path_;
};

TEST(ReportIdentity, EngineRevision) {
    struct Case {
        const char *name;
        std::optional<std::string> fileContent; // none: no revision file
        std::string expected;
    };
    // White space goes only from the ends: "\tcorvane 0.1 (abc)\r\n" loses its tab and line break
    // but keeps the inner spaces. C2 A0 is a no-break space, E2 80 A8 a line separator, C2 85 a
    // next-line control and E2 80 83 an em space, so trimming has to work on characters, not
    // single bytes.
    const Case cases[] = {
        {"no revision file", std::nullopt, "corvane fallback"},
        {"plain revision", "r1234", "r1234"},
        {"leading space and trailing line break", " r1234\n", "r1234"},
        {"inner space kept", "\tcorvane 0.1 (abc)\r\n", "corvane 0.1 (abc)"},
        {"Unicode space and separators", "\xC2\xA0r1\xE2\x80\xA8\xC2\x85", "r1"},
        {"only white space and line breaks", " \n\t\r\n\xE2\x80\x83", "corvane fallback"},
        {"empty file", "", "corvane fallback"},
        {"not UTF-8", "r1\xFF", "corvane fallback"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceFolder folder;
        if (c.fileContent)
            folder.writeRevision(*c.fileContent);
        EXPECT_EQ(makeReportIdentity(1, "corvane fallback", "0.1.0", folder.path()).engineRevision,
                  c.expected);
    }
    // No resource folder at all, and a folder where the file should be.
    EXPECT_EQ(makeReportIdentity(1, "corvane", "0.1.0", fs::path()).engineRevision, "corvane");
    ResourceFolder folder;
    // A directory of that name exists but has no text to read, so existence alone must not count
    // as a revision.
    fs::create_directory(folder.path() / "corvane-revision.txt");
    EXPECT_EQ(makeReportIdentity(1, "corvane", "0.1.0", folder.path()).engineRevision, "corvane");
}

TEST(ReportIdentity, VersionIdAndTime) {
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The id is 2^63 + 1, which a signed 64-bit integer cannot hold.
    const ReportIdentity identity =
        makeReportIdentity(9223372036854775809ULL, "corvane", std::string(vellocVersion), fs::path());
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(identity.requestID, 9223372036854775809ULL);
    EXPECT_EQ(identity.appVersion, vellocVersion);
    // The shape 2026-12-13T18:06:32Z: digits except at the fixed separators.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    // Stops here on a wrong length, because the loop indexes generatedAt by the positions of
    // shape.
    ASSERT_EQ(identity.generatedAt.size(), shape.size()) << identity.generatedAt;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(identity.generatedAt[i])) != 0
                                    : identity.generatedAt[i] == shape[i])
            << identity.generatedAt;
    // Comparing as text is comparing in time: the fields have fixed widths and run from year to
    // second.
    EXPECT_GE(identity.generatedAt, internetDateTimeUTC(before));
    EXPECT_LE(identity.generatedAt, internetDateTimeUTC(after));

    EXPECT_EQ(makeReportIdentity(1, "corvane", std::nullopt, fs::path()).appVersion, "unknown");
    // Unlike the engine revision, a version passed in is kept untrimmed.
    EXPECT_EQ(makeReportIdentity(1, "corvane", " 2.0 beta\n", fs::path()).appVersion, " 2.0 beta\n");
}

TEST(ReportIdentity, InternetDateTime) {
    using namespace std::chrono;
    struct Case {
        system_clock::time_point instant;
        const char *text;
    };
    // Fractions round down, not toward zero: 999 ms past a second stays in that second, and 1 ms
    // before 1970 is 23:59:59 of the day before.
    const Case cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
        {system_clock::time_point{seconds{1797185192}}, "2026-12-13T18:06:32Z"},
        {system_clock::time_point{seconds{1797185192} + milliseconds{999}}, "2026-12-13T18:06:32Z"},
        {system_clock::time_point{milliseconds{-1}}, "1969-12-31T23:59:59Z"},
        {system_clock::time_point{seconds{951782400}}, "2000-02-29T00:00:00Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(internetDateTimeUTC(c.instant), c.text);
}

} // namespace
