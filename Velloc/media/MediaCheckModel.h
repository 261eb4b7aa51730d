#pragma once
// The vocabulary of the linked media check: the references that go in, the
// search budget, the per-reference results with their availability states and
// reasons, where the AAF says a file lived, and the outcome of one run. All
// are plain values except the checker, which is made for one run.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velloc {

// How the report uses a medium; the check copies it and never reads it.
// clip: a source file the audio clips play; unused: a linked file no clip plays; picture: a
// linked picture file no clip plays; pictureInTimeline: a linked picture file a picture clip plays.
enum class MediaUsage { clip, unused, picture, pictureInTimeline };

std::string_view mediaUsageText(MediaUsage usage);
// Only the exact lower-case texts convert.
std::optional<MediaUsage> mediaUsageFromText(std::string_view text);

// One file the report wants examined.
struct MediaReference {
    std::string id;
    std::string name;
    std::optional<std::string> recordedPath;
    std::string kind;
    // Smallest size the file must have for the AAF's use of it; none when
    // unknown.
    std::optional<std::int64_t> expectedMinimumBytes;
    MediaUsage usage = MediaUsage::clip;

    bool operator==(const MediaReference &) const = default;
};

// The verdict on one reference. The order of the cases is the stored order.
enum class MediaAvailability {
    notChecked,
    checking,
    readable,
    filenameMatch,
    notFound,
    unreadable,
    ambiguous,
    uncheckable,
};

std::string_view mediaAvailabilityText(MediaAvailability availability);
// Only the exact lower-case texts convert ("Readable" gives none).
std::optional<MediaAvailability> mediaAvailabilityFromText(std::string_view text);

// Where the AAF says a file lived, for the user's eyes.
struct RecordedLocation {
    struct NetworkServer {
        std::optional<std::string> server;
        bool operator==(const NetworkServer &) const = default;
    };
    struct Drive {
        std::string volume;
        bool operator==(const Drive &) const = default;
    };
    struct Windows {
        bool operator==(const Windows &) const = default;
    };
    struct Elsewhere {
        bool operator==(const Elsewhere &) const = default;
    };

    std::variant<NetworkServer, Drive, Windows, Elsewhere> place;

    static RecordedLocation networkServer(std::optional<std::string> server);
    static RecordedLocation drive(std::string volume) { return {Drive{std::move(volume)}}; }
    static RecordedLocation windows() { return {Windows{}}; }
    static RecordedLocation elsewhere() { return {Elsewhere{}}; }

    bool operator==(const RecordedLocation &) const = default;
};

// "a network server, NAME" ("a network server" without a name), "drive NAME",
// "a Windows system" or "the sending system".
std::string locationDescription(const RecordedLocation &location);

// What a media file's own header declares.
struct MediaHeader {
    // Bytes of audio payload the header declares.
    std::int64_t declaredAudioBytes = 0;
    // File offset at which that payload starts.
    std::int64_t payloadOffset = 0;
    // Bytes per sample frame over all channels, when the header gives it.
    std::optional<int> blockAlign;

    bool operator==(const MediaHeader &) const = default;
};

// The reason texts a run writes (the errno names of unreadable files aside).
namespace mediaReason {
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view limitReached = "limit_reached";
inline constexpr std::string_view noLocation = "no_location";
inline constexpr std::string_view foreignPath = "foreign_path";
inline constexpr std::string_view remoteLocator = "remote_locator";
inline constexpr std::string_view unsupportedPath = "unsupported_path";
inline constexpr std::string_view volumeUnavailable = "volume_unavailable";
inline constexpr std::string_view noAccess = "no_access";
inline constexpr std::string_view incompleteWalk = "incomplete_walk";
inline constexpr std::string_view recordedVolumeUnavailable = "recorded_volume_unavailable";
} // namespace mediaReason

// One result per reference, in reference order. A new result starts in
// `checking` with nothing else known.
struct MediaCheckResult {
    MediaCheckResult() = default;
    explicit MediaCheckResult(MediaReference reference) : reference(std::move(reference)) {}

    MediaReference reference;
    MediaAvailability state = MediaAvailability::checking;
    std::optional<std::string> reason;
    // Absolute path of the file the verdict is about.
    std::optional<std::string> resolvedPath;
    // Ambiguous: the matching files; a single name match: that file (both
    // relative to the folder searched); "volume_unavailable": the expected
    // mount point; else empty.
    std::vector<std::string> candidates;
    std::optional<std::int64_t> sizeBytes;
    std::optional<MediaHeader> header;
    std::optional<RecordedLocation> recordedLocation;
    // The share or volume under the mount root onto which the recorded
    // location was remapped, when it is mounted.
    std::optional<std::string> mountedVolume;

    bool operator==(const MediaCheckResult &) const = default;
};

// The search limits of one run. Seconds are wall-clock durations.
struct MediaCheckBudget {
    int maxDepth = 0;
    int maxEntries = 0;
    double perReference = 0;
    double rootWalk = 0;
    int maxCandidates = 0;
    double total = 0;
    int folderDepth = 0;
    int folderEntries = 0;
    double folderWalk = 0;

    // The application's automatic run after a report is shown.
    static MediaCheckBudget automaticRun();
    // The application's rerun over a delivery folder the user chose.
    static MediaCheckBudget deliveryFolderRun();
    // The preview's run, which has less time.
    static MediaCheckBudget previewRun();

    bool operator==(const MediaCheckBudget &) const = default;
};

// What the walk of the AAF's folder did.
struct FolderWalkSummary {
    int entries = 0;
    double seconds = 0;
    bool limitReached = false;
    bool incomplete = false;
    int matched = 0;

    bool operator==(const FolderWalkSummary &) const = default;
};

// The result of one run.
struct MediaCheckOutcome {
    std::vector<MediaCheckResult> results;
    // The places searched, as sentences for the report.
    std::vector<std::string> scope;
    bool limitReached = false;
    bool incomplete = false;
    std::chrono::system_clock::time_point startedAt;
    std::chrono::system_clock::time_point finishedAt;
    std::optional<std::filesystem::path> deliveryRoot;
    std::optional<FolderWalkSummary> folderWalk;
    bool folderOnly = false;
};

// One run of the check. Made with its fields and run once; keeps nothing
// after the run.
struct MediaAvailabilityChecker final {
    // The answer for one path.
    struct Probe {
        // The path names a file that opened for reading; the header only when
        // it was read.
        struct Readable {
            std::int64_t size = 0;
            std::optional<MediaHeader> header;
            bool operator==(const Readable &) const = default;
        };
        // The path exists but cannot be used: an errno name, "errno" and the
        // number, or "EISDIR" for a folder.
        struct Unreadable {
            std::string reason;
            bool operator==(const Unreadable &) const = default;
        };
        // Permission was refused and even the containing folder cannot be
        // opened.
        struct NoAccess {
            bool operator==(const NoAccess &) const = default;
        };
        // Nothing exists at the path.
        struct Missing {
            bool operator==(const Missing &) const = default;
        };

        std::variant<Readable, Unreadable, NoAccess, Missing> answer;

        static Probe readable(std::int64_t size, std::optional<MediaHeader> header) {
            return {Readable{size, std::move(header)}};
        }
        static Probe unreadable(std::string reason) { return {Unreadable{std::move(reason)}}; }
        static Probe noAccess() { return {NoAccess{}}; }
        static Probe missing() { return {Missing{}}; }

        bool operator==(const Probe &) const = default;
    };

    std::vector<MediaReference> references;
    // The AAF file; its folder is the AAF's folder.
    std::filesystem::path aafURL;
    // A folder chosen by the user to search instead of the AAF's folder.
    std::optional<std::filesystem::path> deliveryRoot;
    MediaCheckBudget budget;
    // Search only the AAF's folder and the folders inside it.
    bool folderOnly = true;
    // The folder under which shares and volumes are mounted.
    std::filesystem::path mountRoot;
    // Asked before each reference and before each folder a walk lists.
    std::function<bool()> isCancelled;

    MediaCheckOutcome run();
};

} // namespace velloc
