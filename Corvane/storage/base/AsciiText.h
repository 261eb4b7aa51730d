#pragma once
// Small ASCII-only text tests shared by Corvane and the code built on it.
#include <cstddef>
#include <string_view>

namespace corvane {

// Whether `text` starts with `prefix`, ignoring the case of ASCII letters in
// `text`; `prefix` is given in lower case.
inline bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The value of one hexadecimal digit in either case, or -1 for any other
// character.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace corvane
