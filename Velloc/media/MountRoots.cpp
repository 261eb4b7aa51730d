/*
 * Finds the folder under which a share is mounted. desktopMountRoots lists the candidate roots in
 * order of preference, and mountedShareFolder then answers for one root at a time with a folder
 * name relative to that root, not a full path. A plain root is checked directly for the share's
 * name, while a root named by server is scanned and its entry names are parsed. No state is kept
 * here between calls.
 */
#include "Velloc/media/MountRoots.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/media/PathText.h"
#include "Velloc/media/RecordedPath.h"
#include "Velloc/media/URLReader.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

namespace velloc {

namespace {

// The name becomes one piece of a path, so a value such as ".." would turn "/media/.." into the
// file system's root.
bool isUsableUserName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The value of `key` in a mount folder's name ("smb-share:server=nas,share=x"),
// lower-cased; none when the name has no such key.
std::optional<std::string> mountNameValue(std::string_view name, std::string_view key) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = name.substr(colon + 1);
    while (!rest.empty()) {
        // Pairs are split before their values are decoded, so a comma escaped as %2C stays in its
        // value. Without a further comma, substr takes all that is left, which covers the last
        // pair.
        auto comma = rest.find(',');
        std::string_view pair = rest.substr(0, comma);
        auto equals = pair.find('=');
        // The virtual file system escapes ",", "=" and "/" in its values as %XX.
        if (equals != std::string_view::npos && pair.substr(0, equals) == key)
            return corvane::lowercasedASCII(percentDecoded(pair.substr(equals + 1)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return std::nullopt;
}

// "nas" and "nas.studio.local" name the same server.
bool sameServer(const std::string &a, const std::string &b) {
    // The dot must follow the shorter name directly: "nas" matches "nas.studio.local" but not
    // "nas2", and "nas.a" does not match "nas.b".
    auto startsWithLabel = [](const std::string &longer, const std::string &shorter) {
        return longer.size() > shorter.size() && longer.compare(0, shorter.size(), shorter) == 0 &&
               longer[shorter.size()] == '.';
    };
    return a == b || startsWithLabel(a, b) || startsWithLabel(b, a);
}

std::optional<std::string> folderNamedByServer(const std::string &root, std::string_view share,
                                               const std::optional<std::string> &server) {
    DIR *dir = ::opendir(root.c_str());
    if (!dir)
        return std::nullopt;
    const std::string wantedShare = corvane::lowercasedASCII(share);
    const std::optional<std::string> wantedServer =
        server ? std::optional<std::string>(corvane::lowercasedASCII(*server)) : std::nullopt;
    std::vector<std::string> found;
    // One folder per mounted share; the count is bounded all the same.
    constexpr int maxEntries = 4096;
    int seen = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (++seen > maxEntries)
            break;
        std::string_view name = entry->d_name;
        auto shareValue = mountNameValue(name, "share");
        if (!shareValue)
            shareValue = mountNameValue(name, "volume");
        if (!shareValue || *shareValue != wantedShare)
            continue;
        if (wantedServer) {
            auto serverValue = mountNameValue(name, "server");
            if (!serverValue)
                serverValue = mountNameValue(name, "host");
            // When a server is wanted, an entry that names none is passed over rather than taken
            // as a match.
            if (!serverValue || !sameServer(*serverValue, *wantedServer))
                continue;
        }
        // The name is copied because the next readdir may overwrite the entry it points into.
        found.emplace_back(name);
    }
    ::closedir(dir);
    if (found.empty())
        return std::nullopt;
    // readdir promises no order, so taking the smallest name keeps the choice stable when several
    // servers offer the same share.
    std::string first = *std::min_element(found.begin(), found.end());
    if (!isExistingFolder(joinPath(root, first)))
        return std::nullopt;
    return first;
}

} // namespace

std::optional<std::string> mountUserName() {
    if (const char *user = std::getenv("USER"); user && isUsableUserName(user))
        return std::string(user);
    // sysconf gives -1 when there is no fixed limit; that, zero and sizes from 1 MiB up fall back
    // to 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 && size < (1 << 20) ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A return of 0 with a null result means the account has no entry. The name points into the
    // local buffer, so it is returned as a copy.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        isUsableUserName(found->pw_name))
        return std::string(found->pw_name);
    return std::nullopt;
}

std::vector<MountRoot> desktopMountRoots() {
    std::vector<MountRoot> roots;
    if (std::optional<std::string> user = mountUserName()) {
        roots.push_back({joinPath("/media", *user), false});
        roots.push_back({joinPath("/run/media", *user), false});
    } else {
        roots.push_back({"/media", false});
    }
    roots.push_back({"/run/user/" + std::to_string(::getuid()) + "/gvfs", true});
    return roots;
}

std::optional<std::string> mountedShareFolder(const MountRoot &root, std::string_view share,
                                              const std::optional<std::string> &server) {
    // The share must be a single folder name, or the joined path could leave the root. The
    // explicit length 2 keeps the NUL in the searched set, where a plain literal would end before
    // it.
    if (share.empty() || share == "." || share == ".." ||
        share.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    if (root.namedByServer)
        return folderNamedByServer(root.path, share, server);
    if (!isVolumeMounted(share, root.path))
        return std::nullopt;
    return std::string(share);
}

} // namespace velloc
