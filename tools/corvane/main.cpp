// corvane: command-line tool over the Corvane library.
#include "Velloc/VellocVersion.h"
#include "tools/corvane/Commands.h"
#include "tools/terminal/StandardOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The usage line and one line per command, sorted by name (commands register
// themselves in link order, which is no order a reader expects).
std::string commandList() {
    // Pointers into the registered list are sorted, which leaves the list itself in its order;
    // they hold as long as no command is added meanwhile.
    std::vector<const corvane::tool::Command *> sorted;
    for (const auto &c : corvane::tool::commands())
        sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto *a, const auto *b) { return std::strcmp(a->name, b->name) < 0; });
    std::vector<std::pair<std::string, std::string>> lines;
    // The space is added only when the arguments text is not empty, so a command without any adds
    // no stray blank to its width.
    for (const auto *c : sorted)
        lines.emplace_back(std::string(c->name) + (*c->arguments ? " " : "") + c->arguments, c->summary);
    // Added after the sort, so these two stay at the end of the list whatever the commands are
    // called.
    lines.emplace_back("help", "print this list (also --help)");
    lines.emplace_back("--version", "print the version");
    std::size_t width = 0;
    for (const auto &[synopsis, summary] : lines)
        width = std::max(width, synopsis.size());
    std::string out = "usage: corvane <command> [arguments]\n\ncommands:\n";
    // Pads to the widest synopsis plus two: if that is 23 characters, "help" gets 21 spaces and
    // the widest line gets 2.
    for (const auto &[synopsis, summary] : lines)
        out += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') + summary + "\n";
    out += "\nNames and texts read from a file never break a line nor reach the terminal as controls:\n"
           "control characters are printed as \"\\xNN\" for each byte (props quotes texts and writes\n"
           "\"\\n\", \"\\t\" and the like), \"\\\" as \"\\\\\"; cfb prints a \"/\" inside a name as "
           "\"\\x2f\", so that\n"
           "a path splits only where cfb joined its names.\n";
    return out;
}

} // namespace

int main(int argc, char **argv) {
    // Without a command the list goes to standard error with status 2; when asked for, the same
    // list goes to standard output.
    if (argc < 2) {
        std::fputs(commandList().c_str(), stderr);
        return 2;
    }
    std::string command = argv[1];
    // Checked before the registered commands, so a command named "help" or like an option could
    // never be reached.
    if (const auto option =
            command == "help" ? velloc::StandardOption::help : velloc::standardOption(command))
        return velloc::answerStandardOption(*option, commandList(), "corvane", velloc::vellocVersion);
    // Drops the program and command names: "corvane props a.aaf /" arrives with argc 4 and runs
    // props with 2 operands, "a.aaf" first.
    for (const auto &c : corvane::tool::commands())
        if (command == c.name)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "corvane: unknown command '%s'\n", command.c_str());
    return 2;
}
