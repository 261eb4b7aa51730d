#pragma once
// Each subcommand lives in its own source file and registers itself here.
#include <functional>
#include <vector>

namespace corvane::tool {

struct Command {
    const char *name;
    std::function<int(int argc, char **argv)> run; // arguments after the command name
};

std::vector<Command> &commands();

struct Registration {
    Registration(const char *name, std::function<int(int, char **)> run) { commands().push_back({name, std::move(run)}); }
};

} // namespace corvane::tool
