#pragma once
// Well-formed UTF-8 as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF): the only text a JSON document can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

bool isValidUTF8(std::string_view bytes);

// The length of the well-formed sequence that starts at `i` (which must be
// inside `bytes`), or 0 when the bytes there do not form one.
std::size_t wellFormedSequenceLength(std::string_view bytes, std::size_t i);

// Where no well-formed sequence starts at `i` (inside `bytes`), how many
// bytes one replacement character stands for: the longest start of a
// well-formed sequence, or the byte alone (the Unicode standard's
// recommended practice).
std::size_t illFormedPartLength(std::string_view bytes, std::size_t i);

// True when the eight bytes of `word` are all ASCII.
inline bool allASCII(std::uint64_t word) {
    return (word & 0x8080808080808080ull) == 0;
}

// The bytes with every byte that does not begin a well-formed sequence
// replaced by U+FFFD: for text that must be shown but need not be UTF-8, such
// as a file's name on this system.
std::string validUTF8(std::string_view bytes);

} // namespace corvane
