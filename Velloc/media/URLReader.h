#pragma once
// A small reader of URL texts (RFC 3986 generic syntax): the one place that
// splits a recorded path or URL into scheme, authority, path, query and
// fragment, percent-decodes a component, and writes a recorded location the
// way a person reads it. The report and the media check both read recorded
// URLs through it, so what the report shows is what the check looks for.
#include <optional>
#include <string>
#include <string_view>

namespace velloc {

// The components of a URL reference, as written (not decoded).
struct URLParts {
    std::optional<std::string> scheme; // absent for a relative reference
    // Present exactly when the text has an authority ("//" after the scheme);
    // the host may then be empty, as in "file:///a".
    std::optional<std::string> userInfo;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const URLParts &) const = default;
};

// Splits a URL reference. Nothing when the text is not one: a character that
// no URL holds (space, control characters, `"<>\^{|}` and the backquote), a
// scheme that breaks the scheme grammar, a port that is not digits, or brackets
// outside an IP literal host. Bytes above 0x7F are accepted as written, since
// real files record unescaped UTF-8 in their URLs. A "%" that does not start a
// valid escape is accepted here and left to `percentDecoded`.
std::optional<URLParts> readURL(std::string_view text);

// The text with its "%XX" escapes replaced by their bytes. A "%" that does not
// start a two-hex-digit escape stays as written, and so do escapes whose bytes
// do not form UTF-8 (a name escaped in another encoding): the rest is still
// decoded, and valid UTF-8 in gives valid UTF-8 out.
std::string percentDecoded(std::string_view text);

// A recorded location as a person reads it, decoded by `percentDecoded`: a
// file URL on this machine ("file:///", "file://localhost/") becomes its path,
// a Windows drive path without the URL's leading "/" ("D:/Media/a.wav"); a
// file URL naming another host becomes a network path ("//nas/Audio/a.wav");
// other URLs are decoded as a whole; plain paths stay as written, since a "%"
// in them is part of a name. Lenient about characters, as recorded URLs often
// hold spaces.
std::string readableLocation(std::string_view text);

// The last component of a "/"-separated path: trailing separators are
// ignored ("a/b/" gives "b"), a path of separators only gives "/", and the
// empty path gives the empty text.
std::string lastPathComponent(std::string_view path);

} // namespace velloc
