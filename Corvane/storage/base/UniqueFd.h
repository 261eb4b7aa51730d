#pragma once
// An open file descriptor with one owner: closed exactly once, when its owner
// ends or says so, never by a copy. A descriptor handed to something that
// closes it itself (fdopendir, a child process) leaves through release().
#include <unistd.h>

namespace corvane {

class UniqueFd {
  public:
    UniqueFd() = default;
    // Takes `fd`, which may be -1 (a failed open): nothing is held then.
    explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    // The descriptor, still owned here; -1 when none is held.
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it; -1 when none was held.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes what is held, if anything, and takes `fd` instead.
    void reset(int fd = -1) noexcept {
        const int old = fd_;
        fd_ = fd < 0 ? -1 : fd;
        if (old >= 0)
            ::close(old);
    }

    // Closes now and says whether the close succeeded (true when nothing was
    // held): a file just written can report a failed write only here. The
    // descriptor is gone either way and is not closed again.
    bool close() noexcept {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_ = -1;
};

} // namespace corvane
