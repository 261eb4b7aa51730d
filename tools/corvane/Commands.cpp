#include "tools/corvane/Commands.h"

namespace corvane::tool {

std::vector<Command> &commands() {
    static std::vector<Command> all;
    return all;
}

} // namespace corvane::tool
