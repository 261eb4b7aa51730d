#pragma once
// Signals between the processes of one user on Linux: a folder closed to
// others in the user's runtime folder holds one small file per signal name
// with the name's state and a generation count. Posting rewrites the file
// under an exclusive lock; observers are woken by inotify when a writer closes
// the file and read the state the name holds then.
#include "Corvane/storage/base/UniqueFd.h"
#include "quicklook-close/DarwinSignal.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace velloc::DarwinSignal {

// "velloc-signals" in the user's private runtime folder, made with mode 0700
// when missing; none when it cannot be made or is a link, belongs to another
// user or is open to others.
std::optional<std::filesystem::path> signalFolder();

// A name's state and how many times it has been posted.
struct StoredSignal {
    std::uint64_t state = 0;
    std::uint64_t generation = 0;
};
// The stored signal of `name` in `folder`; zeros when never posted, none when
// the name is not usable or the file is not a regular file of this user.
std::optional<StoredSignal> readStoredSignal(const std::filesystem::path &folder, std::string_view name);

class RuntimeSignalTransport : public SignalTransport {
  public:
    // A transport over `folder` (signalFolder() when none); none when the
    // folder or the watch cannot be set up.
    static std::shared_ptr<RuntimeSignalTransport>
    create(std::optional<std::filesystem::path> folder = std::nullopt);
    ~RuntimeSignalTransport() override;

    bool post(Kind kind, std::uint64_t state) override;
    std::unique_ptr<Observer> observe(Kind kind, platform::MainQueue &queue, Handler handler) override;

    const std::filesystem::path &folder() const;

  private:
    struct Shared;
    RuntimeSignalTransport(std::shared_ptr<Shared> shared, corvane::UniqueFd stopFd);
    void watch();

    std::shared_ptr<Shared> shared_;
    corvane::UniqueFd stopFd_;
    std::thread watcher_;
};

} // namespace velloc::DarwinSignal
