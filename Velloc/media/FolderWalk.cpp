#include "Velloc/media/FolderWalk.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/media/NameKey.h"
#include "Velloc/media/PathText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace velloc {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A folder being listed. Its children are opened relative to it while any of
// them waits on the stack, so a folder swapped for a link between its listing
// and its own turn is refused by O_NOFOLLOW instead of being entered. The
// stack is last in, first out, so only the chain of folders above the current
// one is held open at any time.
class OpenFolder {
  public:
    explicit OpenFolder(DIR *dir) : dir_(dir) {}
    ~OpenFolder() { ::closedir(dir_); }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    DIR *dir() const { return dir_; }
    int fd() const { return ::dirfd(dir_); }

  private:
    DIR *dir_;
};

struct PendingFolder {
    std::shared_ptr<OpenFolder> parent; // none for the root
    std::string name;                   // within the parent
    std::string path;
    int depth = 0;
};

enum class EntryKind { folder, link, other, unknown };

EntryKind kindOf(const OpenFolder &folder, const dirent &entry) {
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::folder;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    // Some file systems leave the type out of the listing; ask without
    // following a link.
    struct stat st {};
    if (::fstatat(folder.fd(), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::unknown;
    if (S_ISDIR(st.st_mode))
        return EntryKind::folder;
    if (S_ISLNK(st.st_mode))
        return EntryKind::link;
    return EntryKind::other;
}

std::optional<std::string> realPath(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// The link leads to the root or to something below it.
bool linkStaysInside(const std::string &link, const std::string &root, const std::string &rootPrefix) {
    std::optional<std::string> target = realPath(link);
    return target && (*target == root || hasFolderPrefix(*target, rootPrefix));
}

// Opens a folder taken off the stack; none when it cannot be opened.
std::shared_ptr<OpenFolder> openFolder(const PendingFolder &pending) {
    corvane::UniqueFd fd(
        pending.parent ? ::openat(pending.parent->fd(), pending.name.c_str(), folderOpenFlags | O_NOFOLLOW)
                       : ::open(pending.path.c_str(), folderOpenFlags));
    if (!fd)
        return nullptr;
    DIR *dir = ::fdopendir(fd.get());
    if (!dir)
        return nullptr;
    // The folder stream closes the descriptor from here on.
    fd.release();
    return std::make_shared<OpenFolder>(dir);
}

bool rootComparesWithoutCase(const std::string &root, const VolumeInfo &volumes) {
    corvane::UniqueFd fd(::open(root.c_str(), folderOpenFlags));
    if (!fd)
        return true;
    return volumes.namesCaseInsensitive(fd.get()).value_or(true);
}

// How many entries of one listing are read between two looks at the clock
// and the cancel flag.
constexpr std::int64_t entriesBetweenChecks = 32;

// True, with the walk's flags set, when the walk must stop now: cancelled, or
// past its deadline.
bool stopRequested(FolderWalkResult &result, const MediaCheckEnvironment &environment,
                   MediaCheckClock::TimePoint deadline) {
    if (environment.cancelled()) {
        result.cancelled = true;
        result.incomplete = true;
        return true;
    }
    if (environment.clock.now() > deadline) {
        result.limitReached = true;
        return true;
    }
    return false;
}

} // namespace

std::set<std::string> wantedNameSet(const std::vector<std::string> &names, bool caseInsensitive) {
    std::set<std::string> keys;
    for (const auto &name : names)
        keys.insert(nameKey(name, caseInsensitive));
    return keys;
}

FolderWalkResult walkFolder(const std::string &root, const std::vector<std::string> &names,
                            const FolderWalkLimits &limits, MediaCheckEnvironment &environment) {
    FolderWalkResult result;
    const std::string rootPath = realPath(root).value_or(standardizedPath(root));
    const std::string rootPrefix = rootPath.back() == '/' ? rootPath : rootPath + "/";
    result.root = rootPath;
    result.caseInsensitive = rootComparesWithoutCase(rootPath, environment.volumes);
    const std::set<std::string> wanted = wantedNameSet(names, result.caseInsensitive);
    const std::size_t maxCandidates =
        limits.maxCandidates > 0 ? static_cast<std::size_t>(limits.maxCandidates) : 0;
    const auto deadline = environment.clock.now() + secondsDuration(limits.timeLimit);

    std::vector<PendingFolder> stack;
    stack.push_back({nullptr, std::string(), rootPath, 0});
    bool stopped = false;
    while (!stack.empty() && !stopped) {
        PendingFolder pending = std::move(stack.back());
        stack.pop_back();
        if (stopRequested(result, environment, deadline))
            break;
        if (result.entries > limits.maxEntries) {
            result.limitReached = true;
            break;
        }
        std::shared_ptr<OpenFolder> folder = openFolder(pending);
        if (!folder) {
            result.incomplete = true;
            continue;
        }
        // The root is walked wherever it lies; below it, a folder on a
        // network volume could take longer than the whole budget to list.
        if (pending.parent && environment.volumes.isLocal(folder->fd()) == false) {
            result.incomplete = true;
            continue;
        }
        pending.parent.reset();

        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(folder->dir());
            if (!entry) {
                if (errno != 0)
                    result.incomplete = true;
                break;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            ++result.entries;
            if (result.entries > limits.maxEntries) {
                result.limitReached = true;
                stopped = true;
                break;
            }
            // One folder can hold tens of thousands of entries; the deadline
            // and a cancel are heard within a few of them, not only between
            // folders.
            if (result.entries % entriesBetweenChecks == 0 && stopRequested(result, environment, deadline)) {
                stopped = true;
                break;
            }
            EntryKind kind = kindOf(*folder, *entry);
            if (kind == EntryKind::folder) {
                if (pending.depth + 1 <= limits.maxDepth)
                    stack.push_back(
                        {folder, std::string(name), joinPath(pending.path, name), pending.depth + 1});
                else
                    result.limitReached = true;
                continue;
            }
            // The name is compared before anything else is asked of the
            // entry: resolving a link can cost a system call per component
            // of a deep target, and a link nobody wants must cost nothing.
            std::string key = nameKey(name, result.caseInsensitive);
            if (!wanted.contains(key))
                continue;
            auto &found = result.matches[key];
            if (found.size() >= maxCandidates) {
                result.limitReached = true;
                continue;
            }
            std::string path = joinPath(pending.path, name);
            if (kind == EntryKind::link) {
                // A link is matched under its own name when it leads to
                // something inside the root, and never entered. One that
                // cannot be resolved (a loop, a missing target) may lead
                // anywhere, so it is left alone too.
                if (!linkStaysInside(path, rootPath, rootPrefix))
                    continue;
            }
            found.push_back(std::move(path));
        }
    }
    return result;
}

namespace {

template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

void settleNameMatches(const std::vector<std::pair<std::string, MediaAvailabilityChecker::Probe>> &matches,
                       MediaCheckResult &result, std::string_view root, bool complete, int maxCandidates) {
    using Probe = MediaAvailabilityChecker::Probe;
    std::vector<const std::pair<std::string, Probe> *> kept;
    std::set<std::string> seen;
    for (const auto &match : matches)
        if (seen.insert(standardizedPath(match.first)).second)
            kept.push_back(&match);

    if (kept.size() != 1) {
        result.state = MediaAvailability::ambiguous;
        result.reason.reset();
        result.resolvedPath.reset();
        result.candidates.clear();
        for (std::size_t i = 0; i < kept.size() && i < static_cast<std::size_t>(std::max(maxCandidates, 0));
             ++i)
            result.candidates.push_back(pathRelativeToRoot(kept[i]->first, root));
        return;
    }
    const auto &[path, probe] = *kept.front();
    result.candidates = {pathRelativeToRoot(path, root)};
    result.resolvedPath = path;
    std::visit(Overloaded{
                   [&](const Probe::Readable &readable) {
                       result.state = MediaAvailability::filenameMatch;
                       result.sizeBytes = readable.size;
                       result.header = readable.header;
                       if (complete)
                           result.reason.reset();
                       else
                           result.reason = std::string(mediaReason::limitReached);
                   },
                   [&](const Probe::Unreadable &unreadable) {
                       result.state = MediaAvailability::unreadable;
                       result.reason = unreadable.reason;
                   },
                   [&](const Probe::Missing &) {
                       result.state = MediaAvailability::notFound;
                       result.reason.reset();
                   },
                   [&](const Probe::NoAccess &) {
                       result.state = MediaAvailability::uncheckable;
                       result.reason = std::string(mediaReason::noAccess);
                   },
               },
               probe.answer);
}

std::string pathRelativeToRoot(std::string_view path, std::string_view root) {
    std::string p = standardizedPath(path);
    std::string q = standardizedPath(root);
    if (q.back() != '/')
        q += '/';
    if (p.size() >= q.size() && p.compare(0, q.size(), q) == 0)
        return p.substr(q.size());
    return p;
}

} // namespace velloc
