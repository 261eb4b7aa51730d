#pragma once
// Sets an environment variable (TZ, most often, for the tools a test runs),
// and puts the old value back after.
#include <cstdlib>
#include <optional>
#include <string>

namespace velloc::test {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            saved_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

class ScopedTZ : public ScopedEnv {
  public:
    explicit ScopedTZ(const char *zone) : ScopedEnv("TZ", zone) {}
};

} // namespace velloc::test
