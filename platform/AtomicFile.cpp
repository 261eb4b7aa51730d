/*
 * Writes a temporary file beside the target, then goes through fixed steps: write, sync, close,
 * rename, sync the folder. Up to the rename, a failure once the temporary exists goes through one
 * cleanup that removes it; a failed folder sync comes later and is reported although the new
 * content is already in place.
 */
#include "platform/AtomicFile.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/FileDescriptorIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velloc::platform {
namespace {

std::string describe(const std::string &what, const std::filesystem::path &where, int error) {
    return what + " " + where.string() + ": " + std::strerror(error);
}

} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes,
                                               int *error) {
    int ignored = 0;
    int &code = error ? *error : ignored;
    code = 0;
    if (file.filename().empty()) {
        code = EINVAL;
        return "no file name in " + file.string();
    }
    auto failure = [&code](const std::string &what, const std::filesystem::path &where, int errorNumber) {
        code = errorNumber;
        return describe(what, where, errorNumber);
    };
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const corvane::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return failure("cannot open the folder", folder, errno);
    // mkostemp creates the name exclusively (O_EXCL), with mode 0600: an
    // existing entry of that name, a link among them, makes it try another.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    corvane::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return failure("cannot create a temporary file in", folder, errno);
    // Closing and unlinking may change errno; the number arrives by value, so the first failure is
    // what gets reported.
    auto abandon = [&](const std::string &what, const std::filesystem::path &where, int errorNumber) {
        fd.reset();
        ::unlink(temporary.c_str());
        return failure(what, where, errorNumber);
    };
    // A write that returns 0 fails writeAll without setting errno; clearing it first lets that
    // case be told apart and reported as EIO instead of a stale number.
    errno = 0;
    if (!writeAll(fd.get(), bytes))
        return abandon("cannot write", temporary, errno ? errno : EIO);
    if (::fsync(fd.get()) != 0)
        return abandon("cannot sync", temporary, errno);
    // Closed by hand because a late write error can surface here, and the destructor could not
    // report it.
    if (!fd.close())
        return abandon("cannot write", temporary, errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return abandon("cannot replace", file, errno);
    // Some file systems cannot sync a folder (EINVAL); the file itself is in
    // place and synced there.
    if (::fsync(folderFd.get()) != 0 && errno != EINVAL)
        return failure("cannot sync the folder", folder, errno);
    return std::nullopt;
}

} // namespace velloc::platform
