// velloc-preview --headless --dump on every sample: the report page is shown,
// and for a report with media the dump ends with the check's result for the
// preview's own request.
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velloc::preview::test {
namespace {

// Runs the command line tool once per sample and reads its output: the page text must come first,
// followed by the statements run on the page. A report with media must also show the checking
// state and a result that parses back to request 1, the first id in each new process. The test is
// skipped without samples.
TEST(PreviewCorpus, EverySampleShowsItsReport) {
    const auto samples = velloc::test::sampleAAFFiles();
    if (samples.empty())
        GTEST_SKIP() << "no samples (set VELLOC_SAMPLES)";
    const auto tool = velloc::test::toolPath("velloc-preview");
    int withMedia = 0;
    for (const auto &sample : samples) {
        SCOPED_TRACE(sample.string());
        const auto run = velloc::test::runTool(tool, {"--headless", "--dump", sample.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // rfind with position 0 only matches at the very start, so this is a prefix test.
        EXPECT_EQ(run.out.rfind("page:\nCollapse all Expand all\nstatements:\n", 0), 0u)
            << run.out.substr(0, 200);
        EXPECT_NE(run.err.find("perf report-visible " + sample.filename().string() + " request=1"),
                  std::string::npos);

        // The last statement, when the report names media.
        const std::string applyPrefix = "window.applyMediaCheck && window.applyMediaCheck(";
        const auto last = run.out.rfind(applyPrefix);
        if (last == std::string::npos) {
            EXPECT_EQ(run.out.find("window.setMediaCheckState"), std::string::npos);
            continue;
        }
        ++withMedia;
        EXPECT_NE(run.out.find("window.setMediaCheckState && window.setMediaCheckState(1, \"checking\");"),
                  std::string::npos);
        const std::string statement = run.out.substr(last);
        ASSERT_EQ(statement.substr(statement.size() - 4), ");\n\n");
        // Cuts off the call's prefix and the four closing characters, leaving a string literal
        // whose content is JSON again, hence two parses. With exceptions turned off, bad text
        // gives a discarded value that fails the type checks.
        const auto literal = nlohmann::json::parse(
            statement.substr(applyPrefix.size(), statement.size() - applyPrefix.size() - 4), nullptr, false);
        ASSERT_TRUE(literal.is_string());
        const auto payload = nlohmann::json::parse(literal.get<std::string>(), nullptr, false);
        ASSERT_TRUE(payload.is_object());
        EXPECT_EQ(payload.value("request_id", 0), 1);
    }
    EXPECT_GT(withMedia, 0) << "some samples link media";
}

} // namespace
} // namespace velloc::preview::test
