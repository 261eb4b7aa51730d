#include "Corvane/storage/base/Bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace corvane;

namespace {

Bytes units(std::initializer_list<std::uint16_t> us) {
    Bytes b;
    for (auto u : us) {
        b.push_back(static_cast<std::uint8_t>(u & 0xFF));
        b.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return b;
}

} // namespace

TEST(DecodeUTF16LE, Cases) {
    struct Case {
        const char *label;
        Bytes bytes;
        std::string expected;
    };
    Bytes odd = units({'A', 'B'});
    odd.push_back('C'); // an odd last byte is ignored by the fallback
    const Case cases[] = {
        {"empty", {}, ""},
        {"only zero pairs", units({0, 0}), ""},
        {"trailing zeros dropped", units({'R', 'o', 'o', 't', 0, 0}), "Root"},
        {"cut at first zero", units({'a', 0, 'b'}), "a"},
        {"pair decodes", units({'x', 0xD83D, 0xDE00}), "x\xF0\x9F\x98\x80"},
        {"lone high surrogate", units({'a', 0xD800, 'b'}),
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate", units({0xDC00, 'z'}), "\xEF\xBF\xBDz"},
        {"odd length", odd, "AB"},
        {"ASCII then two-byte", units({'a', 0xE9}), "a\xC3\xA9"},
        {"ASCII then three-byte", units({'R', 0x20AC, 0, 0}), "R\xE2\x82\xAC"},
        // Where plain ASCII ends: a unit is ASCII only when its high byte is
        // zero and its low byte below 0x80, and a zero low byte alone does
        // not end the text.
        {"last ASCII unit", units({0x7F, 'a'}),
         "\x7F"
         "a"},
        {"first unit past ASCII", units({'a', 0x80}), "a\xC2\x80"},
        {"zero low byte at an even unit", units({'a', 'b', 0x0100, 'c'}),
         "ab\xC4\x80"
         "c"},
        {"zero low byte at an odd unit", units({'a', 0x4E00}), "a\xE4\xB8\x80"},
        {"terminator in the ASCII run, non-ASCII after it", units({'a', 0, 0xE9}), "a"},
        {"lone surrogate right after the ASCII run", units({'a', 'b', 0xDC00}), "ab\xEF\xBF\xBD"},
        {"lone surrogate after the terminator", units({'a', 'b', 0, 0xD800}), "ab"},
        {"odd length with a terminator", Bytes{'a', 0, 0, 0, 'b'}, "a"},
        // Ill-formed anywhere (here after the terminator) sends the whole
        // buffer to the unit-by-unit decoding, which splits the pair too.
        {"ill-formed after terminator", units({'a', 0xD83D, 0xDE00, 0, 0xD800}), "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"well-formed after terminator", units({'a', 0xD83D, 0xDE00, 0, 'q'}), "a\xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeUTF16LE(c.bytes), c.expected) << c.label;
}
