#include "Velloc/media/PathText.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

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

std::string lastPathPiece(std::string_view path) {
    auto pieces = splitPathPieces(path);
    return pieces.empty() ? std::string() : pieces.back();
}

namespace {

std::optional<std::string> realPath(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

} // namespace

std::string resolvedPath(std::string_view path) {
    std::string standard = standardizedPath(path);
    // The kernel refuses longer paths anyway; not trying bounds the work that
    // a hostile recorded path can cause.
    if (standard.size() >= PATH_MAX)
        return standard;
    auto pieces = splitPathPieces(standard);
    // Find the deepest existing folder or file, then append what lies below.
    for (std::size_t kept = pieces.size();; --kept) {
        std::string head = "/";
        for (std::size_t i = 0; i < kept; ++i)
            head = joinPath(head, pieces[i]);
        if (auto real = realPath(head)) {
            std::string out = *real;
            for (std::size_t i = kept; i < pieces.size(); ++i)
                out = joinPath(out, pieces[i]);
            return out;
        }
        if (kept == 0)
            return standard;
    }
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
