#pragma once
// One bounded walk of a folder tree that collects the files bearing any of a
// set of names. The walk stays within a depth, an entry count and a time,
// never leaves its root through a symbolic link, and does not enter folders
// on volumes that are not local.
#include "Velloc/media/MediaCheckEnvironment.h"
#include "Velloc/media/MediaCheckModel.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
    // The root as walked: standardized, links resolved. Matches lie below it.
    std::string root;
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

// Settles `result` from the files found under its name below `root`: one
// distinct file gives its probe's verdict, several give `ambiguous` with the
// first `maxCandidates` listed. `complete` tells whether the search that found
// them saw everything.
void settleNameMatches(const std::vector<std::pair<std::string, MediaAvailabilityChecker::Probe>> &matches,
                       MediaCheckResult &result, std::string_view root, bool complete, int maxCandidates);

// `path` relative to `root` when it lies below it, else `path` in full; both
// standardized first.
std::string pathRelativeToRoot(std::string_view path, std::string_view root);

} // namespace velloc
