#pragma once
// Big-endian byte readers, as MXF, IFF (AIFF, AIFC) and the 80-bit extended
// number store their fields. Like the little-endian ones beside them, they do
// not check bounds: the caller checks offset + width first.
#include "Corvane/storage/base/Bytes.h"

namespace corvane {

inline std::uint16_t u16be(ByteView b, std::size_t off) {
    return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}
inline std::uint32_t u32be(ByteView b, std::size_t off) {
    return (static_cast<std::uint32_t>(b[off]) << 24) | (static_cast<std::uint32_t>(b[off + 1]) << 16) |
           (static_cast<std::uint32_t>(b[off + 2]) << 8) | static_cast<std::uint32_t>(b[off + 3]);
}
inline std::uint64_t u64be(ByteView b, std::size_t off) {
    return (static_cast<std::uint64_t>(u32be(b, off)) << 32) | u32be(b, off + 4);
}

} // namespace corvane
