// corvane: command-line tool over the Corvane library.
#include "tools/corvane/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane <command> [arguments]\n");
        return 2;
    }
    std::string command = argv[1];
    for (const auto &c : corvane::tool::commands())
        if (command == c.name)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "corvane: unknown command '%s'\n", command.c_str());
    return 2;
}
