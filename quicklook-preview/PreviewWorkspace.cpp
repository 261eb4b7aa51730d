#include "quicklook-preview/PreviewWorkspace.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/ProgramStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velloc::preview {
namespace {

constexpr std::size_t maximumOutput = 64 * 1024;

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> xdgMimeQuery(const std::vector<std::string> &arguments) {
    std::string output;
    const auto status = runProgram(arguments, &output);
    if (!status || *status != 0)
        return std::nullopt;
    std::string answer = trimmed(output);
    // One line is the answer; anything more is not.
    if (answer.empty() || answer.find('\n') != std::string::npos)
        return std::nullopt;
    return answer;
}

OpenResult resultOfExit(const std::optional<int> &status, const std::string &what,
                        std::optional<std::string> application) {
    if (!status)
        return {what + " could not be started", std::nullopt};
    if (*status != 0)
        return {what + " failed with exit status " + std::to_string(*status), std::nullopt};
    return {std::nullopt, std::move(application)};
}

} // namespace

std::optional<int> runProgram(const std::vector<std::string> &arguments, std::string *output) {
    if (arguments.empty())
        return std::nullopt;
    std::vector<char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    corvane::UniqueFd readEnd, writeEnd;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const corvane::UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull) {
        posix_spawn_file_actions_adddup2(&actions, devNull.get(), STDIN_FILENO);
        if (!output)
            posix_spawn_file_actions_adddup2(&actions, devNull.get(), STDOUT_FILENO);
    }
    if (output) {
        int pipeFDs[2] = {-1, -1};
        if (::pipe2(pipeFDs, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return std::nullopt;
        }
        readEnd.reset(pipeFDs[0]);
        writeEnd.reset(pipeFDs[1]);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The child writes through its own copy: the read ends when that closes.
        writeEnd.reset();
        if (spawned == 0) {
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
        readEnd.reset();
    }
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<std::string> LinuxPreviewWorkspace::applicationForURL(const std::string &url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    const std::string scheme = corvane::lowercasedASCII(url.substr(0, colon));
    return xdgMimeQuery({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme});
}

std::optional<std::string>
LinuxPreviewWorkspace::defaultApplicationForFile(const std::filesystem::path &file) {
    // A relative path could read as an option of xdg-mime.
    if (!file.is_absolute())
        return std::nullopt;
    const auto type = xdgMimeQuery({"xdg-mime", "query", "filetype", file.string()});
    if (!type)
        return std::nullopt;
    return xdgMimeQuery({"xdg-mime", "query", "default", *type});
}

bool LinuxPreviewWorkspace::fileExists(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void LinuxPreviewWorkspace::openURL(const std::string &url, OpenCompletion completion) {
    waiting_.run([url, completion = std::move(completion)] {
        const auto status = runProgram({"xdg-open", url});
        completion(resultOfExit(status, "xdg-open", std::nullopt));
    });
}

void LinuxPreviewWorkspace::openFileWithApplication(const std::filesystem::path &file,
                                                    const std::filesystem::path &application,
                                                    OpenCompletion completion) {
    waiting_.run([file, application, completion = std::move(completion)] {
        if (!file.is_absolute()) {
            // The application would read a leading "-" as one of its options.
            completion({"the file's path is not absolute", std::nullopt});
            return;
        }
        // The application keeps running; only its start is waited for.
        if (auto error = platform::startProgram({application.string(), file.string()})) {
            completion({"the application could not be started: " + *error, std::nullopt});
            return;
        }
        completion({std::nullopt, application.filename().string()});
    });
}

std::optional<std::string> HeadlessPreviewWorkspace::applicationForURL(const std::string &) {
    return urlHandler;
}

std::optional<std::string>
HeadlessPreviewWorkspace::defaultApplicationForFile(const std::filesystem::path &) {
    return fileHandler;
}

bool HeadlessPreviewWorkspace::fileExists(const std::filesystem::path &path) {
    return std::find(existingFiles.begin(), existingFiles.end(), path) != existingFiles.end();
}

void HeadlessPreviewWorkspace::openURL(const std::string &url, OpenCompletion completion) {
    opened.push_back("url " + url);
    completion({openURLError, openURLError ? std::nullopt : openedApplicationName});
}

void HeadlessPreviewWorkspace::openFileWithApplication(const std::filesystem::path &file,
                                                       const std::filesystem::path &application,
                                                       OpenCompletion completion) {
    opened.push_back("file " + file.string() + " with " + application.string());
    completion({openFileError, openFileError ? std::nullopt : openedApplicationName});
}

} // namespace velloc::preview
