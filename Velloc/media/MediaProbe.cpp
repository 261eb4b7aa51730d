#include "Velloc/media/MediaProbe.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/media/MediaHeaderReader.h"
#include "Velloc/media/PathText.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {

namespace {

// The answer for a failed lstat, stat, open or fstat.
MediaProbe probeForError(const std::string &path, int error) {
    switch (error) {
    case EPERM:
    case EACCES: {
        // Tell a refused file in a readable folder from a folder that is
        // closed altogether.
        DIR *folder = ::opendir(parentPath(path).c_str());
        if (!folder)
            return MediaProbe::noAccess();
        ::closedir(folder);
        return MediaProbe::unreadable(errnoName(error));
    }
    case ENOENT:
    case ENOTDIR:
    // A name or path longer than the system allows cannot name a file that
    // exists, so nothing is there; it is no file that failed to open.
    case ENAMETOOLONG:
        return MediaProbe::missing();
    default:
        return MediaProbe::unreadable(errnoName(error));
    }
}

// Anything but a regular file or a folder: a device, FIFO or socket. Opening
// one can block, rewind a tape or talk to a server, so it is refused without
// being opened, with the error that opening a socket or an absent device
// gives.
MediaProbe probeForNonRegular(mode_t mode) {
    if (S_ISDIR(mode))
        return MediaProbe::unreadable("EISDIR");
    return MediaProbe::unreadable(errnoName(ENXIO));
}

// The path the kernel has for an open descriptor, links resolved.
std::optional<std::string> descriptorPath(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

} // namespace

std::string errnoName(int error) {
    switch (error) {
    case EPERM:
        return "EPERM";
    case EIO:
        return "EIO";
    case ENXIO:
        return "ENXIO";
    case EDEADLK:
        return "EDEADLK";
    case EACCES:
        return "EACCES";
    case EISDIR:
        return "EISDIR";
    case ENFILE:
        return "ENFILE";
    case EMFILE:
        return "EMFILE";
    case EAGAIN:
        return "EAGAIN";
    case ETIMEDOUT:
        return "ETIMEDOUT";
    case ELOOP:
        return "ELOOP";
    case ENAMETOOLONG:
        return "ENAMETOOLONG";
    default:
        return "errno" + std::to_string(error);
    }
}

MediaProbe probeFile(const std::string &path, bool forceHeader, std::optional<std::int64_t> expectedSize,
                     const std::optional<std::string> &confinedTo) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return probeForError(path, errno);
    // A link is judged by what it leads to; the open below follows it too.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return probeForError(path, errno);
    if (!S_ISREG(st.st_mode))
        return probeForNonRegular(st.st_mode);

    corvane::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return probeForError(path, errno);
    // The path may have been swapped between the status and the open: only
    // the open descriptor tells what was opened, and how large it is (for a
    // link, the size of the file, not of the link).
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return probeForError(path, errno);
    if (!S_ISREG(opened.st_mode))
        return probeForNonRegular(opened.st_mode);
    if (confinedTo) {
        std::optional<std::string> where = descriptorPath(fd.get());
        if (!where || !hasFolderPrefix(*where, *confinedTo))
            return MediaProbe::missing();
    }
    std::int64_t size = opened.st_size;
    bool needHeader = forceHeader || (expectedSize && size < *expectedSize);
    std::optional<MediaHeader> header = needHeader ? readMediaHeader(fd.get(), size) : std::nullopt;
    return MediaProbe::readable(size, std::move(header));
}

MediaProbe ProbeCache::probe(const std::string &path, std::optional<std::int64_t> expectedSize) {
    auto found = probes_.find(path);
    if (found == probes_.end())
        return probes_.emplace(path, probeFile(path, false, expectedSize, confinedTo_)).first->second;
    // An earlier caller may not have needed the header that this one does.
    const auto *readable = std::get_if<MediaProbe::Readable>(&found->second.answer);
    if (readable && !readable->header && expectedSize && readable->size < *expectedSize)
        found->second = probeFile(path, true, std::nullopt, confinedTo_);
    return found->second;
}

} // namespace velloc
