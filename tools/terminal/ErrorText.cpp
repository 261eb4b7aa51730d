/*
 * Makes text fit to print on a terminal by walking it one UTF-8 character at a time. Both public
 * functions share one loop and differ only in whether "/" is escaped too. Controls and malformed
 * bytes become hex escapes, and a backslash is doubled.
 */
#include "tools/terminal/ErrorText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unicode/utf8.h>

namespace velloc {

namespace {

void appendHexBytes(std::string &out, std::string_view bytes) {
    for (unsigned char byte : bytes) {
        // Room for the backslash, "x", two digits and the terminating NUL; the unsigned byte keeps
        // 0xff from widening to more digits.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        out += escape;
    }
}

// Takes the decoded character, not a byte: U+0085 is caught and printed as "\xc2\x85", while a
// byte 0x85 inside a printable character passes.
bool isControl(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// escapedForTerminal, and with `slash` each "/" written "\x2f" too.
std::string escaped(std::string_view text, bool slash) {
    std::string out;
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        // Decoded a window at a time, so a text of any length is handled.
        const std::size_t window = std::min<std::size_t>(text.size() - i, 4);
        std::int32_t length = 0;
        UChar32 c = 0;
        // Malformed input makes c negative but still advances length by at least one, so the loop
        // always ends.
        U8_NEXT(bytes + i, length, static_cast<std::int32_t>(window), c);
        const std::string_view piece = text.substr(i, static_cast<std::size_t>(length));
        if (c < 0 || isControl(c))
            appendHexBytes(out, piece);
        else if (c == '\\')
            out += "\\\\";
        else if (slash && c == '/')
            out += "\\x2f";
        else
            out += piece;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace

std::string escapedForTerminal(std::string_view text) {
    return escaped(text, false);
}

std::string escapedName(std::string_view name) {
    return escaped(name, true);
}

} // namespace velloc
