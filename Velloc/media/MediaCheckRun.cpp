#include "Velloc/media/MediaCheckRun.h"

#include "Velloc/media/FolderWalk.h"
#include "Velloc/media/MediaProbe.h"
#include "Velloc/media/MountRoots.h"
#include "Velloc/media/NameKey.h"
#include "Velloc/media/PathText.h"
#include "Velloc/media/RecordedPath.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace velloc {

namespace {

using Probe = MediaAvailabilityChecker::Probe;
using Clock = MediaCheckClock;

// The folders next to the AAF that are searched before any walk, in order.
constexpr std::array<std::string_view, 5> mediaSubfolderNames{"", "Audio Files", "AAF Media", "media",
                                                              "Media"};

constexpr std::string_view scopeLocations = "the locations the AAF lists, including on connected drives";
constexpr std::string_view scopeAAFFolder = "the AAF's containing folder and subfolders";
constexpr std::string_view scopeDeliveryFolder = "the delivery folder ";
constexpr std::string_view scopeStoppedEarly = " (search stopped early: large folder)";

double secondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string absolutePath(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return standardizedPath(error ? path.string() : absolute.string());
}

std::optional<std::string> realPathOf(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool isSymbolicLink(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The caller's mount root, or all the places the desktop mounts drives and
// shares when it passes the user's usual one (or none): the check is then
// meant to find them wherever this desktop puts them.
std::vector<MountRoot> mountRootsFor(const std::filesystem::path &given) {
    const std::string usual = absolutePath(defaultMountRoot());
    if (given.empty() || absolutePath(given) == usual) {
        std::vector<MountRoot> roots = desktopMountRoots();
        for (MountRoot &root : roots)
            root.path = absolutePath(root.path);
        return roots;
    }
    return {MountRoot{absolutePath(given), false}};
}

void setUncheckable(MediaCheckResult &result, std::string_view reason) {
    result.state = MediaAvailability::uncheckable;
    result.reason = std::string(reason);
}

// The state of one run. Each step takes what it needs from here and leaves
// its verdicts in the results.
class Run {
  public:
    Run(const MediaAvailabilityChecker &checker, MediaCheckEnvironment &environment)
        : checker_(checker), environment_(environment), budget_(checker.budget),
          aafFolder_(parentPath(absolutePath(checker.aafURL))), mountRoots_(mountRootsFor(checker.mountRoot)),
          // Under folder-only, a file reached through a link must still lie
          // in the AAF's folder once it is open.
          aafFolderResolved_(resolvedPath(aafFolder_)),
          probes_(checker.folderOnly ? std::optional<std::string>(aafFolderResolved_) : std::nullopt) {}

    MediaCheckOutcome run();

  private:
    void checkReference(std::size_t index);
    // Tries the recorded location; true when that settled the reference.
    bool tryRecordedLocation(MediaCheckResult &result, const NormalizedRecordedPath &normalized);
    // The recorded location on the first mount root where its share or
    // drive is mounted; none when it is mounted on none of them.
    std::optional<RemappedPath> remapOntoMountedShare(const MediaCheckResult &result,
                                                      const NormalizedRecordedPath &normalized) const;
    // Applies a probe of the recorded or remapped path; true when settled.
    bool applyProbe(MediaCheckResult &result, const Probe &probe, const std::string &path);
    // Looks for the file name next to the AAF; true when something was found.
    bool searchNeighbours(MediaCheckResult &result, const std::string &name);
    std::vector<std::string> pendingNames() const;
    // Settles the pending references that a walk found, probing the files
    // through `probes`; returns how many.
    int settleFromWalk(const FolderWalkResult &walk, const std::vector<std::size_t> &which,
                       std::vector<bool> *matched, ProbeCache &probes);
    void walkAAFFolder();
    void walkDeliveryFolder();
    void markStoppedEarly() { scope_.back() += scopeStoppedEarly; }

    const MediaAvailabilityChecker &checker_;
    MediaCheckEnvironment &environment_;
    const MediaCheckBudget &budget_;
    const std::string aafFolder_;
    // Where shares and drives may be mounted, in the order tried; the first
    // is where a drive that is not mounted would be expected.
    const std::vector<MountRoot> mountRoots_;
    // The AAF's folder with links resolved: what the neighbour search and
    // the walk keep to.
    const std::string aafFolderResolved_;
    ProbeCache probes_;

    Clock::TimePoint start_{};
    Clock::TimePoint totalDeadline_{};
    std::vector<MediaCheckResult> results_;
    std::vector<std::string> scope_;
    std::vector<std::size_t> pending_;
    std::set<std::size_t> timedOut_;
    std::optional<FolderWalkSummary> folderWalk_;
    bool limitReached_ = false;
    bool incomplete_ = false;
};

MediaCheckOutcome Run::run() {
    start_ = environment_.clock.now();
    totalDeadline_ = start_ + secondsDuration(budget_.total);
    results_.reserve(checker_.references.size());
    for (const auto &reference : checker_.references)
        results_.emplace_back(reference);
    if (!checker_.folderOnly)
        scope_.emplace_back(scopeLocations);
    scope_.emplace_back(scopeAAFFolder);

    for (std::size_t i = 0; i < results_.size(); ++i)
        checkReference(i);
    if (checker_.deliveryRoot)
        walkDeliveryFolder();
    else
        walkAAFFolder();

    MediaCheckOutcome outcome;
    outcome.results = std::move(results_);
    outcome.scope = std::move(scope_);
    outcome.limitReached = limitReached_;
    outcome.incomplete = incomplete_;
    for (const auto &result : outcome.results)
        if (result.reason == mediaReason::cancelled)
            outcome.incomplete = true;
    outcome.startedAt = start_;
    outcome.finishedAt = environment_.clock.now();
    outcome.deliveryRoot = checker_.deliveryRoot;
    outcome.folderWalk = folderWalk_;
    outcome.folderOnly = checker_.folderOnly;
    return outcome;
}

void Run::checkReference(std::size_t index) {
    MediaCheckResult &result = results_[index];
    if (environment_.cancelled()) {
        setUncheckable(result, mediaReason::cancelled);
        incomplete_ = true;
        return;
    }
    if (environment_.clock.now() > totalDeadline_) {
        setUncheckable(result, mediaReason::limitReached);
        limitReached_ = true;
        return;
    }
    const auto ownDeadline = environment_.clock.now() + secondsDuration(budget_.perReference);
    const std::optional<std::string> &recorded = result.reference.recordedPath;
    if (!recorded || recorded->empty()) {
        setUncheckable(result, mediaReason::noLocation);
        return;
    }
    NormalizedRecordedPath normalized = normalizeRecordedPath(*recorded, aafFolder_);
    result.recordedLocation = classifyRecordedLocation(normalized, aafFolder_);
    if (normalized.kind == NormalizedRecordedPath::Kind::noLocation) {
        setUncheckable(result, mediaReason::noLocation);
        return;
    }
    if (tryRecordedLocation(result, normalized))
        return;

    if (environment_.clock.now() > ownDeadline) {
        timedOut_.insert(index);
        pending_.push_back(index);
        limitReached_ = true;
        return;
    }
    if (auto name = recordedFileName(*recorded); name && searchNeighbours(result, *name))
        return;
    if (result.state == MediaAvailability::checking && !checker_.deliveryRoot)
        result.state = MediaAvailability::notFound;
    pending_.push_back(index);
}

bool Run::tryRecordedLocation(MediaCheckResult &result, const NormalizedRecordedPath &normalized) {
    using Kind = NormalizedRecordedPath::Kind;
    bool tried = normalized.kind == Kind::localPath
                     ? !checker_.folderOnly || isInsideFolder(normalized.path, aafFolder_)
                     : !checker_.folderOnly;
    if (!tried)
        return false;

    if (auto remapped = remapOntoMountedShare(result, normalized)) {
        result.mountedVolume = remapped->share;
        return applyProbe(result, probes_.probe(remapped->path, result.reference.expectedMinimumBytes),
                          remapped->path);
    }
    switch (normalized.kind) {
    case Kind::unsupportedPath:
        setUncheckable(result, mediaReason::unsupportedPath);
        return false;
    case Kind::foreignPath:
        setUncheckable(result, mediaReason::foreignPath);
        return false;
    case Kind::remoteLocator:
        setUncheckable(result, mediaReason::remoteLocator);
        return false;
    case Kind::noLocation:
        return false;
    case Kind::localPath:
        break;
    }
    const std::string &path = normalized.path;
    if (auto top = missingTopLevelFolder(path)) {
        setUncheckable(result, mediaReason::volumeUnavailable);
        result.candidates = {joinPath(mountRoots_.front().path, *top)};
        return false;
    }
    if (auto volume = unmountedVolumeRoot(path, mountRoots_.front().path)) {
        setUncheckable(result, mediaReason::volumeUnavailable);
        result.candidates = {*volume};
        return false;
    }
    return applyProbe(result, probes_.probe(path, result.reference.expectedMinimumBytes), path);
}

std::optional<RemappedPath> Run::remapOntoMountedShare(const MediaCheckResult &result,
                                                       const NormalizedRecordedPath &normalized) const {
    std::optional<std::string> server;
    if (result.recordedLocation)
        if (const auto *network =
                std::get_if<RecordedLocation::NetworkServer>(&result.recordedLocation->place))
            server = network->server;
    for (const MountRoot &root : mountRoots_) {
        std::optional<RemappedPath> remapped = remapNetworkPath(normalized, root.path);
        if (!remapped)
            continue;
        std::optional<std::string> folder = mountedShareFolder(root, remapped->share, server);
        if (!folder)
            continue;
        // The remapped path lies below the root's folder of that share name;
        // the share may be mounted in a folder of another name.
        const std::string shareFolder = joinPath(standardizedPath(root.path), remapped->share);
        remapped->path =
            joinPath(standardizedPath(root.path), *folder) + remapped->path.substr(shareFolder.size());
        return remapped;
    }
    return std::nullopt;
}

bool Run::applyProbe(MediaCheckResult &result, const Probe &probe, const std::string &path) {
    if (const auto *readable = std::get_if<Probe::Readable>(&probe.answer)) {
        result.state = MediaAvailability::readable;
        result.resolvedPath = path;
        result.reason.reset();
        result.sizeBytes = readable->size;
        result.header = readable->header;
        return true;
    }
    if (const auto *unreadable = std::get_if<Probe::Unreadable>(&probe.answer)) {
        result.state = MediaAvailability::unreadable;
        result.reason = unreadable->reason;
        result.resolvedPath = path;
        return true;
    }
    if (std::holds_alternative<Probe::NoAccess>(probe.answer)) {
        setUncheckable(result, mediaReason::noAccess);
        result.resolvedPath = path;
    }
    return false;
}

bool Run::searchNeighbours(MediaCheckResult &result, const std::string &name) {
    std::vector<std::pair<std::string, Probe>> matches;
    std::set<std::string> seen;
    for (std::string_view subfolder : mediaSubfolderNames) {
        std::string folder = subfolder.empty() ? aafFolder_ : joinPath(aafFolder_, subfolder);
        for (const auto &path : candidateFiles(folder, name)) {
            // A file reached through a link that leads out of the AAF's
            // folder ("media" pointing at a system folder) is no neighbour:
            // the walk refuses the same link, and so does the search here.
            // Nothing is opened before that is known.
            // A link that does not resolve (a loop, a missing target) may
            // lead anywhere and is left alone, as in the walk.
            const std::optional<std::string> real = realPathOf(path);
            if (real ? !(*real == aafFolderResolved_ || hasFolderPrefix(*real, aafFolderResolved_))
                     : isSymbolicLink(path))
                continue;
            Probe probe = probes_.probe(path, result.reference.expectedMinimumBytes);
            if (std::holds_alternative<Probe::Missing>(probe.answer))
                continue;
            // One file seen through two names ("media" and "Media" on a
            // volume without letter case) counts once.
            if (seen.insert(real.value_or(standardizedPath(path))).second)
                matches.emplace_back(path, std::move(probe));
        }
    }
    if (matches.empty())
        return false;
    settleNameMatches(matches, result, aafFolder_, true, budget_.maxCandidates);
    return true;
}

std::vector<std::string> Run::pendingNames() const {
    std::vector<std::string> names;
    for (std::size_t index : pending_)
        if (const auto &recorded = results_[index].reference.recordedPath)
            if (auto name = recordedFileName(*recorded))
                names.push_back(std::move(*name));
    return names;
}

int Run::settleFromWalk(const FolderWalkResult &walk, const std::vector<std::size_t> &which,
                        std::vector<bool> *matched, ProbeCache &probes) {
    const bool complete = !walk.limitReached && !walk.incomplete;
    int count = 0;
    for (std::size_t n = 0; n < which.size(); ++n) {
        MediaCheckResult &result = results_[which[n]];
        if (!result.reference.recordedPath)
            continue;
        auto name = recordedFileName(*result.reference.recordedPath);
        if (!name)
            continue;
        auto found = walk.matches.find(nameKey(*name, walk.caseInsensitive));
        if (found == walk.matches.end() || found->second.empty())
            continue;
        std::vector<std::pair<std::string, Probe>> pairs;
        for (const auto &path : found->second)
            pairs.emplace_back(path, probes.probe(path, result.reference.expectedMinimumBytes));
        settleNameMatches(pairs, result, walk.root, complete, budget_.maxCandidates);
        ++count;
        if (matched)
            (*matched)[n] = true;
    }
    return count;
}

void Run::walkAAFFolder() {
    const double remaining = secondsBetween(environment_.clock.now(), totalDeadline_);
    const double timeLimit = std::min(remaining, budget_.folderWalk);
    if (!pending_.empty() && budget_.folderEntries >= 1 && timeLimit > 0) {
        const auto walkStart = environment_.clock.now();
        FolderWalkResult walk = walkFolder(
            aafFolder_, pendingNames(),
            {budget_.folderDepth, budget_.folderEntries, timeLimit, budget_.maxCandidates}, environment_);
        int matched = 0;
        if (walk.cancelled) {
            incomplete_ = true;
        } else {
            matched = settleFromWalk(walk, pending_, nullptr, probes_);
        }
        limitReached_ = limitReached_ || walk.limitReached;
        if (walk.limitReached || walk.incomplete)
            markStoppedEarly();
        folderWalk_ = FolderWalkSummary{static_cast<int>(walk.entries),
                                        secondsBetween(walkStart, environment_.clock.now()),
                                        walk.limitReached, walk.incomplete, matched};
    }
    // Whatever is still open after the last search is settled now, also when
    // no walk could be made: no result leaves the run in `checking`.
    for (std::size_t index : pending_) {
        MediaCheckResult &result = results_[index];
        if (result.state != MediaAvailability::checking)
            continue;
        if (timedOut_.contains(index))
            setUncheckable(result, mediaReason::limitReached);
        else
            result.state = MediaAvailability::notFound;
    }
}

void Run::walkDeliveryFolder() {
    if (pending_.empty())
        return;
    const std::string root = absolutePath(*checker_.deliveryRoot);
    scope_.push_back(std::string(scopeDeliveryFolder) + checker_.deliveryRoot->string());
    FolderWalkResult walk = walkFolder(
        root, pendingNames(), {budget_.maxDepth, budget_.maxEntries, budget_.rootWalk, budget_.maxCandidates},
        environment_);
    if (walk.limitReached || walk.incomplete) {
        incomplete_ = incomplete_ || walk.incomplete;
        markStoppedEarly();
    }
    std::vector<bool> matched(pending_.size(), false);
    if (!walk.cancelled) {
        // The run's probes are held to the AAF's folder under folder-only,
        // which would turn every file found here into a missing one. The
        // user chose this folder, so its files are probed held to it instead.
        ProbeCache deliveryProbes(checker_.folderOnly ? std::optional<std::string>(walk.root) : std::nullopt);
        settleFromWalk(walk, pending_, &matched, checker_.folderOnly ? deliveryProbes : probes_);
    }
    for (std::size_t n = 0; n < pending_.size(); ++n) {
        MediaCheckResult &result = results_[pending_[n]];
        if (walk.cancelled) {
            setUncheckable(result, mediaReason::cancelled);
            continue;
        }
        if (matched[n])
            continue;
        if (walk.limitReached || timedOut_.contains(pending_[n])) {
            setUncheckable(result, mediaReason::limitReached);
        } else if (walk.incomplete) {
            setUncheckable(result, mediaReason::incompleteWalk);
        } else if (result.state == MediaAvailability::checking ||
                   result.state == MediaAvailability::notFound) {
            result.state = MediaAvailability::notFound;
            result.reason.reset();
        } else if (result.state == MediaAvailability::uncheckable &&
                   result.reason == mediaReason::volumeUnavailable) {
            result.state = MediaAvailability::notFound;
            result.reason = std::string(mediaReason::recordedVolumeUnavailable);
        }
    }
    limitReached_ = limitReached_ || walk.limitReached;
}

} // namespace

MediaCheckOutcome runMediaCheck(const MediaAvailabilityChecker &checker, MediaCheckEnvironment &environment) {
    MediaCheckEnvironment withChecker{environment.clock, environment.volumes, environment.stop, [&] {
                                          return environment.cancelled() ||
                                                 (checker.isCancelled && checker.isCancelled());
                                      }};
    return Run(checker, withChecker).run();
}

MediaCheckOutcome MediaAvailabilityChecker::run() {
    SystemMediaCheckClock clock;
    SystemVolumeInfo volumes;
    MediaCheckEnvironment environment{clock, volumes, {}, {}};
    return runMediaCheck(*this, environment);
}

std::filesystem::path defaultMountRoot() {
    return desktopMountRoots().front().path;
}

} // namespace velloc
