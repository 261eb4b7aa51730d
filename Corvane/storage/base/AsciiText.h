#pragma once
// Small ASCII-only text tests shared by Corvane and the code built on it.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// `c` with A-Z made small and every other byte kept. Unlike the C library's
// tolower this does not follow the locale: under a Turkish one that leaves
// "I" as it is (its small form is not ASCII), and a single-byte locale would
// change bytes inside UTF-8 text.
constexpr char lowercasedASCII(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A-Z made small and every other byte kept, under every locale:
// for schemes, hosts, extensions, keywords and labels, which are compared in
// their ASCII form.
inline std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = lowercasedASCII(c);
    return out;
}

// `text` with a-z made capital and every other byte kept, under every locale.
inline std::string uppercasedASCII(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Whether `text` starts with `prefix`, ignoring the case of ASCII letters in
// `text`; `prefix` is given in lower case.
inline bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowercasedASCII(text[i]) != prefix[i])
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
