/*
 * Builds the open address by escaping the path byte by byte and appending the nonce as hexadecimal
 * text.
 */
#include "quicklook-preview/OpenURL.h"

#include <cstdio>

namespace velloc::preview {

std::string percentEncodeQueryValue(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would index outside the
        // hex table.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half first, then low: "&" is 0x26, so it becomes "%26".
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

std::optional<std::string> makeOpenInAppURL(const std::string &path, std::optional<std::uint32_t> nonce) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string url = "velloc://open?path=" + percentEncodeQueryValue(path);
    if (nonce) {
        // Eight hexadecimal digits hold the largest 32-bit nonce, ffffffff; the ninth char is the
        // terminator.
        char text[9];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(*nonce));
        url += "&handoff=";
        url += text;
    }
    return url;
}

} // namespace velloc::preview
