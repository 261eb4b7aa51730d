// `corvane help`, `corvane --help` and a bare `corvane`: the list of commands,
// where it goes and the exit status.
#include "support/TestPaths.h"
#include "support/TextLines.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using velloc::test::linesOf;
using velloc::test::runTool;
using velloc::test::ToolRun;

namespace {

// The listed line of a command: two spaces, the name, then its arguments or summary.
const std::string *lineFor(const std::vector<std::string> &lines, const std::string &name) {
    for (const std::string &line : lines)
        if (line.rfind("  " + name + " ", 0) == 0)
            return &line;
    return nullptr;
}

} // namespace

TEST(CorvaneHelp, ListsEveryCommandOnOneLine) {
    ToolRun help = runTool({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> lines = linesOf(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "usage: corvane <command> [arguments]");
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"cfb", "FILE"},
        {"dnx", "FILE"},
        {"help", ""},
        {"inspect", "FILE..."},
        {"mobs", "FILE"},
        {"mxf", "FILE"},
        {"props", "FILE STORAGE_PATH"},
        {"tables", "NAME"},
        {"walk", "FILE"},
    };
    for (const auto &[name, arguments] : commands) {
        SCOPED_TRACE(name);
        const std::string *line = lineFor(lines, name);
        ASSERT_TRUE(line) << help.out;
        // "  NAME ARGUMENTS", at least two spaces, then a summary.
        const std::string synopsis = "  " + name + (arguments.empty() ? "" : " " + arguments) + "  ";
        EXPECT_EQ(line->rfind(synopsis, 0), 0u) << *line;
        EXPECT_NE(line->find_first_not_of(' ', synopsis.size()), std::string::npos) << *line;
    }
}

TEST(CorvaneHelp, WhereTheListGoes) {
    const ToolRun help = runTool({"help"});
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool onStdout;
    };
    const std::vector<Case> cases = {
        {{"help"}, 0, true},
        {{"--help"}, 0, true},
        {{}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(c.onStdout ? run.out : run.err, help.out);
        EXPECT_EQ(c.onStdout ? run.err : run.out, "");
    }
    // An unknown command is still an error, not the list.
    ToolRun unknown = runTool({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "corvane: unknown command 'frobnicate'\n");
}
