/*
 * Decides by a non-blocking file lock which launch becomes the running helper, and carries the
 * reopen message over a Unix socket. The lock holder replaces the socket file and starts a thread
 * that polls both the listening socket and an eventfd. A launch that fails to get the lock
 * connects and sends one word, retrying while the holder is starting or quitting. The destructor
 * signals the eventfd, joins the thread and removes the socket file while the lock is still held,
 * so it cannot delete a successor's socket.
 */
#include "quicklook-helper/SingleInstance.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velloc::helper {
namespace {

namespace fs = std::filesystem;

// Sent and compared without the terminating zero, so 6 bytes travel.
constexpr char reopenWord[] = "reopen";

// The path must fit with its terminating zero: where sun_path has 108 bytes, 107 characters fit
// and 108 are refused. Cutting the path would name a different socket.
bool socketAddress(const fs::path &path, sockaddr_un &address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// True means the word was handed to the socket, not that the running helper has acted on it.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end this process.
bool sendReopen(const fs::path &socketPath) {
    sockaddr_un address;
    if (!socketAddress(socketPath, address))
        return false;
    const corvane::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return false;
    return ::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
           ::send(fd.get(), reopenWord, sizeof reopenWord - 1, MSG_NOSIGNAL) ==
               static_cast<ssize_t>(sizeof reopenWord - 1);
}

} // namespace

std::optional<fs::path> helperRuntimeFolder() {
    return platform::privateTemporaryFolder();
}

std::pair<SingleInstance::Role, std::unique_ptr<SingleInstance>>
SingleInstance::acquire(const fs::path &folder, std::function<void()> onReopen) {
    const fs::path lockPath = folder / "velloc-quicklook-helper.lock";
    const fs::path socketPath = folder / "velloc-quicklook-helper.socket";
    // A helper that is quitting still holds the lock for a moment; try a few
    // times before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link in place of the lock file. The file is never deleted,
        // since two launches could then lock two different files under one name.
        corvane::UniqueFd lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!lockFd)
            return {Role::failed, nullptr};
        struct stat st {};
        // Checks the opened descriptor rather than the path, so it is this very file that gets
        // locked.
        if (::fstat(lockFd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            return {Role::failed, nullptr};
        // The kernel drops the lock when the holder's process ends, even after a crash, so a
        // leftover file does not block a launch.
        if (::flock(lockFd.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(socketPath.c_str()); // left by a helper that ended
            sockaddr_un address;
            corvane::UniqueFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            // bind creates the socket file under the umask, so 077 leaves access to the owner
            // alone. The umask belongs to the whole process and is restored at once.
            const mode_t previous = ::umask(077);
            const bool bound =
                listenFd && socketAddress(socketPath, address) &&
                ::bind(listenFd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listenFd.get(), 8) == 0;
            ::umask(previous);
            corvane::UniqueFd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            // Returning here closes lockFd and so gives up the lock.
            if (!bound || !stopFd)
                return {Role::failed, nullptr};
            return {Role::primary, std::unique_ptr<SingleInstance>(new SingleInstance(
                                       std::move(lockFd), std::move(listenFd), std::move(stopFd), socketPath,
                                       std::move(onReopen)))};
        }
        // Each try opens the file anew. A hundred tries with 20 ms sleeps wait about two seconds
        // in all.
        lockFd.reset();
        if (sendReopen(socketPath))
            return {Role::handedOver, nullptr};
        ::usleep(20000);
    }
    return {Role::failed, nullptr};
}

SingleInstance::SingleInstance(corvane::UniqueFd lockFd, corvane::UniqueFd listenFd, corvane::UniqueFd stopFd,
                               fs::path socketPath, std::function<void()> onReopen)
    : lockFd_(std::move(lockFd)), listenFd_(std::move(listenFd)), stopFd_(std::move(stopFd)),
      socketPath_(std::move(socketPath)), onReopen_(std::move(onReopen)) {
    // Started in the body, once all the members listen() reads are initialised. The thread keeps
    // this pointer, so the object must stay where it is.
    listener_ = std::thread([this] { listen(); });
}

// Must not run on the listening thread, for example from onReopen_, because a thread cannot join
// itself.
SingleInstance::~SingleInstance() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_.get(), &one, sizeof one);
    listener_.join();
    ::unlink(socketPath_.c_str());
}

void SingleInstance::listen() {
    for (;;) {
        // The wait has no time limit, so a quiet helper ends only through stopFd_, which is tested
        // before any connection is accepted.
        struct pollfd fds[2] = {{listenFd_.get(), POLLIN, 0}, {stopFd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        corvane::UniqueFd peer(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer)
            continue;
        // Only a launch by this same user may reopen the helper.
        struct ucred credentials {};
        socklen_t length = sizeof credentials;
        char word[sizeof reopenWord] = {};
        struct pollfd wait {
            peer.get(), POLLIN, 0
        };
        // The kernel supplies these credentials, so the peer cannot choose them.
        const bool ours = ::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                          credentials.uid == ::getuid();
        ssize_t got = 0;
        // Peers are served one at a time, so one that connects and stays silent may hold the
        // thread for a second at most.
        if (ours && ::poll(&wait, 1, 1000) == 1)
            got = ::recv(peer.get(), word, sizeof word - 1, 0);
        peer.reset();
        // The word must arrive in a single read; a first read of 3 bytes is dropped, not
        // completed.
        if (ours && got == static_cast<ssize_t>(sizeof reopenWord - 1) &&
            std::memcmp(word, reopenWord, sizeof reopenWord - 1) == 0 && onReopen_)
            onReopen_();
    }
}

} // namespace velloc::helper
