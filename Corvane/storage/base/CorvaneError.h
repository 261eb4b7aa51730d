#pragma once
// The library passes failures as exceptions of typed error classes; each one
// describes itself in one line. Getters and walk operations never throw.
#include <exception>
#include <string>

namespace corvane {

class CorvaneError : public std::exception {
  public:
    explicit CorvaneError(std::string description) : description_(std::move(description)) {}
    const std::string &description() const noexcept { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

  private:
    std::string description_;
};

} // namespace corvane
