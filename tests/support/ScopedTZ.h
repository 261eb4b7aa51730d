#pragma once
// Sets TZ for the tools a test runs, and puts the old value back after.
#include <cstdlib>
#include <optional>
#include <string>

namespace velloc::test {

class ScopedTZ {
  public:
    explicit ScopedTZ(const char *zone) {
        if (const char *old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedTZ() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
    }
    ScopedTZ(const ScopedTZ &) = delete;
    ScopedTZ &operator=(const ScopedTZ &) = delete;

  private:
    std::optional<std::string> saved_;
};

} // namespace velloc::test
