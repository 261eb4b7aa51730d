// The tool's outcome command over every real sample in one process: every file gets an
// outcome, files with a composition are readable, and a file without one
// gives its recovered facts.
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs the tool with these arguments (no shell), capturing standard output.
ToolRun runTool(const std::vector<std::string> &args) {
    ToolRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> argv;
        std::string tool = velloc::test::toolPath().string();
        argv.push_back(tool.data());
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[65536];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Samples that hold no CompositionMob at all.
const std::set<std::string> withoutComposition = {"marker-over-audio.aaf"};

} // namespace

TEST(OutcomeCorpus, EverySampleGetsItsOutcomeInOneProcess) {
    auto files = velloc::test::sampleAAFFiles();
    if (velloc::test::samplesDir().empty() || files.empty())
        GTEST_SKIP() << "no samples folder";
    std::vector<std::string> args{"inspect"};
    for (const auto &f : files)
        args.push_back(f.string());
    ToolRun run = runTool(args);
    ASSERT_EQ(run.exitCode, 0);

    std::istringstream lines(run.out);
    std::string line;
    std::size_t i = 0, readable = 0;
    std::set<std::string> seenEmpty;
    while (std::getline(lines, line)) {
        ASSERT_LT(i, files.size());
        const auto &file = files[i++];
        SCOPED_TRACE(file.string());
        auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json.at("file"), file.string());
        std::string outcome = json.at("outcome");
        std::string name = file.filename().string();
        if (withoutComposition.count(name)) {
            ASSERT_EQ(outcome, "noReadableSequence");
            const auto &facts = json.at("recovered_facts");
            EXPECT_EQ(facts.at("reason").at("code"), "sequence.none_found");
            EXPECT_GT(facts.at("source_size_bytes").get<std::int64_t>(), 0);
            EXPECT_TRUE(facts.at("compositions").empty());
            EXPECT_FALSE(facts.at("identifications").empty());
            continue;
        }
        ASSERT_EQ(outcome, "readable") << line.substr(0, 400);
        // Only readable files take a registration number.
        std::string prefix = "corvane-doc-" + std::to_string(++readable) + "-";
        EXPECT_EQ(json.at("document_token").get<std::string>().rfind(prefix, 0), 0u);
        const auto &document = json.at("document");
        EXPECT_EQ(document.at("parse_status"), "ok");
        EXPECT_EQ(document.at("source_file"), file.string());
        if (name == "MC_Empty.aaf" || name == "DR_Empty.aaf") {
            seenEmpty.insert(name);
            EXPECT_FALSE(document.at("composition").is_null());
            // An empty timeline may still keep its empty tracks (DR_Empty.aaf has one
            // sound slot with nothing on it); what matters is that nothing plays.
            for (const auto &track : document.at("tracks"))
                EXPECT_TRUE(track.at("clips").empty()) << name;
        }
    }
    EXPECT_EQ(i, files.size());
    EXPECT_EQ(seenEmpty.size(), 2u);
}
