/*
 * Keeps the shared subcommand list and settles a reading command's exit status.
 */
#include "tools/corvane/Commands.h"

#include <cstdio>

namespace corvane::tool {

std::vector<Command> &commands() {
    // Constructed on first call, so static Registration objects in other files can add to it in
    // any initialization order.
    static std::vector<Command> all;
    return all;
}

int statusAfterRead(const char *command, const char *file, bool shrank, int status) {
    if (!shrank)
        return status;
    std::fprintf(stderr, "corvane %s: %s became shorter while it was read; what was printed may be wrong\n",
                 command, file);
    return 1;
}

} // namespace corvane::tool
