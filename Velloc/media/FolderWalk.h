#pragma once
// One bounded walk of a folder tree that collects the files bearing any of a
// set of names. The walk stays within a depth, an entry count and a time,
// never leaves its root through a symbolic link, and does not enter folders
// on volumes that are not local.
#include "Velloc/media/MediaCheckEnvironment.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

struct FolderWalkResult {
    // For each wanted name key, the paths found under it, in the order found,
    // at most the candidate cap per key.
    std::map<std::string, std::vector<std::string>> matches;
    // Folder entries read from listings (the one that reached the entry limit
    // included).
    std::int64_t entries = 0;
    // Stopped at the time or entry limit, or left something out because of the
    // depth limit or the per-name cap.
    bool limitReached = false;
    // A folder could not be listed, a folder on a non-local volume was
    // skipped, or the walk was cancelled.
    bool incomplete = false;
    bool cancelled = false;
    // Names were compared without letter case.
    bool caseInsensitive = false;
};

struct FolderWalkLimits {
    int maxDepth = 0;
    std::int64_t maxEntries = 0;
    double timeLimit = 0;  // seconds
    int maxCandidates = 0; // files kept per name
};

// The keys of `names` under the given case rule; duplicates collapse.
std::set<std::string> wantedNameSet(const std::vector<std::string> &names, bool caseInsensitive);

// Walks `root` for files named as in `names`. The root's own volume decides
// whether names compare without letter case (unknown counts as without).
FolderWalkResult walkFolder(const std::string &root, const std::vector<std::string> &names,
                            const FolderWalkLimits &limits, MediaCheckEnvironment &environment);

// `path` relative to `root` when it lies below it, else `path` in full; both
// standardized first.
std::string pathRelativeToRoot(std::string_view path, std::string_view root);

} // namespace velloc
