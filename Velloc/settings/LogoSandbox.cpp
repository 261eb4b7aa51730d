#include "Velloc/settings/LogoSandbox.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/Logger.h"
#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The stored logo is at most 900 pixels square: its PNG is a few megabytes at
// most; more output than this is no logo.
constexpr std::size_t maximumOutputBytes = 16u * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer reserves terabytes of address space for its shadow memory, so
// an instrumented helper could not start under an address-space limit; its
// memory is bounded by the sanitizer's own resident-size limit instead.
constexpr bool instrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif
#else
constexpr bool instrumented = false;
#endif

// How much slower an instrumented helper runs, at most.
constexpr int instrumentedSlowdown = instrumented ? 4 : 1;

struct HelperOverride {
    std::mutex lock;
    std::optional<fs::path> program;
};

HelperOverride &helperOverride() {
    static HelperOverride *shared = new HelperOverride;
    return *shared;
}

struct ClosingOverride {
    std::mutex lock;
    DescriptorClosing closing;
};

ClosingOverride &closingOverride() {
    static ClosingOverride *shared = new ClosingOverride;
    return *shared;
}

// The descriptor a name of the descriptor folder stands for; -1 for "." and
// "..", or anything else that is not a plain number.
int descriptorNamed(const char *name) {
    if (*name == '\0')
        return -1;
    long value = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || value > 0xFFFFFFF)
            return -1;
        value = value * 10 + (*name - '0');
    }
    return int(value);
}

// Closes every descriptor from `lowest` up. Runs in the child between fork
// and exec, so it makes system calls only: nothing is allocated. Without
// close_range, the descriptor folder is read whole and every descriptor it
// lists closed, and read again until a reading finds none left, since the
// listing changes as descriptors close. False when that folder cannot be
// read: some descriptors may still be open.
bool closeDescriptorsFrom(int lowest, bool closeRangeMissing, const char *folder) {
    if (!closeRangeMissing && ::syscall(SYS_close_range, unsigned(lowest), ~0u, 0u) == 0)
        return true;
    const int listing = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    alignas(dirent64) char buffer[4096];
    bool closedOne = true;
    bool read = true;
    while (read && closedOne) {
        closedOne = false;
        if (::lseek(listing, 0, SEEK_SET) != 0) {
            read = false;
            break;
        }
        for (;;) {
            const ssize_t got = ::getdents64(listing, buffer, sizeof buffer);
            if (got < 0)
                read = false;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
                at += entry->d_reclen;
                const int fd = descriptorNamed(entry->d_name);
                if (fd >= lowest && fd != listing && ::close(fd) == 0)
                    closedOne = true;
            }
        }
    }
    ::close(listing);
    return read;
}

// The environment the helper runs in: the program's own, with one malloc
// arena (each further arena reserves address space the limit would count)
// and, in an instrumented build, the sanitizer's resident-size limit.
std::vector<std::string> helperEnvironment(const LogoDecodeLimits &limits) {
    std::vector<std::string> out;
    std::string sanitizerOptions;
    for (char **e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("MALLOC_ARENA_MAX="))
            continue;
        if (entry.starts_with("ASAN_OPTIONS=")) {
            sanitizerOptions = std::string(entry.substr(13)) + ":";
            continue;
        }
        out.emplace_back(entry);
    }
    out.emplace_back("MALLOC_ARENA_MAX=1");
    if (instrumented)
        out.push_back("ASAN_OPTIONS=" + sanitizerOptions + "hard_rss_limit_mb=" +
                      std::to_string(limits.addressSpaceBytes >> 20) + ":allocator_may_return_null=1");
    else if (!sanitizerOptions.empty())
        out.push_back("ASAN_OPTIONS=" + sanitizerOptions.substr(0, sanitizerOptions.size() - 1));
    return out;
}

// Kills the child and collects it; its status is of no further interest.
void killAndReap(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

Result<std::vector<std::uint8_t>> fromStatus(int status, std::vector<std::uint8_t> output) {
    if (!WIFEXITED(status))
        return BrandingError::unreadableImage; // killed by a limit, or crashed
    switch (WEXITSTATUS(status)) {
    case logoDecodeOK:
        if (output.empty())
            return BrandingError::unreadableImage;
        return output;
    case logoDecodeTooLarge:
        return BrandingError::fileTooLarge;
    case logoDecodeEncodingFailed:
        return BrandingError::encodingFailed;
    case logoDecodeImageTooLarge:
        return BrandingError::imageTooLarge;
    case 127:
        platform::log("branding", platform::LogLevel::error, "the logo decode helper could not be started");
        return BrandingError::unreadableImage;
    case logoDecodeDescriptorsLeftOpen:
        platform::log("branding", platform::LogLevel::error,
                      "the logo decode helper was not started: this program's open files could not be "
                      "closed for it");
        return BrandingError::unreadableImage;
    default:
        return BrandingError::unreadableImage;
    }
}

} // namespace

LogoDecodeCancel::LogoDecodeCancel() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LogoDecodeCancel::~LogoDecodeCancel() {
    if (wake_ >= 0)
        ::close(wake_);
}

void LogoDecodeCancel::cancel() {
    cancelled_.store(true);
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
}

LogoDecodeLimits logoDecodeLimitsFor(std::uint64_t pixels) {
    constexpr std::uint64_t pixelsPerSecond = 10'000'000;
    LogoDecodeLimits limits = defaultLogoDecodeLimits;
    const auto extra = std::chrono::milliseconds(pixels * 1000 / pixelsPerSecond);
    limits.deadline += extra;
    limits.processorSeconds += static_cast<unsigned>(extra.count() / 1000 + 1);
    return limits;
}

fs::path logoDecodeHelper() {
    {
        HelperOverride &o = helperOverride();
        std::lock_guard<std::mutex> hold(o.lock);
        if (o.program)
            return *o.program;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "velloc-logo-decode";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    // A program installed elsewhere (velloc-settings) starts the one of its
    // own installed tree, wherever that tree has been moved.
    if (const auto installed = platform::installedLayout())
        return installed->programs / "velloc-logo-decode";
    return VELLOC_LOGO_DECODE_INSTALLED_PATH;
}

void setLogoDecodeHelperForTesting(std::optional<fs::path> program) {
    HelperOverride &o = helperOverride();
    std::lock_guard<std::mutex> hold(o.lock);
    o.program = std::move(program);
}

void setDescriptorClosingForTesting(std::optional<DescriptorClosing> closing) {
    ClosingOverride &o = closingOverride();
    std::lock_guard<std::mutex> hold(o.lock);
    o.closing = closing ? std::move(*closing) : DescriptorClosing{};
}

Result<std::vector<std::uint8_t>> decodeLogoInHelper(int input, const LogoDecodeCancel *cancel,
                                                     const LogoDecodeLimits &limits) {
    if (cancel && cancel->cancelled())
        return BrandingError::unreadableImage;
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded program may only make system calls.
    const std::string program = logoDecodeHelper().string();
    std::vector<std::string> environment = helperEnvironment(limits);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = "velloc-logo-decode";
    char *argv[] = {name.data(), nullptr};
    DescriptorClosing closing;
    {
        ClosingOverride &o = closingOverride();
        std::lock_guard<std::mutex> hold(o.lock);
        closing = o.closing;
    }
    const std::string descriptorFolder = closing.descriptorFolder.string();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return BrandingError::unreadableImage;
    corvane::UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    const corvane::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!quiet)
        return BrandingError::unreadableImage;
    rlimit addressSpace{limits.addressSpaceBytes, limits.addressSpaceBytes};
    const rlim_t seconds = rlim_t(limits.processorSeconds) * instrumentedSlowdown;
    rlimit processor{seconds, seconds + 1};
    rlimit noCore{0, 0};

    const pid_t child = ::fork();
    if (child < 0)
        return BrandingError::unreadableImage;
    if (child == 0) {
        // The image on standard input, the PNG on standard output, the
        // libraries' complaints nowhere; no other descriptor of this program.
        if (::dup2(input, 0) < 0 || ::dup2(writeEnd.get(), 1) < 0 || ::dup2(quiet.get(), 2) < 0)
            ::_exit(127);
        if (!closeDescriptorsFrom(3, closing.closeRangeMissing, descriptorFolder.c_str()))
            ::_exit(logoDecodeDescriptorsLeftOpen);
        if ((!instrumented && ::setrlimit(RLIMIT_AS, &addressSpace) != 0) ||
            ::setrlimit(RLIMIT_CPU, &processor) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    writeEnd.reset();

    const Clock::time_point deadline = Clock::now() + limits.deadline * instrumentedSlowdown;
    std::vector<std::uint8_t> output;
    bool ended = false; // the child closed its output
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || (cancel && cancel->cancelled())) {
            killAndReap(child);
            return BrandingError::unreadableImage;
        }
        pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {cancel ? cancel->wakeDescriptor() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            killAndReap(child);
            return BrandingError::unreadableImage;
        }
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        std::uint8_t chunk[65536];
        const ssize_t n = ::read(readEnd.get(), chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        if (output.size() + std::size_t(n) > maximumOutputBytes) {
            killAndReap(child);
            return BrandingError::unreadableImage;
        }
        output.insert(output.end(), chunk, chunk + n);
    }
    // The output is complete; the child exits next, within what is left.
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return fromStatus(status, std::move(output));
        if (done < 0 && errno != EINTR)
            return BrandingError::unreadableImage;
        if (Clock::now() >= deadline || (cancel && cancel->cancelled())) {
            killAndReap(child);
            return BrandingError::unreadableImage;
        }
        ::usleep(1000);
    }
}

} // namespace velloc::settings::Branding
