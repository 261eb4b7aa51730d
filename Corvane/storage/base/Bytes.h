#pragma once
// Little-endian byte readers and the text helpers that every reader of stored
// structures shares.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The readers do not check bounds: every caller checks offset + width against
// the buffer's length first. Offsets count from the view's own first byte.
inline std::uint8_t u8(ByteView b, std::size_t off) {
    return b[off];
}
inline std::uint16_t u16le(ByteView b, std::size_t off) {
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
inline std::uint32_t u32le(ByteView b, std::size_t off) {
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
inline std::uint64_t u64le(ByteView b, std::size_t off) {
    return static_cast<std::uint64_t>(u32le(b, off)) | (static_cast<std::uint64_t>(u32le(b, off + 4)) << 32);
}

// True when [offset, offset + size) lies inside a buffer of `length` bytes,
// in a form that cannot overflow.
constexpr bool fits(std::uint64_t length, std::uint64_t offset, std::uint64_t size) {
    return size <= length && offset <= length - size;
}

// UTF-16LE to UTF-8: trailing zero pairs are dropped and the text ends at its
// first U+0000. Ill-formed input is decoded unit by unit, every surrogate
// becoming U+FFFD.
std::string decodeUTF16LE(ByteView bytes);

// Two lowercase hexadecimal digits per byte, no separators.
std::string hexLowercase(ByteView bytes);

// Appends the UTF-8 form of one code point.
void appendUTF8(std::string &out, char32_t cp);

} // namespace corvane
