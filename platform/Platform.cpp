#include "platform/Platform.h"

#include <thread>
#include <unistd.h>

namespace velloc::platform {

void ThreadBackgroundWork::run(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(lock_);
    threads_.emplace_back(std::move(work));
}

ThreadBackgroundWork::~ThreadBackgroundWork() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(lock_);
        threads.swap(threads_);
    }
    for (auto &thread : threads)
        if (thread.joinable())
            thread.join();
}

std::filesystem::path FolderResources::besideExecutable() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path folder = error ? std::filesystem::current_path(error) : executable.parent_path();
    if (std::filesystem::is_directory(folder / "Resources", error))
        return folder / "Resources";
    return folder;
}

std::optional<std::filesystem::path> FolderResources::resource(const std::string &relativePath) const {
    const std::filesystem::path path = root_ / relativePath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace velloc::platform
