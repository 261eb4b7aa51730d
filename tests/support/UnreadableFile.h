#pragma once
// A file that a program under test cannot read. Mode 000 stops no one running
// as root, as the tests do here, so a program is then run under setpriv with an
// empty capability bounding set: still root by id, but without the power to
// pass over a file's permissions, as any other account is.
#include <filesystem>
#include <string>
#include <vector>

namespace velloc::test {

struct UnreadableFile {
    // The program and arguments to put before a command so that it runs
    // without the power to read the file; empty when no such power is held.
    std::vector<std::string> runPrefix;
    // Why the file could not be made unreadable here; empty when it is.
    std::string skipReason;

    bool usable() const { return skipReason.empty(); }
    // The command `program args...` under the prefix, as runTool takes it.
    std::filesystem::path program(const std::filesystem::path &tool) const;
    std::vector<std::string> arguments(const std::filesystem::path &tool,
                                       std::vector<std::string> args) const;
};

// Takes every permission off `file` and gives it to another account (nobody)
// when running as root, then checks with cat that the file cannot be read
// under the prefix.
UnreadableFile makeUnreadable(const std::filesystem::path &file);

} // namespace velloc::test
