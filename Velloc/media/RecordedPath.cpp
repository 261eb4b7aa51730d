#include "Velloc/media/RecordedPath.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Velloc/media/NameKey.h"
#include "Velloc/media/PathText.h"
#include "Velloc/media/URLReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velloc {

namespace {

// The parts of a URL the check reads. Parsing is lenient about characters
// (recorded URLs often hold spaces), strict about the scheme.
struct LocationURL {
    std::string scheme; // lower-cased, never empty
    std::string host;   // as written; empty when there is no authority or host
    std::string path;   // percent-decoded
};

bool isSchemeCharacter(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// None when the text has no scheme (a plain path, or no URL at all).
std::optional<LocationURL> parseLocationURL(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(text[i], i == 0))
            return std::nullopt;
    LocationURL url;
    url.scheme = corvane::lowercasedASCII(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            authority =
                close == std::string_view::npos ? authority.substr(1) : authority.substr(1, close - 1);
        } else if (auto port = authority.rfind(':'); port != std::string_view::npos) {
            authority = authority.substr(0, port);
        }
        url.host = std::string(authority);
    }
    url.path = percentDecoded(rest);
    return url;
}

bool isNetworkScheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 10> schemes{"smb",   "afp", "nfs",  "cifs",   "http",
                                                              "https", "ftp", "sftp", "webdav", "webdavs"};
    for (auto known : schemes)
        if (scheme == known)
            return true;
    return false;
}

bool startsWithNetFolder(std::string_view path) {
    return corvane::lowercasedASCII(path.substr(0, 5)) == "/net/";
}

// The first code point of the text is a letter and the second character a ":",
// as in a Windows drive ("C:").
bool startsWithDriveLetter(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 8));
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    return c >= 0 && u_isalpha(c) && i < length && text[static_cast<std::size_t>(i)] == ':';
}

bool isDriveLetterPiece(std::string_view piece) {
    return piece.size() == 2 && piece[1] == ':' &&
           ((piece[0] >= 'a' && piece[0] <= 'z') || (piece[0] >= 'A' && piece[0] <= 'Z'));
}

// A file URL on this machine: none, or "localhost", for its host.
bool isLocalFileURL(const LocationURL &url) {
    return url.scheme == "file" && (url.host.empty() || corvane::lowercasedASCII(url.host) == "localhost");
}

} // namespace

std::string_view trimmedLocation(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return text;
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

NormalizedRecordedPath normalizeRecordedPath(std::string_view text, std::string_view aafFolder) {
    using Kind = NormalizedRecordedPath::Kind;
    std::string_view t = trimmedLocation(text);
    if (t.empty())
        return NormalizedRecordedPath::of(Kind::noLocation);
    // No path handed to the system may hold a NUL: it would end the path early.
    if (t.find('\0') != std::string_view::npos)
        return NormalizedRecordedPath::of(Kind::unsupportedPath);
    if (t.find('\\') != std::string_view::npos || startsWithDriveLetter(t))
        return NormalizedRecordedPath::of(Kind::foreignPath);
    if (auto url = parseLocationURL(t)) {
        if (url->scheme == "file") {
            if (!isLocalFileURL(*url))
                return NormalizedRecordedPath::of(Kind::remoteLocator);
            // A relative path in a file URL has no folder to be relative to;
            // the working directory is not one.
            if (url->path.empty() || url->path.front() != '/' || url->path.find('\0') != std::string::npos)
                return NormalizedRecordedPath::of(Kind::unsupportedPath);
            std::string p = standardizedPath(url->path);
            if (startsWithNetFolder(p))
                return NormalizedRecordedPath::of(Kind::remoteLocator);
            return NormalizedRecordedPath::local(std::move(p));
        }
        if (isNetworkScheme(url->scheme))
            return NormalizedRecordedPath::of(Kind::remoteLocator);
        return NormalizedRecordedPath::of(Kind::unsupportedPath);
    }
    std::string p;
    if (t.substr(0, 2) == "//" && t.substr(0, 3) != "///")
        return NormalizedRecordedPath::of(Kind::remoteLocator);
    if (t.front() == '/')
        p = standardizedPath(t);
    else if (t.front() == '~')
        return NormalizedRecordedPath::of(Kind::unsupportedPath);
    else
        p = standardizedPath(joinPath(standardizedPath(aafFolder), t));
    if (startsWithNetFolder(p))
        return NormalizedRecordedPath::of(Kind::remoteLocator);
    return NormalizedRecordedPath::local(std::move(p));
}

namespace {

// The server a remote location names, when it names one.
std::optional<std::string> serverName(std::string_view t) {
    auto url = parseLocationURL(t);
    if (url && !url->host.empty())
        return url->host;
    if (t.substr(0, 2) == "//") {
        std::string_view rest = t.substr(2);
        if (rest.empty())
            return std::nullopt;
        std::string_view head = rest.substr(0, rest.find('/'));
        return std::string(head.empty() ? rest : head);
    }
    // "file:///net/server/..." names the same server as "/net/server/...".
    auto pieces = url && isLocalFileURL(*url) ? splitPathPieces(url->path) : splitPathPieces(t);
    if (pieces.size() < 2 || corvane::lowercasedASCII(pieces[0]) != "net")
        return std::nullopt;
    return pieces[1];
}

} // namespace

std::optional<RecordedLocation> classifyRecordedLocation(const NormalizedRecordedPath &normalized,
                                                         std::string_view text, std::string_view aafFolder) {
    using Kind = NormalizedRecordedPath::Kind;
    switch (normalized.kind) {
    case Kind::noLocation:
        return std::nullopt;
    case Kind::foreignPath:
        return RecordedLocation::windows();
    case Kind::unsupportedPath:
        return RecordedLocation::elsewhere();
    case Kind::remoteLocator:
        return RecordedLocation::networkServer(serverName(trimmedLocation(text)));
    case Kind::localPath:
        break;
    }
    if (isInsideFolder(normalized.path, aafFolder))
        return std::nullopt;
    auto pieces = splitPathPieces(normalized.path);
    if (pieces.size() < 2)
        return RecordedLocation::elsewhere();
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

namespace {

// The pieces of a remote location that follow the server's name.
std::optional<std::vector<std::string>> piecesAfterServer(std::string_view t) {
    auto url = parseLocationURL(t);
    if (url && !url->host.empty())
        return splitPathPieces(url->path);
    if (t.substr(0, 2) == "//") {
        std::string_view rest = t.substr(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        return splitPathPieces(rest.substr(slash + 1));
    }
    // "file:///net/server/..." names the same place as "/net/server/...".
    std::vector<std::string> pieces =
        url && isLocalFileURL(*url) ? splitPathPieces(standardizedPath(url->path)) : splitPathPieces(t);
    if (pieces.size() < 3 || corvane::lowercasedASCII(pieces[0]) != "net")
        return std::nullopt;
    pieces.erase(pieces.begin(), pieces.begin() + 2);
    return pieces;
}

} // namespace

std::optional<RemappedPath> remapNetworkPath(const NormalizedRecordedPath &normalized, std::string_view text,
                                             std::string_view mountRoot) {
    using Kind = NormalizedRecordedPath::Kind;
    std::optional<std::vector<std::string>> pieces;
    if (normalized.kind == Kind::remoteLocator) {
        pieces = piecesAfterServer(trimmedLocation(text));
    } else if (normalized.kind == Kind::localPath) {
        auto all = splitPathPieces(normalized.path);
        if (missingTopLevelFolder(normalized.path)) {
            pieces = std::move(all);
        } else if (all.size() >= 2 && all[0] == "Volumes" && !isExistingFolder("/Volumes/" + all[1])) {
            // A drive recorded where it was mounted on the sending system; on
            // this machine drives are mounted under the mount root.
            pieces = std::vector<std::string>(all.begin() + 1, all.end());
        }
    }
    if (!pieces || pieces->size() < 2)
        return std::nullopt;
    for (const auto &piece : *pieces)
        if (piece == "." || piece == ".." || piece.find('\0') != std::string::npos)
            return std::nullopt;
    const std::string &share = pieces->front();
    std::string remapped = standardizedPath(mountRoot);
    for (const auto &piece : *pieces)
        remapped = joinPath(remapped, piece);
    std::string shareFolder = joinPath(standardizedPath(mountRoot), share) + "/";
    if (remapped.compare(0, shareFolder.size(), shareFolder) != 0)
        return std::nullopt;
    return RemappedPath{std::move(remapped), share};
}

bool isVolumeMounted(std::string_view share, std::string_view mountRoot) {
    if (share.empty() || share == "." || share == ".." ||
        share.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return false;
    return isExistingFolder(joinPath(standardizedPath(mountRoot), share));
}

std::optional<std::string> missingTopLevelFolder(std::string_view path) {
    auto pieces = splitPathPieces(path);
    if (pieces.size() < 2 || pieces[0] == "Volumes" || isDriveLetterPiece(pieces[0]))
        return std::nullopt;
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
    return joinPath(standardizedPath(mountRoot), pieces[1]);
}

std::optional<std::string> recordedFileName(std::string_view text) {
    std::string_view t = trimmedLocation(text);
    if (t.empty())
        return std::nullopt;
    std::string name;
    if (t.find('\\') == std::string_view::npos) {
        auto url = parseLocationURL(t);
        name = url && !url->path.empty() ? lastPathPiece(url->path) : lastPathPiece(t);
    } else {
        std::string_view rest = t;
        while (!rest.empty()) {
            auto slash = rest.find('\\');
            std::string_view piece = rest.substr(0, slash);
            if (!piece.empty())
                name = std::string(piece);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
    }
    // The name is joined to folders next: it must stay a single entry of them.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return name;
}

std::vector<std::string> candidateFiles(std::string_view folder, std::string_view name) {
    std::vector<std::string> paths{joinPath(folder, name)};
    std::string composed = composedName(name);
    if (composed != name)
        paths.push_back(joinPath(folder, composed));
    return paths;
}

} // namespace velloc
