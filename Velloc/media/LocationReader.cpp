#include "Velloc/media/LocationReader.h"

#include "Corvane/storage/base/AsciiText.h"
#include "Corvane/storage/base/PathComponent.h"
#include "Velloc/media/URLReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velloc {

namespace {

using Kind = LocationReading::Kind;

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), of two characters at
// least: one letter and a colon is a drive.
bool isScheme(std::string_view s) {
    if (s.size() < 2 || !isAlpha(s[0]))
        return false;
    for (char c : s)
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// The first code point of the text is a letter and the next character a ":",
// as in a Windows drive ("C:").
bool startsWithDriveLetter(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 8));
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    return c >= 0 && u_isalpha(c) && i < length && text[static_cast<std::size_t>(i)] == ':';
}

// "/C:/..." or "/C:" (also "|" for ":", the old form of a drive in file URLs).
bool startsWithSlashAndDrive(std::string_view path) {
    return path.size() >= 3 && path[0] == '/' && isAlpha(path[1]) && (path[2] == ':' || path[2] == '|') &&
           (path.size() == 3 || path[3] == '/');
}

// The host of a URL's authority, decoded: without the user ("user@"), the port
// (":445") or the brackets of an IP literal.
std::string hostOf(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        authority = close == std::string_view::npos ? authority.substr(1) : authority.substr(1, close - 1);
    } else if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
        authority = authority.substr(0, port);
    }
    return percentDecoded(authority);
}

bool isThisMachine(std::string_view host) {
    return host.empty() || corvane::lowercasedASCII(host) == "localhost";
}

// A server and what follows it, from the text after "//".
void readServerPath(std::string_view afterSlashes, LocationReading &reading) {
    const auto slash = afterSlashes.find('/');
    reading.kind = Kind::networkPath;
    reading.host = std::string(afterSlashes.substr(0, slash));
    reading.path = slash == std::string_view::npos ? std::string() : std::string(afterSlashes.substr(slash));
}

// A text with a scheme of two characters or more.
LocationReading readURLLocation(std::string_view text, std::size_t colon) {
    LocationReading reading;
    reading.scheme = corvane::lowercasedASCII(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const bool hasAuthority = rest.substr(0, 2) == "//";
    if (hasAuthority) {
        rest.remove_prefix(2);
        const auto end = rest.find('/');
        reading.host = hostOf(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    reading.path = percentDecoded(rest);
    if (reading.scheme != "file") {
        reading.kind = Kind::otherURL;
        reading.shown = hasAuthority ? percentDecoded(text) : std::string(text);
        return reading;
    }
    if (!isThisMachine(reading.host)) {
        reading.kind = Kind::networkPath;
        reading.shown = "//" + reading.host + reading.path;
        return reading;
    }
    reading.host.clear();
    // "file:////nas/share" is the other way of writing a network path.
    if (const auto server = reading.path.find_first_not_of('/');
        reading.path.substr(0, 2) == "//" && server != std::string::npos) {
        const std::string afterSlashes = reading.path.substr(server);
        readServerPath(afterSlashes, reading);
        reading.shown = "//" + afterSlashes;
        return reading;
    }
    reading.kind = Kind::fileURL;
    if (startsWithSlashAndDrive(reading.path)) {
        reading.path[2] = ':';
        reading.shown = reading.path.substr(1);
    } else {
        reading.shown = reading.path;
    }
    return reading;
}

// The last piece between backslashes; empty when there is none.
std::string lastBackslashPiece(std::string_view text) {
    std::string_view last;
    while (!text.empty()) {
        const auto slash = text.find('\\');
        if (const std::string_view piece = text.substr(0, slash); !piece.empty())
            last = piece;
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    }
    return std::string(last);
}

} // namespace

namespace {

// Where the white space that starts at `from` ends, stepping toward `to`
// (forward or backward) over whole characters; a byte that is not UTF-8 ends
// it.
std::int32_t pastWhiteSpace(const std::uint8_t *bytes, std::int32_t from, std::int32_t to) {
    const bool forward = from < to;
    std::int32_t at = from;
    while (at != to) {
        std::int32_t next = at;
        UChar32 c;
        if (forward) {
            U8_NEXT(bytes, next, to, c);
        } else {
            U8_PREV(bytes, to, next, c);
        }
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        at = next;
    }
    return at;
}

} // namespace

std::string_view trimmedLocation(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return text;
    const auto length = static_cast<std::int32_t>(text.size());
    const std::int32_t start = pastWhiteSpace(bytes, 0, length);
    const std::int32_t end = pastWhiteSpace(bytes, length, start);
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

LocationReading readLocation(std::string_view text) {
    const std::string_view t = trimmedLocation(text);
    LocationReading reading;
    if (t.empty())
        return reading;
    if (const auto end = t.find_first_of(":/?#");
        end != std::string_view::npos && t[end] == ':' && isScheme(t.substr(0, end))) {
        reading = readURLLocation(t, end);
    } else if (startsWithDriveLetter(t)) {
        reading.kind = Kind::windowsPath;
        reading.path = std::string(t);
    } else if (t.substr(0, 2) == "//" && t.substr(0, 3) != "///") {
        readServerPath(t.substr(2), reading);
    } else {
        reading.kind = Kind::plainPath;
        reading.path = std::string(t);
    }
    if (reading.shown.empty())
        reading.shown = std::string(t);
    if (t.find('\\') != std::string_view::npos) {
        reading.kind = Kind::windowsPath;
        reading.host.clear();
        reading.path = reading.shown;
        reading.fileName = lastBackslashPiece(reading.shown);
        return reading;
    }
    if (!reading.path.empty())
        reading.fileName = corvane::lastPathComponent(reading.path);
    return reading;
}

} // namespace velloc
