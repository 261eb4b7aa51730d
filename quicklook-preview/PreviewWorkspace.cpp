/*
 * Answers which desktop program handles an address or a file, and opens either one. The Linux
 * workspace asks xdg-mime while the caller waits, but does its opening as background work that
 * reports through the completion. The headless workspace answers from its public fields, records
 * each open and completes before it returns.
 */
#include "quicklook-preview/PreviewWorkspace.h"
#include "Corvane/storage/base/AsciiText.h"

#include "platform/ProgramStart.h"

namespace velloc::preview {
namespace {

// Inner whitespace stays, which lets the caller still see a line break between two lines of
// output. Text of whitespace alone gives an empty string.
std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Gives none when the program cannot be run, exits with a status other than 0, or prints nothing
// or several lines. "velloc.desktop\n" gives "velloc.desktop".
std::optional<std::string> xdgMimeQuery(const std::vector<std::string> &arguments) {
    std::string output;
    const auto status = platform::runProgram(arguments, &output);
    if (!status || *status != 0)
        return std::nullopt;
    std::string answer = trimmed(output);
    // One line is the answer; anything more is not.
    if (answer.empty() || answer.find('\n') != std::string::npos)
        return std::nullopt;
    return answer;
}

// No status means the program never started; a status of 3 from xdg-open gives "xdg-open failed
// with exit status 3". On success the error is absent, and the application may be absent too, so
// callers must judge by the error.
OpenResult resultOfExit(const std::optional<int> &status, const std::string &what,
                        std::optional<std::string> application) {
    if (!status)
        return {what + " could not be started", std::nullopt};
    if (*status != 0)
        return {what + " failed with exit status " + std::to_string(*status), std::nullopt};
    return {std::nullopt, std::move(application)};
}

} // namespace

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
    // Two queries are needed: the first gives the file's MIME type, such as "text/plain", and the
    // second the program registered for that type.
    const auto type = xdgMimeQuery({"xdg-mime", "query", "filetype", file.string()});
    if (!type)
        return std::nullopt;
    return xdgMimeQuery({"xdg-mime", "query", "default", *type});
}

bool LinuxPreviewWorkspace::fileExists(const std::filesystem::path &path) {
    std::error_code error;
    // The overload taking an error code turns a failed lookup, such as a folder that may not be
    // read, into false instead of an exception.
    return std::filesystem::exists(path, error);
}

void LinuxPreviewWorkspace::openURL(const std::string &url, OpenCompletion completion) {
    // The address and completion are captured by value because the work can run after this call
    // has returned.
    waiting_.run([url, completion = std::move(completion)] {
        const auto status = platform::runProgram({"xdg-open", url});
        completion(resultOfExit(status, "xdg-open", std::nullopt));
    });
}

void LinuxPreviewWorkspace::openFileWithApplication(const std::filesystem::path &file,
                                                    const std::filesystem::path &application,
                                                    OpenCompletion completion) {
    // The path is checked inside the work, so a refusal reaches the caller through the completion
    // just as a failed start does.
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
        // Reports the last part of the program's path, so "/opt/bin/velloc" is named "velloc".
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
    // Compares paths as written and never looks at the disk, so "/a/../b" does not match a listed
    // "/b".
    return std::find(existingFiles.begin(), existingFiles.end(), path) != existingFiles.end();
}

void HeadlessPreviewWorkspace::openURL(const std::string &url, OpenCompletion completion) {
    // Recorded before the outcome is chosen, so failed opens are listed too.
    opened.push_back("url " + url);
    completion({openURLError, openURLError ? std::nullopt : openedApplicationName});
}

void HeadlessPreviewWorkspace::openFileWithApplication(const std::filesystem::path &file,
                                                       const std::filesystem::path &application,
                                                       OpenCompletion completion) {
    opened.push_back("file " + file.string() + " with " + application.string());
    // A set error suppresses the application name, so a result never carries both.
    completion({openFileError, openFileError ? std::nullopt : openedApplicationName});
}

} // namespace velloc::preview
