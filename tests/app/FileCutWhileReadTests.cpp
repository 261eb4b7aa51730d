// Every program that reads an AAF, with the file cut short while it reads
// it (a copy still in progress): the file is shortened as soon as the
// program has mapped it, and the program ends on its own, with a Recovery
// Report that says the file is cut or with an error, never by a signal.
#include "support/AafWriter.h"
#include "support/ParserFixtures.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velloc::test;
namespace fs = std::filesystem;

// The parser fixture of that many clips.
ParserFixture fixtureOf(int clips) {
    ParserFixture fixture;
    fixture.clips = clips;
    return fixture;
}

struct CutRun {
    bool exited = false;
    int status = -1; // the exit status, or the signal that ended the program
    bool cutWhileMapped = false;
    std::string out, err;
};

std::string readAll(FILE *f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    return text;
}

// Whether the process has the file mapped.
bool maps(pid_t pid, const std::string &path) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(in, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

// Runs the program on a copy of `bytes` and cuts that copy to 4096 bytes
// once the program has mapped it.
CutRun runCutting(const fs::path &program, std::vector<std::string> args, const Bytes &bytes) {
    TempAafFile file(bytes);
    const std::string path = fs::canonical(file.path()).string();
    args.push_back(path);
    CutRun run;
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    if (!out || !err)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        std::string tool = program.string();
        std::vector<char *> argv{tool.data()};
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (!run.cutWhileMapped && maps(pid, path)) {
            run.cutWhileMapped = ::truncate(path.c_str(), 4096) == 0;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    run.out = readAll(out);
    run.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

} // namespace

TEST(FileCutWhileRead, EveryProgramEndsWithARecoveryReportOrAnError) {
    // Large enough that each program is still reading when it is cut.
    const Bytes bytes = parserFixtureBytes(fixtureOf(6000));
    std::string config = (fs::temp_directory_path() / "velloc-cut-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(config.data()), nullptr);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Case {
        const char *what;
        fs::path program;
        std::vector<std::string> args;
        // What a run that read on must show: in its output, or in its errors
        // with the failure status (a tool that prints no report).
        const char *shows;
        bool inErrors;
        // The status of a run that could not read the file at all (the cut
        // came while it was opened), which says why on its standard error
        // (the window shows an error page).
        int failure;
    };
    const Case cases[] = {
        {"corvane inspect", toolPath(), {"inspect"}, "file.shrank_while_read", false, 1},
        {"corvane walk", toolPath(), {"walk"}, "file.shrank_while_read", false, 1},
        {"corvane cfb", toolPath(), {"cfb"}, "", true, 1},
        {"corvane mobs", toolPath(), {"mobs"}, "", true, 1},
        {"velloc-report", toolPath("velloc-report"), {}, "recovery.truncated", false, 2},
        {"velloc-report --summary",
         toolPath("velloc-report"),
         {"--summary"},
         "This file appears incomplete.",
         false,
         2},
        {"the window, headless",
         toolPath("velloc"),
         {"--headless", "--script-log", "-"},
         "recovery.truncated",
         false,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CutRun run = runCutting(c.program, c.args, bytes);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.status << "\n" << run.err;
        EXPECT_TRUE(run.cutWhileMapped);
        if (!c.inErrors && run.status == 0) {
            EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out.substr(0, 600);
        } else {
            EXPECT_EQ(run.status, c.failure) << run.err;
            EXPECT_FALSE(run.err.empty());
        }
    }
    fs::remove_all(config);
}
