/*
 * Turns a recorded location text into a place on this machine. `normalizeRecordedPath` sorts the
 * text into a kind, and `classifyRecordedLocation` and `remapNetworkPath` both start from that
 * result: one says where the file was, the other where its share would sit under the mount root.
 * The functions after them answer single questions about volumes and file names. Nothing is kept
 * between calls, but several answers depend on which folders exist at that moment, so they can
 * change when a drive is mounted.
 */
#include "Velloc/media/RecordedPath.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/media/LocationReader.h"
#include "Velloc/media/NameKey.h"
#include "Velloc/media/PathText.h"

#include <array>

namespace velloc {

namespace {

using Reading = LocationReading;

bool isNetworkScheme(std::string_view scheme) {
    // Compared exactly, so the scheme has to arrive in lower case to match.
    static constexpr std::array<std::string_view, 10> schemes{"smb",   "afp", "nfs",  "cifs",   "http",
                                                              "https", "ftp", "sftp", "webdav", "webdavs"};
    for (auto known : schemes)
        if (scheme == known)
            return true;
    return false;
}

bool isDriveLetterPiece(std::string_view piece) {
    return piece.size() == 2 && piece[1] == ':' &&
           ((piece[0] >= 'a' && piece[0] <= 'z') || (piece[0] >= 'A' && piece[0] <= 'Z'));
}

// A location on a server, named by the reading's host (none when it has none).
NormalizedRecordedPath remoteLocator(const Reading &reading) {
    NormalizedRecordedPath remote = NormalizedRecordedPath::of(NormalizedRecordedPath::Kind::remoteLocator);
    // Without a host the result keeps its kind but has no pieces, so `remapNetworkPath` finds
    // nothing to map.
    if (!reading.host.empty()) {
        remote.server = reading.host;
        remote.piecesAfterServer = splitPathPieces(reading.path);
    }
    return remote;
}

} // namespace

NormalizedRecordedPath normalizeRecordedPath(std::string_view text, std::string_view aafFolder) {
    using Kind = NormalizedRecordedPath::Kind;
    const Reading reading = readLocation(text);
    // No path handed to the system may hold a NUL: it would end the path early.
    if (reading.shown.find('\0') != std::string::npos || reading.path.find('\0') != std::string::npos)
        return NormalizedRecordedPath::of(Kind::unsupportedPath);
    std::string p;
    switch (reading.kind) {
    case Reading::Kind::none:
        return NormalizedRecordedPath::of(Kind::noLocation);
    case Reading::Kind::windowsPath:
        return NormalizedRecordedPath::of(Kind::foreignPath);
    case Reading::Kind::networkPath:
        return remoteLocator(reading);
    case Reading::Kind::otherURL:
        return isNetworkScheme(reading.scheme) ? remoteLocator(reading)
                                               : NormalizedRecordedPath::of(Kind::unsupportedPath);
    case Reading::Kind::fileURL:
        // A relative path in a file URL has no folder to be relative to; the
        // working directory is not one.
        if (reading.path.empty() || reading.path.front() != '/')
            return NormalizedRecordedPath::of(Kind::unsupportedPath);
        p = standardizedPath(reading.path);
        break;
    // A relative path starts at the AAF's folder: "../media/a.wav" beside "/jobs/x" becomes
    // "/jobs/media/a.wav". A leading "~" is refused and not expanded.
    case Reading::Kind::plainPath:
        if (reading.path.front() == '/')
            p = standardizedPath(reading.path);
        else if (reading.path.front() == '~')
            return NormalizedRecordedPath::of(Kind::unsupportedPath);
        else
            p = standardizedPath(joinPath(standardizedPath(aafFolder), reading.path));
        break;
    }
    // "/net/server/..." (or "file:///net/server/...") names a server the way
    // the automounter reaches it.
    std::vector<std::string> pieces = splitPathPieces(p);
    // "/net/nas/audio/a.wav" gives server "nas" and the pieces "audio" and "a.wav". The first
    // piece matches in any ASCII letter case; "/net" alone stays a local path.
    if (pieces.size() >= 2 && corvane::lowercasedASCII(pieces[0]) == "net") {
        NormalizedRecordedPath remote = NormalizedRecordedPath::of(Kind::remoteLocator);
        remote.server = pieces[1];
        remote.piecesAfterServer.assign(pieces.begin() + 2, pieces.end());
        return remote;
    }
    return NormalizedRecordedPath::local(std::move(p));
}

std::optional<RecordedLocation> classifyRecordedLocation(const NormalizedRecordedPath &normalized,
                                                         std::string_view aafFolder) {
    using Kind = NormalizedRecordedPath::Kind;
    switch (normalized.kind) {
    case Kind::noLocation:
        return std::nullopt;
    case Kind::foreignPath:
        return RecordedLocation::windows();
    case Kind::unsupportedPath:
        return RecordedLocation::elsewhere();
    case Kind::remoteLocator:
        return RecordedLocation::networkServer(normalized.server);
    case Kind::localPath:
        break;
    }
    // Tested before the drive rules: with the AAF in "/Volumes/Job" and no links involved,
    // "/Volumes/Job/media/a.wav" gives none and not the drive "Job".
    if (isInsideFolder(normalized.path, aafFolder))
        return std::nullopt;
    auto pieces = splitPathPieces(normalized.path);
    // A path such as "/a.wav" has no folder that could name a drive.
    if (pieces.size() < 2)
        return RecordedLocation::elsewhere();
    // "/C:/Media/a.wav" can arrive as a local path. Without this test the last line would report a
    // drive called "C:" wherever no such folder exists.
    if (isDriveLetterPiece(pieces[0]))
        return RecordedLocation::windows();
    if (pieces[0] == "Volumes")
        return RecordedLocation::drive(pieces[1]);
    if (isExistingFolder("/" + pieces[0]))
        return RecordedLocation::elsewhere();
    // A top-level folder that does not exist here is taken for a volume of
    // the sending system.
    return RecordedLocation::drive(pieces[0]);
}

std::optional<RemappedPath> remapNetworkPath(const NormalizedRecordedPath &normalized,
                                             std::string_view mountRoot) {
    using Kind = NormalizedRecordedPath::Kind;
    // Stays empty for the other kinds, and for a local path whose top-level folder or volume
    // exists here, so those are not remapped.
    std::optional<std::vector<std::string>> pieces;
    if (normalized.kind == Kind::remoteLocator) {
        pieces = normalized.piecesAfterServer;
    } else if (normalized.kind == Kind::localPath) {
        auto all = splitPathPieces(normalized.path);
        // With no "/Audio" here, "/Audio/Day1/a.wav" keeps all its pieces and "Audio" becomes the
        // share. In the "Volumes" case below, the first piece is dropped and the drive's name
        // becomes the share.
        if (missingTopLevelFolder(normalized.path)) {
            pieces = std::move(all);
        } else if (all.size() >= 2 && all[0] == "Volumes" && !isExistingFolder("/Volumes/" + all[1])) {
            // A drive recorded where it was mounted on the sending system; on
            // this machine drives are mounted under the mount root.
            pieces = std::vector<std::string>(all.begin() + 1, all.end());
        }
    }
    // At least two pieces are needed: the share and something below it.
    if (!pieces || pieces->size() < 2)
        return std::nullopt;
    // The pieces after a server are kept as read, so ".." can still be among them. The prefix test
    // below compares text only and would let it through: under "/mnt", the pieces "audio", "..",
    // "etc" give "/mnt/audio/../etc", which does begin with "/mnt/audio/".
    for (const auto &piece : *pieces)
        if (piece == "." || piece == ".." || piece.find('\0') != std::string::npos)
            return std::nullopt;
    const std::string &share = pieces->front();
    std::string remapped = standardizedPath(mountRoot);
    for (const auto &piece : *pieces)
        remapped = joinPath(remapped, piece);
    // The closing "/" makes the comparison end at a whole piece, so "/mnt/audio2" does not count
    // as lying in "/mnt/audio".
    std::string shareFolder = joinPath(standardizedPath(mountRoot), share) + "/";
    if (remapped.compare(0, shareFolder.size(), shareFolder) != 0)
        return std::nullopt;
    return RemappedPath{std::move(remapped), share};
}

bool isVolumeMounted(std::string_view share, std::string_view mountRoot) {
    // The share has to be one entry of the mount root. An empty one would test the mount root
    // itself and report it as a mounted share. The explicit length 2 keeps the NUL in the searched
    // set; a view made from the bare literal would end before it.
    if (share.empty() || share == "." || share == ".." ||
        share.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return false;
    return isExistingFolder(joinPath(standardizedPath(mountRoot), share));
}

std::optional<std::string> missingTopLevelFolder(std::string_view path) {
    auto pieces = splitPathPieces(path);
    // In a path of one piece, that piece is the entry itself and not a folder above it.
    if (pieces.size() < 2 || pieces[0] == "Volumes" || isDriveLetterPiece(pieces[0]))
        return std::nullopt;
    // A plain file of that name counts as missing too, since only a folder passes the test.
    if (isExistingFolder("/" + pieces[0]))
        return std::nullopt;
    return pieces[0];
}

std::optional<std::string> unmountedVolumeRoot(std::string_view path, std::string_view mountRoot) {
    auto pieces = splitPathPieces(path);
    if (pieces.size() < 2 || pieces[0] != "Volumes")
        return std::nullopt;
    if (isExistingFolder("/Volumes/" + pieces[1]))
        return std::nullopt;
    // With the mount root "/mnt", "/Volumes/Disk/a.wav" gives "/mnt/Disk". Whether that folder
    // exists is not tested here.
    return joinPath(standardizedPath(mountRoot), pieces[1]);
}

std::optional<std::string> recordedFileName(std::string_view text) {
    // Read from the text and not from a normalized result, which keeps no path for foreign or
    // unsupported locations.
    std::string name = readLocation(text).fileName;
    // The name is joined to folders next: it must stay a single entry of them.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return name;
}

std::vector<std::string> candidateFiles(std::string_view folder, std::string_view name) {
    // The name is joined unchecked, so it must be a single folder entry, as `recordedFileName`
    // ensures. The recorded spelling comes first: on Linux an "é" stored as "e" plus U+0301 and
    // the composed "é" can be two different files.
    std::vector<std::string> paths{joinPath(folder, name)};
    std::string composed = composedName(name);
    if (composed != name)
        paths.push_back(joinPath(folder, composed));
    return paths;
}

} // namespace velloc
