#pragma once
// A small reader of URL texts (RFC 3986 generic syntax): splits a URL into
// scheme, authority, path, query and fragment, and percent-decodes a
// component. Recorded media locations are read by `readLocation`
// (LocationReader.h), which decodes through `percentDecoded`.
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

} // namespace velloc
