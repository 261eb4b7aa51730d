#pragma once
// Scratch folder trees for the media check tests, and the stand-ins for the
// clock and the volumes that let a test move time and describe volumes.
#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/media/MediaCheckClock.h"
#include "Velloc/media/VolumeInfo.h"
#include "support/MediaWriter.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velloc::test {

// A temporary folder, removed with everything in it at the end. Its path has
// links resolved, so that paths the check reports compare equal to it.
class MediaTree {
  public:
    MediaTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-media-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = std::filesystem::canonical(pattern);
        // Readable by the unprivileged user of the permission tests.
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
    }
    ~MediaTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    MediaTree(const MediaTree &) = delete;
    MediaTree &operator=(const MediaTree &) = delete;

    const std::filesystem::path &root() const { return root_; }
    std::string path(const std::string &relative) const { return (root_ / relative).string(); }

    std::string folder(const std::string &relative) const {
        std::filesystem::create_directories(root_ / relative);
        return path(relative);
    }
    std::string file(const std::string &relative, const std::string &bytes = "x") const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
        return path(relative);
    }
    std::string link(const std::string &relative, const std::string &target) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::filesystem::create_symlink(target, root_ / relative);
        return path(relative);
    }

  private:
    std::filesystem::path root_;
};

// A clock that moves forward by `step` each time it is asked, and can run a
// hook on a given call (to cancel a run part-way, for example).
class SteppingClock final : public MediaCheckClock {
  public:
    explicit SteppingClock(std::chrono::milliseconds step = std::chrono::milliseconds(0)) : step_(step) {}

    TimePoint now() override {
        ++calls_;
        if (hook_)
            hook_(calls_);
        TimePoint current = current_;
        current_ += step_;
        return current;
    }
    void onCall(std::function<void(int)> hook) { hook_ = std::move(hook); }
    void setStep(std::chrono::milliseconds step) { step_ = step; }
    int calls() const { return calls_; }
    TimePoint start() const { return TimePoint(std::chrono::hours(24 * 365 * 50)); }

  private:
    std::chrono::system_clock::duration step_;
    TimePoint current_ = TimePoint(std::chrono::hours(24 * 365 * 50));
    int calls_ = 0;
    std::function<void(int)> hook_;
};

// Volumes as a test describes them: one case rule for all, and the folders
// that say they are on a network.
class FakeVolumes final : public VolumeInfo {
  public:
    explicit FakeVolumes(std::optional<bool> caseInsensitive = false) : caseInsensitive_(caseInsensitive) {}

    void markNonLocal(const std::string &folder) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            nonLocal_.insert({st.st_dev, st.st_ino});
    }
    std::optional<bool> isLocal(int fd) const override {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return std::nullopt;
        return !nonLocal_.contains({st.st_dev, st.st_ino});
    }
    std::optional<bool> namesCaseInsensitive(int) const override { return caseInsensitive_; }

  private:
    std::optional<bool> caseInsensitive_;
    std::set<std::pair<dev_t, ino_t>> nonLocal_;
};

// A stereo 16-bit PCM WAVE file whose "data" chunk declares `declaredBytes`
// and holds `dataBytes` bytes of silence (fewer for a cut file).
inline std::string waveFile(std::uint32_t dataBytes, std::uint32_t declaredBytes) {
    corvane::Bytes bytes =
        media::riffFile({media::waveFormatChunk({}), {"data", corvane::Bytes(dataBytes, 0), declaredBytes}});
    return std::string(bytes.begin(), bytes.end());
}

// Watches paths for opens, to show that the check never opened them.
class OpenWatch {
  public:
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    // False when the path cannot be watched.
    bool watch(const std::string &path) { return ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN) >= 0; }
    bool sawOpen() const {
        char buffer[4096];
        return ::read(fd_.get(), buffer, sizeof buffer) > 0;
    }

  private:
    corvane::UniqueFd fd_;
};

} // namespace velloc::test
