#include "support/UnreadableFile.h"

#include "support/ToolRun.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velloc::test {

namespace {

std::filesystem::path onPath(const std::string &name) {
    for (const char *folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

std::filesystem::path UnreadableFile::program(const std::filesystem::path &tool) const {
    return runPrefix.empty() ? tool : std::filesystem::path(runPrefix.front());
}

std::vector<std::string> UnreadableFile::arguments(const std::filesystem::path &tool,
                                                   std::vector<std::string> args) const {
    if (runPrefix.empty())
        return args;
    std::vector<std::string> all(runPrefix.begin() + 1, runPrefix.end());
    all.push_back(tool.string());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

UnreadableFile makeUnreadable(const std::filesystem::path &file) {
    UnreadableFile result;
    if (::chmod(file.c_str(), 0) != 0)
        return {{}, "could not take the permissions off " + file.string()};
    if (::geteuid() == 0) {
        // Owned by another account, as a locked file usually is; the owner
        // matters only when the program keeps its id.
        if (::chown(file.c_str(), 65534, 65534) != 0)
            return {{}, "could not give " + file.string() + " to another account"};
        const std::filesystem::path setpriv = onPath("setpriv");
        if (setpriv.empty())
            return {{}, "setpriv (util-linux) is not installed, and root reads a file of mode 000"};
        result.runPrefix = {setpriv.string(), "--bounding-set=-all", "--"};
    }
    const std::filesystem::path cat = onPath("cat");
    if (cat.empty())
        return {{}, "cat is not installed to check the file cannot be read"};
    // The prefix must run a command at all, or every failure below would
    // pass for a refused read.
    if (runTool(result.program(cat), result.arguments(cat, {"/dev/null"})).exitCode != 0)
        return {{}, "setpriv could not drop the capabilities here"};
    const ToolRun probe = runTool(result.program(cat), result.arguments(cat, {file.string()}));
    if (probe.exitCode == 0)
        return {{}, "this account reads a file of mode 000 even without its capabilities"};
    return result;
}

} // namespace velloc::test
