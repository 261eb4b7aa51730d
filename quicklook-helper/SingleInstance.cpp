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

constexpr char reopenWord[] = "reopen";

bool socketAddress(const fs::path &path, sockaddr_un &address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool sendReopen(const fs::path &socketPath) {
    sockaddr_un address;
    if (!socketAddress(socketPath, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::send(fd, reopenWord, sizeof reopenWord - 1, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof reopenWord - 1);
    ::close(fd);
    return sent;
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
        const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
            return {Role::failed, nullptr};
        struct stat st {};
        if (::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(lockFd);
            return {Role::failed, nullptr};
        }
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(socketPath.c_str()); // left by a helper that ended
            sockaddr_un address;
            const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const mode_t previous = ::umask(077);
            const bool bound =
                listenFd >= 0 && socketAddress(socketPath, address) &&
                ::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listenFd, 8) == 0;
            ::umask(previous);
            const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (!bound || stopFd < 0) {
                if (listenFd >= 0)
                    ::close(listenFd);
                if (stopFd >= 0)
                    ::close(stopFd);
                ::close(lockFd);
                return {Role::failed, nullptr};
            }
            return {Role::primary, std::unique_ptr<SingleInstance>(new SingleInstance(
                                       lockFd, listenFd, stopFd, socketPath, std::move(onReopen)))};
        }
        ::close(lockFd);
        if (sendReopen(socketPath))
            return {Role::handedOver, nullptr};
        ::usleep(20000);
    }
    return {Role::failed, nullptr};
}

SingleInstance::SingleInstance(int lockFd, int listenFd, int stopFd, fs::path socketPath,
                               std::function<void()> onReopen)
    : lockFd_(lockFd), listenFd_(listenFd), stopFd_(stopFd), socketPath_(std::move(socketPath)),
      onReopen_(std::move(onReopen)) {
    listener_ = std::thread([this] { listen(); });
}

SingleInstance::~SingleInstance() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    listener_.join();
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    ::close(stopFd_);
    ::close(lockFd_); // releases the lock last, once the socket is gone
}

void SingleInstance::listen() {
    for (;;) {
        struct pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // Only a launch by this same user may reopen the helper.
        struct ucred credentials {};
        socklen_t length = sizeof credentials;
        char word[sizeof reopenWord] = {};
        struct pollfd wait {
            peer, POLLIN, 0
        };
        const bool ours = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                          credentials.uid == ::getuid();
        ssize_t got = 0;
        if (ours && ::poll(&wait, 1, 1000) == 1)
            got = ::recv(peer, word, sizeof word - 1, 0);
        ::close(peer);
        if (ours && got == static_cast<ssize_t>(sizeof reopenWord - 1) &&
            std::memcmp(word, reopenWord, sizeof reopenWord - 1) == 0 && onReopen_)
            onReopen_();
    }
}

} // namespace velloc::helper
