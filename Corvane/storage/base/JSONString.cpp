/*
 * Tests in blocks whether a text can be copied unescaped, and gives the literal writer template a
 * std::string form that undoes its output on refusal.
 */
#include "Corvane/storage/base/JSONString.h"

#include <algorithm>

namespace corvane {

namespace {

#if defined(__SSE2__)
// Whether none of the sixteen bytes at `bytes` needs more than copying.
bool isPlainBlock(const char *bytes, bool inScript) {
    return json_string::careMask(bytes, inScript) == 0;
}
#endif

// memcpy allows a read from any address, aligned or not.
std::uint64_t wordAt(const char *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

struct StringOut {
    std::string &text;
    void put(std::string_view piece) { text.append(piece); }
};

} // namespace

bool isPlainJSONText(std::string_view text, bool inScript) {
    const char *bytes = text.data();
    const std::size_t n = text.size();
    // A text is read in blocks, the last one overlapping the one before.
    if (n < 8) {
        const auto &escapes = inScript ? json_string::scriptEscapes : json_string::plainEscapes;
        return std::all_of(bytes, bytes + n, [&](char b) {
            const auto c = static_cast<unsigned char>(b);
            return c < 0x80 && escapes[c].size == 0;
        });
    }
#if defined(__SSE2__)
    if (n >= 16) {
        // The loop stops with 1 to 16 bytes left, which the final block covers: 20 bytes are read
        // at 0 and at 4, never past the end.
        for (std::size_t i = 0; n - i > 16; i += 16)
            if (!isPlainBlock(bytes + i, inScript))
                return false;
        return isPlainBlock(bytes + n - 16, inScript);
    }
#endif
    for (std::size_t i = 0; n - i > 8; i += 8)
        if (!json_string::isPlainWord(wordAt(bytes + i), inScript))
            return false;
    return json_string::isPlainWord(wordAt(bytes + n - 8), inScript);
}

bool appendJSONString(std::string &out, std::string_view text, JSONStringRule rule) {
    const std::size_t before = out.size();
    StringOut writer{out};
    // The StringOut argument selects the template, not this overload, so this is no recursion.
    if (appendJSONString(writer, text, rule))
        return true;
    // A refusal can come after pieces were appended, so the old length is restored.
    out.resize(before);
    return false;
}

} // namespace corvane
