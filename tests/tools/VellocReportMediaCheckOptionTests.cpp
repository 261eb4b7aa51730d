/*
 * Runs velloc-report with media check options that lack their value or --media-check itself, and
 * with no file at all, and expects status 1, an empty standard output and a message that names the
 * mistake.
 */
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace {

using velloc::test::runTool;
using velloc::test::toolPath;

TEST(VellocReportMediaCheckOption, MisusedOptionsAreRefusedBeforeAnyFileIsRead) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // A file that cannot be read gives status 2, so status 1 shows that missing.aaf was not tried.
    const Case cases[] = {
        {{"--delivery", "/tmp", "missing.aaf"}, "--delivery needs --media-check"},
        {{"--mount-root", "/tmp", "missing.aaf"}, "--mount-root needs --media-check"},
        {{"--media-check", "missing.aaf", "--delivery"}, "--delivery needs a folder"},
        {{"--media-check", "--mount-root", "", "missing.aaf"}, "--mount-root needs a folder"},
        {{"--media-check"}, "usage: velloc-report"},
    };
    for (const Case &c : cases) {
        const velloc::test::ToolRun run = runTool(toolPath("velloc-report"), c.args);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.out.empty()) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
