/*
 * Splits a URL text into its components and undoes the percent escapes of a text. `readURL`
 * refuses characters outside the URL set, then takes scheme, authority, path, query and fragment
 * in turn from the front of a shrinking view, leaving the authority to `readAuthority`. The
 * components stay as written, so `percentDecoded` belongs after the split: decoded earlier, "%2F"
 * or "%23" would turn into a separator.
 */
#include "Velloc/media/URLReader.h"

#include "Corvane/storage/base/AsciiText.h"

#include <climits>
#include <cstdint>
#include <unicode/utf8.h>
#include <vector>

namespace velloc {

namespace {

bool isAlpha(char c) {
    // Plain ASCII ranges: the locale has no influence, and a char that is negative for a byte
    // above 0x7F simply falls outside them.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

using corvane::hexDigitValue;

// Unreserved, reserved (gen-delims and sub-delims) and "%" of RFC 3986
// section 2, plus every non-ASCII byte.
bool isURLCharacter(char ch) {
    // Where char is signed, a byte such as 0xC3 is negative and would fail the comparison below
    // without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80)
        return true;
    if (isAlpha(ch) || isDigit(ch))
        return true;
    // unreserved marks, gen-delims, sub-delims, and "%" of an escape
    return std::string_view("-._~"
                            ":/?#[]@"
                            "!$&'()*+,;="
                            "%")
               .find(ch) != std::string_view::npos;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0]))
        return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

bool hasBracket(std::string_view s) {
    return s.find_first_of("[]") != std::string_view::npos;
}

// authority = [ userinfo "@" ] host [ ":" port ]; host may be an IP literal
// in brackets, the only place brackets are allowed.
bool readAuthority(std::string_view authority, URLParts &parts) {
    // The last "@" divides, so "a@b@host" has the user info "a@b" and the host "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        parts.userInfo = std::string(authority.substr(0, at));
        if (hasBracket(*parts.userInfo))
            return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // "[::1]:80" gives the host "[::1]", brackets included, and the port "80". Only ":" may follow
    // the closing bracket.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            port = rest.substr(1);
        }
        // `close` is the first "]", so what this can still find inside is a second "[".
        if (hasBracket(host.substr(1, host.size() - 2)))
            return false;
    } else {
        // The last colon starts the port. A colon left in the host is refused, so an IPv6 address
        // without brackets, such as "::1", does not pass.
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (hasBracket(host) || host.find(':') != std::string_view::npos)
            return false;
    }
    // "host:" passes with a port that is present but empty.
    if (port) {
        for (char c : *port)
            if (!isDigit(c))
                return false;
        parts.port = std::string(*port);
    }
    // Set on every success, even to an empty text, which marks that an authority was there. After
    // a failure `parts` may be half filled; `readURL` then returns nothing.
    parts.host = std::string(host);
    return true;
}

} // namespace

std::optional<URLParts> readURL(std::string_view text) {
    for (char c : text)
        if (!isURLCharacter(c))
            return std::nullopt;

    // The split of RFC 3986 appendix B:
    // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    URLParts parts;
    std::string_view rest = text;
    // The search stops at the first of the four separators, so the colon in "a/b:c" belongs to the
    // path and no scheme is read.
    if (const auto end = rest.find_first_of(":/?#");
        end != std::string_view::npos && rest[end] == ':' && end > 0) {
        const std::string_view scheme = rest.substr(0, end);
        // A first segment with a colon is a scheme or nothing: a relative
        // reference may not start with one (path-noscheme).
        if (!isScheme(scheme))
            return std::nullopt;
        parts.scheme = std::string(scheme);
        rest.remove_prefix(end + 1);
    } else if (end == 0 && !rest.empty() && rest[0] == ':') {
        return std::nullopt;
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        // When no separator follows, `end` is npos and the authority is all that remains.
        const std::string_view authority = rest.substr(0, end);
        if (!readAuthority(authority, parts))
            return std::nullopt;
        rest.remove_prefix(authority.size());
    }
    const auto pathEnd = rest.find_first_of("?#");
    parts.path = std::string(rest.substr(0, pathEnd));
    rest.remove_prefix(parts.path.size());
    if (!rest.empty() && rest[0] == '?') {
        const auto end = rest.find('#');
        // `end` counts from the "?", hence the minus one: in "?x#y" it is 2 and the query is the
        // one character "x". A lone "?" gives a query that is present but empty.
        parts.query = std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1));
        rest.remove_prefix(parts.query->size() + 1);
    }
    if (!rest.empty() && rest[0] == '#') {
        // The fragment runs to the end of the text, so a second "#" would land in it and makes the
        // text invalid.
        parts.fragment = std::string(rest.substr(1));
        if (parts.fragment->find('#') != std::string::npos)
            return std::nullopt;
    }
    if (hasBracket(parts.path) || (parts.query && hasBracket(*parts.query)) ||
        (parts.fragment && hasBracket(*parts.fragment)))
        return std::nullopt;
    return parts;
}

std::string percentDecoded(std::string_view text) {
    // The bytes the escapes stand for, each with the text it was read from, so
    // that a byte which does not belong to UTF-8 can be written back as it was.
    struct Piece {
        char byte;
        std::string_view written;
    };
    std::vector<Piece> pieces;
    pieces.reserve(text.size());
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first and keeps both digit reads inside the text; a "%4" at the
        // end stays as written.
        if (text[i] == '%' && text.size() - i >= 3 && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            pieces.push_back({static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])),
                              text.substr(i, 3)});
            escaped = true;
            // With the loop's own step this passes the whole escape. Decoded bytes are not looked
            // at again, so "%2541" gives "%41" and not "A".
            i += 2;
        } else {
            pieces.push_back({text[i], text.substr(i, 1)});
        }
    }
    if (!escaped)
        return std::string(text);
    std::string bytes;
    bytes.reserve(pieces.size());
    for (const Piece &piece : pieces)
        bytes.push_back(piece.byte);
    // ICU's `U8_NEXT` works with 32-bit signed offsets, so a longer text is returned undecoded.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c;
        // Moves `at` past one character, or past at least one byte of a malformed sequence, for
        // which `c` is negative; the loop therefore ends.
        U8_NEXT(data, at, length, c);
        if (c >= 0) {
            out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
        } else {
            // `pieces` and `bytes` share their indexes, so each bad byte finds its own spelling:
            // "caf%C3%A9" becomes "café", while "caf%E9" keeps its "%E9".
            for (std::int32_t i = start; i < at; ++i)
                out.append(pieces[static_cast<std::size_t>(i)].written);
        }
    }
    return out;
}

} // namespace velloc
