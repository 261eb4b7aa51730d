#pragma once
// Where the check looks for a recorded location read by `readLocation`: what
// kind of place it names, where that place would be on this machine, and the
// file name to look for elsewhere. The recorded texts come from the file and are untrusted: no
// text here can name a path outside the places the rules allow.
#include "Velloc/media/MediaCheckModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

struct NormalizedRecordedPath {
    enum class Kind { localPath, foreignPath, remoteLocator, unsupportedPath, noLocation };
    Kind kind = Kind::noLocation;
    // For `localPath`: an absolute, standardized path on this machine.
    std::string path;
    // For `remoteLocator`: the server the location names, when it names one
    // (a URL's host, or the folder after "/net/"), and the pieces of the path
    // that follow it, as read.
    std::optional<std::string> server;
    std::vector<std::string> piecesAfterServer;

    static NormalizedRecordedPath local(std::string path) {
        return {Kind::localPath, std::move(path), {}, {}};
    }
    static NormalizedRecordedPath of(Kind kind) { return {kind, {}, {}, {}}; }

    bool operator==(const NormalizedRecordedPath &) const = default;
};

// What a recorded location text amounts to, from its one reading by
// `readLocation`; relative paths are taken against `aafFolder`.
NormalizedRecordedPath normalizeRecordedPath(std::string_view text, std::string_view aafFolder);

// Where the AAF says the file was, for the user's eyes; none when there is no
// usable location or the path lies inside the AAF's own folder.
std::optional<RecordedLocation> classifyRecordedLocation(const NormalizedRecordedPath &normalized,
                                                         std::string_view aafFolder);

struct RemappedPath {
    std::string path;  // below the mount root
    std::string share; // the folder directly under the mount root

    bool operator==(const RemappedPath &) const = default;
};

// Where a location on a network server, or on a drive that is not at its
// recorded place here, would be if its share or drive were mounted under
// `mountRoot`; none when the location is of neither kind or cannot be mapped
// without leaving the share.
std::optional<RemappedPath> remapNetworkPath(const NormalizedRecordedPath &normalized,
                                             std::string_view mountRoot);

// `mountRoot`/`share` exists and is a folder.
bool isVolumeMounted(std::string_view share, std::string_view mountRoot);

// The top-level folder of `path` when it is missing here and is neither
// "Volumes" nor a drive letter; else none.
std::optional<std::string> missingTopLevelFolder(std::string_view path);

// For a path recorded under "/Volumes/NAME" whose folder does not exist here:
// where that volume would be mounted on this machine, `mountRoot`/NAME; else
// none.
std::optional<std::string> unmountedVolumeRoot(std::string_view path, std::string_view mountRoot);

// The file name a recorded location ends in; none when there is none, or when
// it could not be joined safely to a folder (it holds "/" or NUL, or is "." or
// "..").
std::optional<std::string> recordedFileName(std::string_view text);

// The paths to try for `name` in `folder`: the name as recorded, then its
// composed form when that differs.
std::vector<std::string> candidateFiles(std::string_view folder, std::string_view name);

} // namespace velloc
