#pragma once
// A failure to write or read the report's JSON, naming the key path where it
// happened.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

class ReportJSONError : public std::exception {
  public:
    explicit ReportJSONError(std::string reason);

    // Where the failure happened, as "findings[2].technical.codes[0]"; empty
    // for the top-level value.
    std::string keyPath() const;
    const std::string &reason() const noexcept { return reason_; }
    const char *what() const noexcept override { return description_.c_str(); }

    // Called while the error travels outwards through the value it was raised in.
    void prependKey(std::string_view key);
    void prependIndex(std::size_t index);
    void prependMapKey(std::string_view key);

  private:
    void updateDescription();

    std::string reason_;
    std::vector<std::string> outerFirstReversed_;
    std::string description_;
};

} // namespace velloc
