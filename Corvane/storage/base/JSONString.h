#pragma once
// How a text becomes a JSON string literal, in every JSON the system writes:
// the parse's records, the report and the report page's calls. The quotation
// mark and the reverse solidus are escaped, the control characters written as
// \b \f \n \r \t or \u00xx (lower-case hexadecimal), everything else as raw
// UTF-8, "/" and DEL included: what nlohmann's encoder writes with
// ensure_ascii off, so that its values and these literals read alike.
//
// Two things vary with the use, and are chosen by the caller:
// - a text that is not UTF-8 is refused, or each ill-formed part of it (the
//   longest start of a well-formed sequence, or one byte) becomes one U+FFFD,
//   the Unicode standard's recommended practice and nlohmann's replacement;
// - in a page's script, "/" is also written "\/" and "<" "\u003C", so that
//   nothing in the literal can close the script element or open markup, and
//   U+2028 and U+2029 as "\u2028" and "\u2029", which end a line in older
//   script engines.
#include "Corvane/storage/base/UTF8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane {

enum class NotUTF8 { refuse, replace };

struct JSONStringRule {
    NotUTF8 notUTF8 = NotUTF8::refuse;
    bool inScript = false;
};

// Whether every byte of `text` stands for itself in a literal: printable
// ASCII other than the quotation mark and the reverse solidus (and, in a
// script, "/" and "<"). The writers' fast path; texts are read a block at a
// time.
bool isPlainJSONText(std::string_view text, bool inScript = false);

namespace json_string {

struct Escape {
    char bytes[6];
    std::uint8_t size;
};

constexpr std::array<Escape, 128> escapes(bool inScript) {
    constexpr char hex[] = "0123456789abcdef";
    std::array<Escape, 128> table{};
    for (unsigned c = 0; c < 0x20; ++c)
        table[c] = {{'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]}, 6};
    table['\b'] = {{'\\', 'b'}, 2};
    table['\f'] = {{'\\', 'f'}, 2};
    table['\n'] = {{'\\', 'n'}, 2};
    table['\r'] = {{'\\', 'r'}, 2};
    table['\t'] = {{'\\', 't'}, 2};
    table['"'] = {{'\\', '"'}, 2};
    table['\\'] = {{'\\', '\\'}, 2};
    if (inScript) {
        table['/'] = {{'\\', '/'}, 2};
        table['<'] = {{'\\', 'u', '0', '0', '3', 'C'}, 6};
    }
    return table;
}

// The escape of each ASCII byte; none (size 0) for a byte that stands for itself.
inline constexpr std::array<Escape, 128> plainEscapes = escapes(false);
inline constexpr std::array<Escape, 128> scriptEscapes = escapes(true);

// Whether none of the eight bytes of `word` needs more than copying.
inline bool isPlainWord(std::uint64_t word, bool inScript) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // Whether some byte is zero (exactly: no false answer either way).
    const auto anyZero = [](std::uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    if (!allASCII(word))
        return false;
    // With every byte below 0x80, adding 0x60 carries into the top bit exactly
    // for the bytes from 0x20 up, and never from one byte into the next.
    if (((word + ones * 0x60) & highs) != highs)
        return false;
    if (anyZero(word ^ (ones * '"')) || anyZero(word ^ (ones * '\\')))
        return false;
    return !inScript || (!anyZero(word ^ (ones * '/')) && !anyZero(word ^ (ones * '<')));
}

} // namespace json_string

// Appends the literal of `text`, quotation marks included, to `out` (which
// takes std::string_view pieces through put()). False when the text is not
// UTF-8 and the rule refuses it; part of the literal may then have been
// appended, and the caller drops it.
template <class Out> bool appendJSONString(Out &out, std::string_view text, JSONStringRule rule = {}) {
    out.put(std::string_view("\"", 1));
    const auto &escapes = rule.inScript ? json_string::scriptEscapes : json_string::plainEscapes;
    const std::size_t n = text.size();
    std::size_t plainFrom = 0;
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (json_string::isPlainWord(word, rule.inScript)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const json_string::Escape &escape = escapes[c];
            if (escape.size == 0) {
                ++i;
                continue;
            }
            out.put(text.substr(plainFrom, i - plainFrom));
            out.put(std::string_view(escape.bytes, escape.size));
            plainFrom = ++i;
            continue;
        }
        if (const std::size_t length = wellFormedSequenceLength(text, i)) {
            // U+2028 and U+2029 (E2 80 A8 and E2 80 A9) end a line in older
            // script engines.
            if (rule.inScript && length == 3 && c == 0xE2 &&
                static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                out.put(text.substr(plainFrom, i - plainFrom));
                out.put(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? std::string_view("\\u2028")
                                                                        : std::string_view("\\u2029"));
                i += length;
                plainFrom = i;
                continue;
            }
            i += length;
            continue;
        }
        if (rule.notUTF8 == NotUTF8::refuse)
            return false;
        out.put(text.substr(plainFrom, i - plainFrom));
        out.put(std::string_view("\xEF\xBF\xBD", 3));
        i += illFormedPartLength(text, i);
        plainFrom = i;
    }
    out.put(text.substr(plainFrom));
    out.put(std::string_view("\"", 1));
    return true;
}

// The same into a std::string; on a refusal `out` is left as it was.
bool appendJSONString(std::string &out, std::string_view text, JSONStringRule rule = {});

} // namespace corvane
