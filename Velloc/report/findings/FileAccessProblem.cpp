/*
 * Finds out why a path cannot be read by asking the kernel in two steps, a stat for what is there
 * and then a trial open for permission, and puts the answer into words. Both steps turn errno into
 * a problem through the same mapping.
 */
#include "Velloc/report/findings/FileAccessProblem.h"

#include "Velloc/report/findings/ReportFailure.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {

namespace {

FileAccessProblem problemOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileAccessProblem::missing;
    case EACCES:
    case EPERM:
        return FileAccessProblem::permissionDenied;
    case EISDIR:
        return FileAccessProblem::folder;
    default:
        return FileAccessProblem::unreadable;
    }
}

} // namespace

FileAccessProblem fileAccessProblem(const std::filesystem::path &path) {
    const std::string &text = path.native();
    if (text.empty())
        return FileAccessProblem::missing;
    // c_str() would end at the NUL, and the calls below would look at a different, shorter path.
    if (text.find('\0') != std::string::npos)
        return FileAccessProblem::unreadable;
    struct stat status {};
    if (::stat(text.c_str(), &status) != 0)
        return problemOfErrno(errno);
    if (S_ISDIR(status.st_mode))
        return FileAccessProblem::folder;
    // Has to precede the open, which can have side effects on a device.
    if (!S_ISREG(status.st_mode))
        return FileAccessProblem::notRegularFile;
    // Permission is the kernel's to say (groups, access lists, capabilities),
    // so the file is opened rather than its mode bits read.
    const int fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return problemOfErrno(errno);
    ::close(fd);
    return FileAccessProblem::none;
}

std::string fileAccessProblemWords(FileAccessProblem problem) {
    // Handled first, so that only real problems are turned into a ReportFailure.
    if (problem == FileAccessProblem::none)
        return "";
    return reportFailureReason(ReportFailure{fileFailureKind(problem), {}, {}});
}

} // namespace velloc
