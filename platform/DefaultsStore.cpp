#include "platform/DefaultsStore.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/JsonNesting.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace velloc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A defaults file is a few keys; anything larger or deeper is not ours to
// load (copying and writing a value recurse once per level).
constexpr std::size_t largestDefaultsFile = 1024 * 1024;
constexpr int deepestDefaultsValue = 64;

std::mutex launchLock;
std::map<std::string, json> &launchDomain() {
    static std::map<std::string, json> domain;
    return domain;
}

// One plain file name: no separators, not hidden, no control characters.
bool usableDomainName(const std::string &domain) {
    if (domain.empty() || domain.size() > 200 || domain[0] == '.')
        return false;
    return std::none_of(domain.begin(), domain.end(),
                        [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; });
}

// The JSON value of `text`, when it is one and not nested deeper than
// `deepest` levels.
std::optional<json> parseValue(const std::string &text, int deepest = deepestDefaultsValue) {
    return platform::parseJSONWithin(text, deepest);
}

// The file's object, read as one of the program's own files; anything else
// (missing, refused, not a JSON object) is an empty domain.
json readDomain(const fs::path &file) {
    auto parsed = platform::readOwnJSONFile(file, largestDefaultsFile, deepestDefaultsValue);
    return parsed && parsed->is_object() ? *parsed : json::object();
}

// Replaces the file with `domain`; a reader sees the old file or the new
// one, never a part.
bool replaceFile(const fs::path &file, const json &domain) {
    return !platform::saveOwnFile(file, domain.dump(2) + "\n");
}

// Read-modify-write of one domain under an exclusive lock on its lock file,
// which every writer of the domain, in this process or another, takes.
template <class Change> bool changeDomain(const fs::path &file, Change change) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return false;
    const fs::path lockPath = file.string() + ".lock";
    // Closing the descriptor, on the way out, releases the lock.
    const corvane::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return false;
    int locked;
    while ((locked = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    bool ok = false;
    if (locked == 0) {
        json domain = readDomain(file);
        change(domain);
        ok = replaceFile(file, domain);
    }
    return ok;
}

std::optional<bool> boolFromText(std::string_view given) {
    const std::string text = corvane::lowercasedASCII(given);
    if (text == "yes" || text == "true" || text == "1")
        return true;
    if (text == "no" || text == "false" || text == "0")
        return false;
    return std::nullopt;
}

} // namespace

std::optional<DefaultsStore> DefaultsStore::open(const std::string &domain) {
    auto folder = platform::applicationDataFolder();
    if (!folder || !usableDomainName(domain))
        return std::nullopt;
    return DefaultsStore(*folder / "velloc" / "defaults" / (domain + ".json"));
}

std::optional<json> DefaultsStore::value(const std::string &key) const {
    {
        std::lock_guard<std::mutex> guard(launchLock);
        auto &launch = launchDomain();
        if (auto it = launch.find(key); it != launch.end())
            return it->second;
    }
    json domain = readDomain(file_);
    auto it = domain.find(key);
    if (it == domain.end() || it->is_null())
        return std::nullopt;
    return *it;
}

std::optional<bool> DefaultsStore::boolValue(const std::string &key) const {
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0;
    if (v->is_string())
        return boolFromText(v->get<std::string>());
    return std::nullopt;
}

std::optional<double> DefaultsStore::doubleValue(const std::string &key) const {
    auto v = value(key);
    if (v && v->is_number())
        return v->get<double>();
    return std::nullopt;
}

std::optional<std::string> DefaultsStore::stringValue(const std::string &key) const {
    auto v = value(key);
    if (v && v->is_string())
        return v->get<std::string>();
    return std::nullopt;
}

bool DefaultsStore::set(const std::string &key, const json &value) {
    return changeDomain(file_, [&](json &domain) {
        if (value.is_null())
            domain.erase(key);
        else
            domain[key] = value;
    });
}

bool DefaultsStore::remove(const std::string &key) {
    return set(key, nullptr);
}

void setLaunchArguments(const std::vector<std::string> &arguments) {
    std::map<std::string, json> pairs;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-')
            continue;
        const std::string &text = arguments[i + 1];
        auto parsed = parseValue(text);
        pairs[arg.substr(1)] = parsed && !parsed->is_null() ? *parsed : json(text);
        ++i;
    }
    std::lock_guard<std::mutex> guard(launchLock);
    launchDomain() = std::move(pairs);
}

} // namespace velloc
