#include "platform/ProgramStart.h"

#include "Corvane/storage/base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace velloc::platform {
namespace {

constexpr std::size_t maximumOutput = 64 * 1024;

// Starts the program with its input from /dev/null, its output to `output`
// (to this program's own when -1) and no other descriptor of this program;
// the process id, or the error number of the failed start.
struct Started {
    pid_t pid = 0;
    int error = 0;
};
Started spawn(const std::vector<std::string> &arguments, int output) {
    if (arguments.empty() || arguments.front().empty())
        return {0, ENOENT};
    std::vector<char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // After the copies above: a descriptor this program opened without
    // close-on-exec (a file, a socket, a pipe another process waits on) is none
    // of the started program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The calling thread may block signals the program expects to receive.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    Started started;
    started.error = ::posix_spawnp(&started.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

} // namespace

std::optional<std::string> startProgram(const std::vector<std::string> &arguments) {
    const Started started = spawn(arguments, -1);
    if (started.error != 0)
        return std::string(std::strerror(started.error));
    // Reaped when it ends, so it leaves no zombie behind; it may outlive this program.
    std::thread([pid = started.pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

std::optional<int> runProgram(const std::vector<std::string> &arguments, std::string *output) {
    corvane::UniqueFd readEnd, writeEnd;
    if (output) {
        int pipeFDs[2] = {-1, -1};
        if (::pipe2(pipeFDs, O_CLOEXEC) != 0)
            return std::nullopt;
        readEnd.reset(pipeFDs[0]);
        writeEnd.reset(pipeFDs[1]);
    }
    corvane::UniqueFd devNull;
    if (!output) {
        devNull.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!devNull)
            return std::nullopt;
    }
    const Started started = spawn(arguments, output ? writeEnd.get() : devNull.get());
    if (output) {
        // The child writes through its own copy: the read ends when that closes.
        writeEnd.reset();
        if (started.error == 0) {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                const std::size_t room = maximumOutput - std::min(output->size(), maximumOutput);
                output->append(buffer, std::min(room, static_cast<std::size_t>(n)));
            }
        }
    }
    if (started.error != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(started.pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace velloc::platform
