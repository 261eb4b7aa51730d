/*
 * Keeps a JSON table of chosen files, each path with the device and inode it had, and later turns
 * such a path back into a file that can be read. Remembering and forgetting load the whole table,
 * change it in memory and write it back, so the position of an entry in the file is its age.
 * Resolving compares the stored identity with the one the path has now: a mismatch rewrites the
 * entry, and a path that leads nowhere or to an unreadable file loses it. The only state held
 * between calls is the map of paths already resolved.
 */
#include "Velloc/app/AccessGrants.h"

#include "platform/JsonNesting.h"
#include "platform/Logger.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "quicklook-close/CloseProtocol.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;
constexpr const char *logCategory = "access";
// A grants file never needs more than this; a larger one is not read.
constexpr std::size_t largestGrantsFile = 4 * 1024 * 1024;
// The table is an object of grant objects; a little room for fields to come.
constexpr int deepestGrants = 8;

// The error_code overload reports a missing file, a dangling link or a loop of links without
// throwing, so each of them becomes an empty result.
std::optional<fs::path> resolvedPath(const fs::path &path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

} // namespace

// stat follows links, so the identity is that of the file a link leads to. An inode number is
// unique only within its device, hence the pair.
std::optional<FileIdentity> fileIdentity(const fs::path &file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

fs::path accessGrantsFileURL() {
    if (auto folder = platform::applicationDataFolder())
        return *folder / "velloc" / "access-grants.json";
    // Never the shared temporary folder: another user could plant a link or
    // read the grants there.
    return {};
}

FileAccessProblem AccessGrants::lookAt(const fs::path &file) {
    return fileAccessProblem(file);
}

bool AccessGrants::isSameFile(const fs::path &a, const fs::path &b) {
    return QuickLookClose::isSameFile(a, b);
}

std::vector<std::pair<std::string, FileIdentity>> AccessGrants::load() const {
    std::vector<std::pair<std::string, FileIdentity>> grants;
    // An empty path means there was no application data folder to keep the file in.
    if (fileURL_.empty())
        return grants;
    const platform::OwnFileRead read = platform::readOwnFile(fileURL_, largestGrantsFile);
    if (read.found != platform::OwnFileRead::Found::text)
        return grants;
    const std::optional<ordered_json> parsed =
        platform::parseJSONWithin<ordered_json>(read.text, deepestGrants);
    if (!parsed || !parsed->is_object())
        return grants;
    const ordered_json &table = *parsed;
    // ordered_json iterates in file order, where plain json would sort by key; remember() relies
    // on the oldest entry coming first. A malformed entry is skipped alone, and since save()
    // writes only what was loaded, it is gone after the next change.
    for (const auto &[path, value] : table.items()) {
        if (!value.is_object())
            continue;
        auto device = value.find("device");
        auto inode = value.find("inode");
        // Negative and fractional numbers are not unsigned in the parser's eyes, so an entry with
        // "inode": -1 is skipped here and the conversions below cannot wrap.
        if (device == value.end() || inode == value.end() || !device->is_number_unsigned() ||
            !inode->is_number_unsigned())
            continue;
        grants.emplace_back(path, FileIdentity{device->get<std::uint64_t>(), inode->get<std::uint64_t>()});
    }
    return grants;
}

bool AccessGrants::save(const std::vector<std::pair<std::string, FileIdentity>> &grants) const {
    ordered_json table = ordered_json::object();
    for (const auto &[path, identity] : grants)
        table[path] = {{"device", identity.device}, {"inode", identity.inode}};
    std::string text;
    try {
        // dump() throws on text that is not UTF-8. One such path fails the whole save before the
        // file is touched, so the earlier table stays.
        text = table.dump();
    } catch (const nlohmann::json::exception &) {
        return false; // a path that is not UTF-8 cannot be kept
    }
    const auto failure = platform::saveOwnFile(fileURL_, text);
    if (failure)
        platform::log(logCategory, platform::LogLevel::error, "could not store access grants: " + *failure);
    return !failure;
}

// Leaves activeAccessScopes_ alone: resolveRememberedAccess() looks for the grant first, so an
// entry left there has no effect without one.
void AccessGrants::forget(const std::string &path) {
    auto grants = load();
    std::erase_if(grants, [&](const auto &grant) { return grant.first == path; });
    save(grants);
}

void AccessGrants::remember(const fs::path &file, const std::optional<std::string> &replacing) {
    auto identity = fileIdentity(file);
    if (!identity) {
        platform::log(logCategory, platform::LogLevel::error,
                      "could not create a bookmark for the chosen file");
        return;
    }
    auto grants = load();
    const std::string key = file.string();
    // Erasing before appending keeps one entry per path and makes a file chosen again the newest.
    // `replacing` is the key of a stale grant whose path may differ from the resolved one.
    std::erase_if(grants, [&](const auto &grant) {
        return grant.first == key || (replacing && grant.first == *replacing);
    });
    grants.emplace_back(key, *identity);
    // With 256 held, a new path makes 257 and one entry goes from the front, the oldest. A file
    // that already listed 300 would lose 45.
    if (grants.size() > maximumEntries)
        grants.erase(grants.begin(),
                     grants.begin() + static_cast<std::ptrdiff_t>(grants.size() - maximumEntries));
    if (save(grants))
        platform::log(logCategory, platform::LogLevel::info,
                      "remembered access to a chosen file (" + std::to_string(grants.size()) + " held)");
}

void AccessGrants::rememberAccess(const fs::path &file) {
    remember(file, std::nullopt);
}

std::optional<fs::path> AccessGrants::resolveRememberedAccess(const fs::path &path) {
    // The key is the path's text as given, so two spellings of one file are two different grants.
    const std::string key = path.string();
    const auto grants = load();
    auto grant = std::find_if(grants.begin(), grants.end(), [&](const auto &g) { return g.first == key; });
    if (grant == grants.end())
        return std::nullopt;
    // The grant resolves to the file its path now names; it is stale when
    // that is another inode (the file was replaced or the path re-pointed).
    auto resolved = resolvedPath(path);
    auto identity = resolved ? fileIdentity(*resolved) : std::nullopt;
    if (!resolved || !identity) {
        forget(key);
        return std::nullopt;
    }
    const bool stale = !(*identity == grant->second);
    // A path already opened through its grant skips the second look, but only while it resolves to
    // the same file path; a re-pointed link falls through to lookAt().
    if (auto active = activeAccessScopes_.find(key);
        active != activeAccessScopes_.end() && active->second == *resolved) {
        if (stale)
            remember(*resolved, key);
        return active->second;
    }
    if (lookAt(*resolved) != FileAccessProblem::none) {
        forget(key);
        return std::nullopt;
    }
    // Recorded only after the look succeeded, so the shortcut above never applies to a path that
    // was not readable once.
    activeAccessScopes_[key] = *resolved;
    // A stale grant is remembered again under the path it resolves to; the
    // old entry goes, so re-pointed paths never pile up.
    if (stale)
        remember(*resolved, key);
    return *resolved;
}

} // namespace velloc::app
