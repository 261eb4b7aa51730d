#pragma once
// The launch arguments' domain: "-Name value" pairs taken out of the command
// line before anything else reads it. Test hooks are read from here only, so
// a value stored in the defaults can never switch one on.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velloc::app {

class LaunchArguments {
  public:
    LaunchArguments() = default;

    // Takes every "-Name value" pair (a single dash, then a letter; "-h" is
    // the help option, not a name) out of `arguments`, which keeps the rest
    // in order; the first element, the program, is kept. The pairs also
    // become the defaults store's launch domain.
    static LaunchArguments take(std::vector<std::string> &arguments);

    std::optional<std::string> stringValue(const std::string &name) const;
    // "YES", "true" and "1" or "NO", "false" and "0", in any letter case.
    std::optional<bool> boolValue(const std::string &name) const;
    // A finite number written in full; anything else is none.
    std::optional<double> doubleValue(const std::string &name) const;

    const std::map<std::string, std::string> &pairs() const { return pairs_; }

    // Makes the value of `name`, a path, absolute against `folder` when it is
    // relative; an empty value or folder is left as it is.
    void makePathAbsolute(const std::string &name, const std::filesystem::path &folder);

  private:
    std::map<std::string, std::string> pairs_;
};

// The ready delay hook accepts only finite values in (0, 60] seconds.
std::optional<double> readyDelaySeconds(const LaunchArguments &arguments);

} // namespace velloc::app
