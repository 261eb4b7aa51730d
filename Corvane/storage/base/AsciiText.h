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

} // namespace corvane
