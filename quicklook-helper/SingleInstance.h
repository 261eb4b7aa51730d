#pragma once
// One helper per user: the first launch holds a lock in the user's private
// runtime folder and listens on a socket beside it; a later launch finds the
// lock taken and hands the running helper "reopen" instead of starting.
#include "Corvane/storage/base/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace velloc::helper {

class SingleInstance {
  public:
    enum class Role { primary, handedOver, failed };

    // Takes the lock in `folder`, or hands "reopen" to the helper holding
    // it. A primary calls `onReopen` (on its listening thread) for every
    // reopen a later launch hands over, from a peer of this same user.
    static std::pair<Role, std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path &folder,
                                                                    std::function<void()> onReopen);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

  private:
    SingleInstance(corvane::UniqueFd lockFd, corvane::UniqueFd listenFd, corvane::UniqueFd stopFd,
                   std::filesystem::path socketPath, std::function<void()> onReopen);
    void listen();

    // Closed in the reverse order: the lock is released last, once the
    // socket is gone.
    corvane::UniqueFd lockFd_;
    corvane::UniqueFd listenFd_;
    corvane::UniqueFd stopFd_;
    std::filesystem::path socketPath_;
    std::function<void()> onReopen_;
    std::thread listener_;
};

// "velloc-quicklook-helper" folder for the lock and socket: the private
// runtime folder; none when there is none.
std::optional<std::filesystem::path> helperRuntimeFolder();

} // namespace velloc::helper
