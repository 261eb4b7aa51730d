// velloc-preview on a file it cannot read: the placeholder says what stands in
// the way (not found, no permission, a folder), not advice to open the file in
// the application, which would meet the same wall.
#include "support/ParserFixtures.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velloc::preview::test {
namespace {

using velloc::test::runTool;
using velloc::test::TempFolder;

TEST(PreviewFileProblem, ThePlaceholderSaysWhyTheFileCannotBeRead) {
    const auto tool = velloc::test::toolPath("velloc-preview");
    TempFolder dir;
    const std::string folder = dir.path("folder.aaf");
    std::filesystem::create_directory(folder);
    const std::string locked = dir.write("locked.aaf", corvane::Bytes(600, 0));
    struct Case {
        const char *name;
        std::string file;
        const char *status;
    } cases[] = {
        {"missing", dir.path("missing.aaf"), "File not found — it may have been moved, renamed or deleted"},
        {"a folder", folder, "This is a folder, not an AAF file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runTool(tool, {"--headless", "--dump", c.file});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out.rfind(std::string("placeholder: ") + c.status + "\nstatements:\n", 0), 0u)
            << run.out;
    }

    const velloc::test::UnreadableFile unreadable = velloc::test::makeUnreadable(locked);
    if (!unreadable.usable())
        GTEST_SKIP() << "the permission case is skipped: " << unreadable.skipReason;
    const auto run =
        runTool(unreadable.program(tool), unreadable.arguments(tool, {"--headless", "--dump", locked}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out.rfind("placeholder: You don’t have permission to read this file\n", 0), 0u) << run.out;
}

} // namespace
} // namespace velloc::preview::test
