/*
 * Works out the names and places an exported PDF uses and does the file system steps around
 * writing it. An export takes a temporary name beside its destination, and once printed is renamed
 * over it or discarded. A shared copy gets its own UUID-named folder, and removal accepts only a
 * folder of exactly that shape. Nothing is remembered between calls; each check asks the file
 * system again, with lstat where a link must count as a link and stat where it may be followed.
 */
#include "Velloc/app/ExportFiles.h"

#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/report/projection/ReportRun.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velloc::app {
namespace {

namespace fs = std::filesystem;

// A path with "." and ".." removed and without a trailing separator.
fs::path standardized(const fs::path &path) {
    // Works on the text alone, without looking at links: "/a/b/../c/" becomes "/a/c/" and then
    // "/a/c". The size check keeps "/" from becoming empty.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A dangling link counts as an entry, so the walk in isInsideHomeDirectory() stops at it and
// exportTemporaryPath() passes over its name.
bool entryExists(const fs::path &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isLink(const fs::path &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isRealFolder(const fs::path &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Lower-case hex digits are refused, matching the upper-case names makeShareDirectory() gives.
bool isUpperUUID(const std::string &name) {
    if (name.size() != 36)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

std::string exportFileName(const std::optional<fs::path> &aafFile) {
    // A path ending in a separator has no file name and falls back to "Untitled". ".aaf" counts as
    // all stem, so it keeps its dot and letters.
    std::string base = aafFile ? aafFile->filename().stem().string() : std::string();
    if (base.empty())
        base = "Untitled";
    return base + "_Velloc_Report.pdf";
}

std::optional<fs::path> missingExportFolder(const fs::path &destination) {
    // A bare name such as "out.pdf" has an empty parent, which stands for the current folder.
    fs::path folder = destination.parent_path();
    if (folder.empty())
        folder = ".";
    // Links are followed: a folder reached through a link is still there.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return std::nullopt;
    return folder;
}

bool isInsideHomeDirectory(const fs::path &path, const fs::path &home) {
    std::error_code error;
    const fs::path homePath = fs::canonical(home, error);
    if (error)
        return false;
    fs::path candidate = standardized(fs::absolute(path, error));
    if (error)
        return false;

    // canonical() needs an existing path, so names not there yet are set aside. For
    // "/home/u/new/x.pdf" with only "/home/u" present, this collects "x.pdf", then "new"; they are
    // put back in reverse after resolving.
    std::vector<fs::path> missing;
    while (!entryExists(candidate)) {
        const fs::path parent = candidate.parent_path();
        if (parent == candidate || !candidate.has_filename())
            break;
        missing.push_back(candidate.filename());
        candidate = parent;
    }
    if (isLink(candidate))
        return false;
    fs::path resolved = fs::canonical(candidate, error);
    if (error)
        return false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        resolved /= *it;
    const std::string result = standardized(resolved).string();
    const std::string prefix = homePath.string();
    // The character after the prefix must be a separator: with home "/home/al", "/home/alice/x"
    // shares the prefix but is outside. A home of "/" already ends in one, so it is tested apart.
    return result == prefix ||
           (result.size() > prefix.size() && result.compare(0, prefix.size(), prefix) == 0 &&
            (prefix == "/" || result[prefix.size()] == '/'));
}

std::optional<fs::path> exportTemporaryPath(const fs::path &destination) {
    std::error_code error;
    const fs::path absolute = fs::absolute(destination, error);
    if (error || !absolute.has_filename())
        return std::nullopt;
    // Beside the destination, so that the move is a rename within one file
    // system and a reader of the destination never sees a part of the PDF.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const fs::path candidate =
            absolute.parent_path() / (".velloc-export-" + corvane::lowercasedASCII(freshRunID()) + ".pdf");
        if (!entryExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool moveExportIntoPlace(const fs::path &temporary, const fs::path &destination) {
    // rename replaces the destination in one step but fails across file systems. On failure the
    // printed PDF is deleted, so another try needs a new print.
    if (::rename(temporary.c_str(), destination.c_str()) == 0)
        return true;
    discardExport(temporary);
    return false;
}

void discardExport(const fs::path &temporary) {
    // unlink removes a link as a link, never what it names.
    ::unlink(temporary.c_str());
}

fs::path shareRoot(const fs::path &privateFolder) {
    return privateFolder / "Share";
}

std::optional<fs::path> makeShareDirectory(const fs::path &privateFolder, const std::string &fileName) {
    const fs::path root = shareRoot(privateFolder);
    ::mkdir(root.c_str(), 0700);
    // mkdir also fails when the root already exists, so its result is ignored and this check
    // decides. The name must be a single component; "a/b" or ".." would lead out of the new
    // folder.
    if (!isRealFolder(root) || fileName.empty() || fileName.find('/') != std::string::npos ||
        fileName == "." || fileName == "..")
        return std::nullopt;
    const fs::path folder = root / corvane::uppercasedASCII(freshRunID());
    // mkdir refuses a name that is taken, even by a link, so success means the folder is new and
    // empty.
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder / fileName;
}

bool removeExportDirectory(const fs::path &privateFolder, const fs::path &file) {
    // "." and ".." go first, so the path is judged by where it ends. With private folder "/p",
    // "/p/Share/<UUID>/x.pdf" passes, while "/p/Share/x.pdf" fails because its folder is the share
    // root itself.
    const fs::path folder = standardized(file).parent_path();
    if (folder.parent_path() != standardized(shareRoot(privateFolder)) ||
        !isUpperUUID(folder.filename().string()) || !isRealFolder(folder) ||
        !isRealFolder(folder.parent_path()))
        return false;
    std::error_code error;
    // remove_all removes links inside the folder as links, never what they name.
    fs::remove_all(folder, error);
    return !error;
}

} // namespace velloc::app
