#pragma once
// A private temporary folder that stands in for the user's configuration
// folder while a test runs, so defaults and group files never touch the
// real ones.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace velloc::test {

class ScopedConfigHome {
  public:
    ScopedConfigHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-close-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            previous_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~ScopedConfigHome() {
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ScopedConfigHome(const ScopedConfigHome &) = delete;
    ScopedConfigHome &operator=(const ScopedConfigHome &) = delete;

    const std::filesystem::path &folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::optional<std::string> previous_;
};

} // namespace velloc::test
