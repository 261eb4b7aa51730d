#include "Corvane/storage/base/Bytes.h"

namespace corvane {

void appendUTF8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Strict decoding: returns false on any unpaired surrogate or odd length.
// The whole buffer must be well formed, also past a U+0000 that ends the
// text: otherwise the unit-by-unit fallback decides the result.
bool decodeWellFormed(ByteView b, std::string &out) {
    if (b.size() % 2 != 0)
        return false;
    std::size_t units = b.size() / 2;
    bool ended = false;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = u16le(b, 2 * i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units)
                return false;
            char32_t lo = u16le(b, 2 * (i + 1));
            if (lo < 0xDC00 || lo > 0xDFFF)
                return false;
            char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            if (!ended)
                appendUTF8(out, cp);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else if (u == 0) {
            ended = true; // the text ends at its first U+0000
        } else if (!ended) {
            appendUTF8(out, u);
        }
    }
    return true;
}

} // namespace

std::string decodeUTF16LE(ByteView bytes) {
    std::size_t n = bytes.size();
    while (n >= 2 && bytes[n - 1] == 0 && bytes[n - 2] == 0)
        n -= 2;
    if (n == 0)
        return {};
    ByteView b = bytes.first(n);
    // Names and most texts are ASCII: then each unit is one byte of the
    // result, up to the first U+0000, and the buffer is well formed.
    if (n % 2 == 0) {
        std::size_t length = n / 2;
        bool ascii = true;
        for (std::size_t i = 0; i < n / 2 && ascii; ++i) {
            const std::uint8_t lo = b[2 * i], hi = b[2 * i + 1];
            ascii = hi == 0 && lo < 0x80;
            if (lo == 0 && hi == 0 && length == n / 2)
                length = i;
        }
        if (ascii) {
            std::string out(length, '\0');
            for (std::size_t i = 0; i < length; ++i)
                out[i] = static_cast<char>(b[2 * i]);
            return out;
        }
    }
    std::string out;
    out.reserve(n / 2);
    if (decodeWellFormed(b, out))
        return out;
    out.clear();
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        char32_t u = u16le(b, i);
        if (u == 0)
            break;
        std::uint8_t high = static_cast<std::uint8_t>(u >> 8);
        appendUTF8(out, (high >= 0xD8 && high <= 0xDF) ? char32_t{0xFFFD} : u);
    }
    return out;
}

std::string hexLowercase(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return out;
}

} // namespace corvane
