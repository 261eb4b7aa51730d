#include "Velloc/media/PathText.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc {

std::vector<std::string> splitPathPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string standardizedPath(std::string_view path) {
    std::vector<std::string> kept;
    for (auto &piece : splitPathPieces(path)) {
        if (piece == ".")
            continue;
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(piece));
    }
    std::string out;
    for (const auto &piece : kept) {
        out += '/';
        out += piece;
    }
    return out.empty() ? std::string("/") : out;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string parentPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

namespace {

// The kernel gives up on a lookup after this many links; so does the walk
// below, so that a path it calls resolvable is one the system can open.
constexpr int maxLinksFollowed = 40;

// `piece` resolved below `base`, a path without links: the piece's links
// followed, their ".." applied to what is already resolved. None when some
// part does not exist, a link cannot be read, a file stands where a folder is
// needed, or too many links are met (`links` counts them over the whole
// path). Each link is read once, so the cost grows with the path's length and
// the links' own lengths, never with the square of them.
std::optional<std::string> resolvedStep(const std::string &base, const std::string &piece, int &links) {
    std::vector<std::string> todo{piece}; // the next piece last
    std::string resolved = base;
    while (!todo.empty()) {
        std::string next;
        next.swap(todo.back());
        todo.pop_back();
        if (next == ".")
            continue;
        if (next == "..") {
            resolved = parentPath(resolved);
            continue;
        }
        std::string candidate = joinPath(resolved, next);
        if (candidate.size() >= PATH_MAX)
            return std::nullopt;
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0)
            return std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            if (!todo.empty() && !S_ISDIR(st.st_mode))
                return std::nullopt;
            resolved = std::move(candidate);
            continue;
        }
        if (++links > maxLinksFollowed)
            return std::nullopt;
        std::string target(PATH_MAX, '\0');
        ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/')
            resolved.assign(1, '/');
        std::vector<std::string> pieces = splitPathPieces(target);
        todo.insert(todo.end(), pieces.rbegin(), pieces.rend());
    }
    return resolved;
}

} // namespace

std::string resolvedPath(std::string_view path) {
    std::string standard = standardizedPath(path);
    // The kernel refuses longer paths anyway; not trying bounds the work that
    // a hostile recorded path can cause.
    if (standard.size() >= PATH_MAX)
        return standard;
    auto pieces = splitPathPieces(standard);
    // Resolve piece by piece from the top, each on what is already resolved,
    // until a piece does not resolve; what lies below it is appended as
    // written.
    std::string resolved = "/";
    int links = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::optional<std::string> step = resolvedStep(resolved, pieces[i], links);
        if (!step) {
            for (std::size_t rest = i; rest < pieces.size(); ++rest)
                resolved = joinPath(resolved, pieces[rest]);
            return resolved;
        }
        resolved = std::move(*step);
    }
    return resolved;
}

bool isExistingFolder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool hasFolderPrefix(std::string_view path, std::string_view prefix) {
    if (prefix.empty() || prefix.back() != '/')
        return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
               path[prefix.size()] == '/';
    return path.size() >= prefix.size() && path.substr(0, prefix.size()) == prefix;
}

bool isInsideFolder(std::string_view path, std::string_view folder) {
    std::string resolvedFolder = resolvedPath(folder);
    if (resolvedFolder.back() != '/')
        resolvedFolder += '/';
    std::string resolved = resolvedPath(path);
    return resolved.size() > resolvedFolder.size() &&
           resolved.compare(0, resolvedFolder.size(), resolvedFolder) == 0;
}

} // namespace velloc
