#pragma once
// Each subcommand lives in its own source file and registers itself here.
#include <functional>
#include <vector>

namespace corvane::tool {

struct Command {
    const char *name;
    const char *arguments; // as in the command's usage line, such as "FILE STORAGE_PATH"
    const char *summary;   // one line for the command list
    std::function<int(int argc, char **argv)> run; // arguments after the command name
};

std::vector<Command> &commands();

// For a command that read a file which became shorter meanwhile: prints
// "corvane COMMAND: FILE became shorter while it was read; what was printed
// may be wrong" to stderr and returns the failure status 1; else returns
// `status` unchanged.
int statusAfterRead(const char *command, const char *file, bool shrank, int status);

struct Registration {
    Registration(const char *name, const char *arguments, const char *summary,
                 std::function<int(int, char **)> run) {
        commands().push_back({name, arguments, summary, std::move(run)});
    }
};

} // namespace corvane::tool
