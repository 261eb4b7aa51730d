#pragma once
// Small persistent defaults: named domains of key-value pairs, one JSON file
// per domain under the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), in "velloc/defaults/<domain>.json". Writes are
// read-modify-write under a lock held across processes and land through an
// atomic rename, so readers never see half a file and two writers never lose
// each other's keys. The launch arguments ("-Key value" pairs) form one more
// domain that every read consults first.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

class DefaultsStore {
  public:
    // The store of `domain`; none when no configuration folder is known or
    // the name cannot be a file name. A missing, unreadable or damaged file
    // only means that no key holds a value.
    static std::optional<DefaultsStore> open(const std::string &domain);

    // The value under `key`: from the launch arguments, else from the file.
    // JSON null is no value.
    std::optional<nlohmann::json> value(const std::string &key) const;
    // Typed reads: none when there is no value or it does not convert.
    // Booleans also read from numbers (non-zero) and from the texts "YES",
    // "true" and "1" or "NO", "false" and "0", in any letter case.
    std::optional<bool> boolValue(const std::string &key) const;
    std::optional<double> doubleValue(const std::string &key) const;
    std::optional<std::string> stringValue(const std::string &key) const;

    // Store or remove one key; false when the file could not be written.
    // Writing null removes the key.
    bool set(const std::string &key, const nlohmann::json &value);
    bool remove(const std::string &key);

    const std::filesystem::path &file() const { return file_; }

  private:
    explicit DefaultsStore(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
};

// The process's launch arguments, from which "-Key value" pairs are taken:
// a value that parses as JSON is that value, any other is its text. Set once
// at start-up; later calls replace the earlier pairs.
void setLaunchArguments(const std::vector<std::string> &arguments);

} // namespace velloc
