#include "quicklook-close/CloseProtocol.h"

#include "Corvane/storage/base/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velloc::QuickLookClose {
namespace {

namespace fs = std::filesystem;

// Real, effective, saved and file-system user ids from the "Uid:" line.
bool runsAsThisUser(const std::string &procFolder) {
    std::ifstream status(procFolder + "/status");
    std::string line;
    for (int lines = 0; lines < 256 && std::getline(status, line); ++lines) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        const uid_t own = ::getuid();
        int seen = 0;
        long long id;
        while (fields >> id) {
            if (id != static_cast<long long>(own))
                return false;
            ++seen;
        }
        return seen == 4;
    }
    return false;
}

bool stillRunning(int pidfd) {
    struct pollfd entry {
        pidfd, POLLIN, 0
    };
    int ready;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    // A pid descriptor turns readable when its process has ended.
    return ready == 0;
}

} // namespace

std::optional<fs::path> installedAppProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty())
        return std::nullopt;
    return self.parent_path() / "velloc";
}

bool isGenuineProcess(std::int32_t pid, const fs::path &program) {
    if (pid <= 0)
        return false;
    const corvane::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (!pidfd)
        return false;
    const std::string procFolder = "/proc/" + std::to_string(pid);
    struct stat running {
    }, installed{};
    bool genuine = ::stat((procFolder + "/exe").c_str(), &running) == 0 &&
                   ::stat(program.c_str(), &installed) == 0 && S_ISREG(installed.st_mode) &&
                   running.st_dev == installed.st_dev && running.st_ino == installed.st_ino &&
                   runsAsThisUser(procFolder);
    // What was read under /proc/<pid> belongs to the pinned process only if it
    // has not ended meanwhile (its pid could then name another process).
    return genuine && stillRunning(pidfd.get());
}

bool isGenuineAppProcess(std::int32_t pid) {
    auto program = installedAppProgram();
    return program && isGenuineProcess(pid, *program);
}

} // namespace velloc::QuickLookClose
