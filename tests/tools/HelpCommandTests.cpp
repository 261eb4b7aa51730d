// `corvane help`, `corvane --help` and a bare `corvane`: the list of commands,
// where it goes and the exit status; --help and --version of every program.
#include "Velloc/VellocVersion.h"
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

// Every program answers --help (and -h) with its usage and --version with its
// version, both on standard output with status 0, wherever the option stands
// among its options; an unknown option is refused by its name.
TEST(ProgramOptions, HelpAndVersion) {
    const std::string version(velloc::vellocVersion);
    struct Case {
        std::string program;
        int unknownStatus;
        std::string unknownFirstLine;
    };
    const std::vector<Case> cases = {
        {"velloc", 1, "velloc: unknown option --frobnicate"},
        {"velloc-report", 1, "velloc-report: unknown option --frobnicate"},
        {"velloc-preview", 1, "velloc-preview: unknown option --frobnicate"},
        {"velloc-settings", 2, "velloc-settings: unknown option --frobnicate"},
        {"velloc-media", 2, "velloc-media: unknown option --frobnicate"},
        {"corvane", 2, "corvane: unknown command '--frobnicate'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        const std::filesystem::path program = velloc::test::toolPath(c.program);
        const ToolRun help = runTool(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: " + c.program + " ", 0), 0u) << help.out;
        if (c.program != "corvane") {
            EXPECT_NE(help.out.find("\n       " + c.program + " --help | --version\n"), std::string::npos)
                << help.out;
        }
        const ToolRun shortHelp = runTool(program, {"-h"});
        EXPECT_EQ(shortHelp.exitCode, 0);
        EXPECT_EQ(shortHelp.err, "");
        EXPECT_EQ(shortHelp.out, help.out);

        const ToolRun shown = runTool(program, {"--version"});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.err, "");
        EXPECT_EQ(shown.out, c.program + " " + version + "\n");

        const ToolRun unknown = runTool(program, {"--frobnicate"});
        EXPECT_EQ(unknown.exitCode, c.unknownStatus);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(linesOf(unknown.err).at(0), c.unknownFirstLine) << unknown.err;
    }
    // An option among a command's operands, or a "-Name" launch argument
    // without its value, is named too; -h before a file is still help.
    struct Refusal {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string firstLine;
    };
    const std::vector<Refusal> refusals = {
        {"velloc-settings", {"brand-import", "--bogus"}, 2, "velloc-settings: unknown option --bogus"},
        {"velloc-settings",
         {"--bogus", "brand-import", "logo.png"},
         2,
         "velloc-settings: unknown option --bogus"},
        {"velloc-settings", {"brand-export", "logo.png"}, 2, "velloc-settings: unknown command brand-export"},
        {"velloc-media", {"header", "-x"}, 2, "velloc-media: unknown option -x"},
        {"velloc", {"--headless", "-VellocExportPDFTo"}, 1, "velloc: unknown option -VellocExportPDFTo"},
        {"velloc-preview", {"--headless", "--dump", "-x"}, 1, "velloc-preview: unknown option -x"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.program + " " + r.args[0]);
        const ToolRun run = runTool(velloc::test::toolPath(r.program), r.args);
        EXPECT_EQ(run.exitCode, r.status);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_GE(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0], r.firstLine);
        EXPECT_EQ(lines[1].rfind("usage: " + r.program + " ", 0), 0u) << run.err;
    }
    for (const std::string program : {"velloc", "velloc-preview"}) {
        SCOPED_TRACE(program);
        const ToolRun run = runTool(velloc::test::toolPath(program), {"-h", "Reel 1.aaf"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("usage: " + program + " ", 0), 0u) << run.out;
    }
    // velloc's help names the launch arguments the export is asked with, after
    // its usage lines and the line of the standard options.
    const std::string vellocHelp = runTool(velloc::test::toolPath("velloc"), {"--help"}).out;
    const auto standardLine = vellocHelp.find("       velloc --help | --version\n");
    for (const std::string name : {"-VellocExportPDFTo PATH", "-VellocPaperSize a4|letter"}) {
        const auto note = vellocHelp.find("\n  " + name + " ");
        EXPECT_NE(note, std::string::npos) << vellocHelp;
        EXPECT_GT(note, standardLine) << vellocHelp;
    }

    // After other options too; a file named so after "--" is still a file.
    const std::filesystem::path report = velloc::test::toolPath("velloc-report");
    EXPECT_EQ(runTool(report, {"--summary", "--version"}).out, "velloc-report " + version + "\n");
    const ToolRun headless = runTool(velloc::test::toolPath("velloc"), {"--headless", "--help"});
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_EQ(headless.out.rfind("usage: velloc ", 0), 0u) << headless.out;
    const ToolRun named = runTool(report, {"--", "--help"});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "velloc-report: --help: no such file\n");
}
