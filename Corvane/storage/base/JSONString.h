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
//   script engines. "<" alone closes nothing without what follows it, so a
//   script literal may keep "/" as itself where the page has always had it so.
#include "Corvane/storage/base/UTF8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // In a script, "/" as itself rather than "\/".
    bool slashAsIs = false;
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

constexpr std::array<Escape, 128> escapes(bool inScript, bool slashAsIs = false) {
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
        if (!slashAsIs)
            table['/'] = {{'\\', '/'}, 2};
        table['<'] = {{'\\', 'u', '0', '0', '3', 'C'}, 6};
    }
    return table;
}

// The escape of each ASCII byte; none (size 0) for a byte that stands for itself.
inline constexpr std::array<Escape, 128> plainEscapes = escapes(false);
inline constexpr std::array<Escape, 128> scriptEscapes = escapes(true);
inline constexpr std::array<Escape, 128> scriptSlashAsIsEscapes = escapes(true, true);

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

#if defined(__SSE2__)
// One bit for each of the sixteen bytes of `block` that needs more than
// copying, the first byte's in the lowest bit: control characters,
// everything from 0x80 up (compared as signed bytes, those are below 0x20
// too), the quotation mark and the reverse solidus, and, in a script, "/"
// and "<" (a "/" the rule keeps is then copied by the byte loop).
inline unsigned careMask(__m128i block, bool inScript) {
    __m128i special = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
    if (inScript) {
        special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('/')));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8('<')));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}

inline unsigned careMask(const char *bytes, bool inScript) {
    return careMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)), inScript);
}
#endif

} // namespace json_string

// Copies `text` to `to` (room for its size) when every byte of it is plain,
// as isPlainJSONText outside a script says, and tells whether it was; when
// not, what `to` then holds is of no use. The writers' fast path: the text is
// read once, in pieces that are checked and stored as they are, and never
// read past its end.
inline bool copyPlainJSONText(char *to, std::string_view text) {
    const char *from = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const auto load8 = [](const char *at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    const auto load4 = [](const char *at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 16) {
        // Blocks of sixteen, the last one overlapping the one before.
        for (std::size_t i = 0;; i += 16) {
            const std::size_t at = n - i > 16 ? i : n - 16;
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            if (json_string::careMask(block, false) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), block);
            if (at == n - 16)
                return true;
        }
    }
    if (n >= 8) {
        // Two words, overlapping unless the text is sixteen bytes long.
        const std::uint64_t head = load8(from), tail = load8(from + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
        const __m128i both = _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
        return json_string::careMask(both, false) == 0;
    }
    if (n >= 4) {
        const std::uint32_t head = load4(from), tail = load4(from + n - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
        const __m128i both =
            _mm_cvtsi64_si128(static_cast<long long>(head | (static_cast<std::uint64_t>(tail) << 32)));
        return (json_string::careMask(both, false) & 0xFF) == 0;
    }
    if (n == 0)
        return true;
    // One to three bytes: the first, the middle and the last.
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
    const std::uint32_t bytes = static_cast<unsigned char>(first) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(middle)) << 8 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(last)) << 16;
    return (json_string::careMask(_mm_cvtsi32_si128(static_cast<int>(bytes)), false) & 0x7) == 0;
#else
    if (!isPlainJSONText(text))
        return false;
    if (n != 0)
        std::memcpy(to, from, n);
    return true;
#endif
}

// Appends the literal of `text`, quotation marks included, to `out` (which
// takes std::string_view pieces through put()). False when the text is not
// UTF-8 and the rule refuses it; part of the literal may then have been
// appended, and the caller drops it.
template <class Out> bool appendJSONString(Out &out, std::string_view text, JSONStringRule rule = {}) {
    out.put(std::string_view("\"", 1));
    const auto &escapes = !rule.inScript   ? json_string::plainEscapes
                          : rule.slashAsIs ? json_string::scriptSlashAsIsEscapes
                                           : json_string::scriptEscapes;
    const std::size_t n = text.size();
    std::size_t plainFrom = 0;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Plain runs are skipped sixteen bytes at a time, up to the first
        // byte that needs care.
        if (n - i >= 16) {
            const unsigned care = json_string::careMask(text.data() + i, rule.inScript);
            if (care == 0) {
                i += 16;
                continue;
            }
            i += static_cast<std::size_t>(__builtin_ctz(care));
        }
#endif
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
