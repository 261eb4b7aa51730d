#include "support/ToolRun.h"

#include "support/TestPaths.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace velloc::test {

namespace {

std::string readAll(FILE *f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

} // namespace

ToolRun runTool(const std::vector<std::string> &args) {
    return runTool(toolPath(), args);
}

ToolRun runTool(const std::filesystem::path &toolFile, const std::vector<std::string> &args) {
    ToolRun run;
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    if (!out || !err) {
        if (out)
            std::fclose(out);
        if (err)
            std::fclose(err);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        std::string tool = toolFile.string();
        std::vector<char *> argv{tool.data()};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readAll(out);
    run.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

} // namespace velloc::test
