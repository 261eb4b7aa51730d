/*
 * Carries signal states between processes through one 16-byte record per signal kind in a private
 * folder. post() rewrites the record under an exclusive lock and raises its generation; closing
 * the file makes inotify wake the watcher thread of each transport on that folder. The watcher
 * matches the file name to registrations and queues deliver() on their queues, where the record is
 * read and the handler called if the generation is new. Registrations live in Shared, guarded by
 * its lock and held weakly by queued tasks and observers, so either may outlast the transport.
 */
#include "quicklook-close/RuntimeSignals.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::DarwinSignal {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t recordSize = 16; // state, then generation, little-endian

bool isOwnClosedFolder(const fs::path &folder) {
    struct stat st {};
    // lstat judges a link itself, so a link to a folder fails S_ISDIR. The mask 077 refuses group
    // and other bits: 0700 passes, 0750 does not.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 followed by six
// zero bytes.
void putLittle(unsigned char *at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLittle(const unsigned char *at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

int lockFile(int fd, int operation) {
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// A regular file of this user; anything else in the folder is not ours.
bool isOwnRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

StoredSignal readRecord(int fd) {
    unsigned char bytes[recordSize] = {};
    ssize_t got;
    while ((got = ::pread(fd, bytes, recordSize, 0)) < 0 && errno == EINTR) {
    }
    // A file just created by post() is empty and reads as generation 0, so the first post writes
    // generation 1.
    if (got != static_cast<ssize_t>(recordSize))
        return {};
    return {getLittle(bytes), getLittle(bytes + 8)};
}

} // namespace

std::optional<fs::path> signalFolder() {
    auto runtime = platform::privateTemporaryFolder();
    if (!runtime)
        return std::nullopt;
    const fs::path folder = *runtime / "velloc-signals";
    ::mkdir(folder.c_str(), 0700); // an existing entry is judged below
    if (!isOwnClosedFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<StoredSignal> readStoredSignal(const fs::path &folder, std::string_view name) {
    if (!isUsableSignalName(name))
        return std::nullopt;
    const fs::path file = folder / std::string(name);
    // Closing the descriptor, on the way out, releases the lock.
    const corvane::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // A name not posted yet has no file and counts as zeros, which lets observe() register ahead
    // of the first post. Opening read-only also matters: closing such a descriptor raises no
    // IN_CLOSE_WRITE, so reads do not wake the watchers.
    if (!fd)
        return errno == ENOENT ? std::optional<StoredSignal>(StoredSignal{}) : std::nullopt;
    std::optional<StoredSignal> stored;
    if (isOwnRegularFile(fd.get()) && lockFile(fd.get(), LOCK_SH) == 0)
        stored = readRecord(fd.get());
    return stored;
}

struct RuntimeSignalTransport::Shared {
    struct Registration {
        Kind kind;
        platform::MainQueue *queue;
        Handler handler;
        std::uint64_t lastGeneration;
    };
    fs::path folder;
    corvane::UniqueFd inotifyFd;
    std::mutex lock;
    std::map<std::int32_t, Registration> registrations;
    std::int32_t nextToken = 1;

    // Runs on the registration's queue: hands the name's current state to the
    // handler once per new generation, so repeated wake-ups of one post call
    // it once.
    static void deliver(const std::weak_ptr<Shared> &weak, std::int32_t token) {
        auto shared = weak.lock();
        if (!shared)
            return;
        Kind kind;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            auto it = shared->registrations.find(token);
            if (it == shared->registrations.end())
                return;
            kind = it->second.kind;
        }
        // Read without the registration lock, because flock may wait for a writer in another
        // process; the registration is therefore looked up again afterwards, as it may have been
        // cancelled meanwhile.
        auto stored = readStoredSignal(shared->folder, signalName(kind)).value_or(StoredSignal{});
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            auto it = shared->registrations.find(token);
            if (it == shared->registrations.end() || it->second.lastGeneration == stored.generation)
                return;
            // Noted before the call. If generations 4 and 5 are posted before the queue runs, the
            // first task reads 5 and calls the handler, and the second finds 5 already noted and
            // returns.
            it->second.lastGeneration = stored.generation;
            handler = it->second.handler;
        }
        // The lock is released by now, so the handler may cancel its own observer, which takes the
        // same lock.
        handler(stored.state);
    }
};

std::shared_ptr<RuntimeSignalTransport> RuntimeSignalTransport::create(std::optional<fs::path> folder) {
    if (!folder)
        folder = signalFolder();
    if (!folder || !isOwnClosedFolder(*folder))
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->folder = *folder;
    shared->inotifyFd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!shared->inotifyFd)
        return nullptr;
    if (::inotify_add_watch(shared->inotifyFd.get(), folder->c_str(),
                            IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW) < 0)
        return nullptr;
    corvane::UniqueFd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd)
        return nullptr;
    return std::shared_ptr<RuntimeSignalTransport>(
        new RuntimeSignalTransport(std::move(shared), std::move(stopFd)));
}

RuntimeSignalTransport::RuntimeSignalTransport(std::shared_ptr<Shared> shared, corvane::UniqueFd stopFd)
    : shared_(std::move(shared)), stopFd_(std::move(stopFd)) {
    // Started in the body, once shared_ and stopFd_ are set, because the new thread reads both at
    // once.
    watcher_ = std::thread([this] { watch(); });
}

RuntimeSignalTransport::~RuntimeSignalTransport() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_.get(), &one, sizeof one);
    // The eventfd write ends the watcher's endless poll. Both descriptors stay open until the
    // join, since the thread still polls them.
    watcher_.join();
    stopFd_.reset();
    // A delivery still queued may keep the shared state a while; the watch
    // ends with the transport.
    shared_->inotifyFd.reset();
}

const fs::path &RuntimeSignalTransport::folder() const {
    return shared_->folder;
}

void RuntimeSignalTransport::watch() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        struct pollfd fds[2] = {{shared_->inotifyFd.get(), POLLIN, 0}, {stopFd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const ssize_t got = ::read(shared_->inotifyFd.get(), buffer, sizeof buffer);
        if (got <= 0)
            continue;
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(got)) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            // event.len counts the name with its padding of zero bytes: a record at offset 0 with
            // len 48 ends at 16 + 48 = 64, where the next one begins.
            const std::size_t next = offset + sizeof(inotify_event) + event.len;
            if (next > static_cast<std::size_t>(got))
                break;
            std::string name;
            if (event.len > 0)
                name.assign(buffer + offset + sizeof(inotify_event),
                            strnlen(buffer + offset + sizeof(inotify_event), event.len));
            offset = next;
            // An overflow event carries no name but must still pass; other nameless events do not
            // concern a signal file.
            if ((event.mask & IN_Q_OVERFLOW) == 0 && name.empty())
                continue;
            std::weak_ptr<Shared> weak = shared_;
            std::lock_guard<std::mutex> guard(shared_->lock);
            for (const auto &[token, registration] : shared_->registrations) {
                // After an overflow every name may have changed.
                if ((event.mask & IN_Q_OVERFLOW) == 0 && signalName(registration.kind) != name)
                    continue;
                registration.queue->post([weak, token = token] { Shared::deliver(weak, token); });
            }
        }
    }
}

bool RuntimeSignalTransport::post(Kind kind, std::uint64_t state) {
    const std::string name = signalName(kind);
    if (!isUsableSignalName(name))
        return false;
    const fs::path file = shared_->folder / name;
    // Closing the written file, on the way out, releases the lock and wakes
    // the observers.
    const corvane::UniqueFd fd(
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd)
        return false;
    bool posted = false;
    if (isOwnRegularFile(fd.get()) && lockFile(fd.get(), LOCK_EX) == 0) {
        // Read and written under one exclusive lock, so two posters cannot both turn generation 7
        // into 8, which would make observers miss the second post.
        const StoredSignal previous = readRecord(fd.get());
        unsigned char bytes[recordSize];
        putLittle(bytes, state);
        putLittle(bytes + 8, previous.generation + 1);
        ssize_t wrote;
        while ((wrote = ::pwrite(fd.get(), bytes, recordSize, 0)) < 0 && errno == EINTR) {
        }
        // When nothing was written, the close still wakes observers, but with the generation
        // unchanged deliver() does not call their handlers.
        posted = wrote == static_cast<ssize_t>(recordSize);
    }
    return posted;
}

std::unique_ptr<Observer> RuntimeSignalTransport::observe(Kind kind, platform::MainQueue &queue,
                                                          Handler handler) {
    const auto stored = readStoredSignal(shared_->folder, signalName(kind));
    if (!stored)
        return nullptr;
    std::int32_t token;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        token = shared_->nextToken++;
        // The generation found now counts as already seen: registered at 7, the handler is first
        // called for a later one.
        shared_->registrations[token] =
            Shared::Registration{kind, &queue, std::move(handler), stored->generation};
    }
    std::weak_ptr<Shared> weak = shared_;
    return std::make_unique<Observer>(token, [weak, token] {
        if (auto shared = weak.lock()) {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->registrations.erase(token);
        }
    });
}

} // namespace velloc::DarwinSignal
