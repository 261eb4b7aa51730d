/*
 * Decodes BER length fields and compares 16-byte keys with masked patterns at an offset in a
 * buffer. Bounds are checked before bytes are read and failure is told in the return value, so a
 * negative or too large offset is a valid argument. The tests that look at a kind byte match the
 * pattern first, which also proves that byte to be inside the buffer.
 */
#include "Corvane/mxf/KLVReader.h"

#include <limits>

namespace corvane {

BERLength readBERLength(ByteView bytes, std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size())
        return {};
    const auto o = static_cast<std::size_t>(offset);
    const std::uint8_t first = bytes[o];
    if (first < 0x80)
        return {BERStatus::ok, first, 1};
    const int count = first & 0x7F;
    if (count == 0)
        return {BERStatus::indefinite, 0, 1};
    if (count > 8)
        return {BERStatus::overlong, 0, 0};
    if (!fits(bytes.size(), o + 1, static_cast<std::uint64_t>(count)))
        return {BERStatus::cut, 0, 0};
    std::uint64_t value = 0;
    // The bytes 83 00 01 00 give count 3, value 256 and a field size of 4.
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[o + 1 + static_cast<std::size_t>(k)];
    // Eight bytes with the top bit set would turn negative in the cast below.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return {BERStatus::tooLarge, 0, 0};
    return {BERStatus::ok, static_cast<std::int64_t>(value), count + 1};
}

bool matchesKey(ByteView bytes, std::int64_t offset, const KeyPattern &pattern) {
    if (offset < 0 || !fits(bytes.size(), static_cast<std::uint64_t>(offset), 16))
        return false;
    const auto o = static_cast<std::size_t>(offset);
    // A set bit i in the mask skips byte i.
    for (std::size_t i = 0; i < 16; ++i)
        if ((pattern.any >> i & 1u) == 0 && bytes[o + i] != pattern.bytes[i])
            return false;
    return true;
}

bool isMXFPartitionKey(ByteView bytes, std::int64_t offset) {
    if (!matchesKey(bytes, offset, partitionPackKey))
        return false;
    const std::uint8_t kind = bytes[static_cast<std::size_t>(offset) + 13];
    return kind >= 0x02 && kind <= 0x04;
}

bool isEssenceElementKey(ByteView bytes, std::int64_t offset) {
    return matchesKey(bytes, offset, essenceElementKey);
}

bool isSoundDescriptorKey(ByteView bytes, std::int64_t offset) {
    if (!matchesKey(bytes, offset, soundDescriptorKey))
        return false;
    const std::uint8_t kind = bytes[static_cast<std::size_t>(offset) + 14];
    return kind == 0x42 || kind == 0x48;
}

bool isOPAtomLabel(ByteView bytes, std::int64_t offset) {
    return matchesKey(bytes, offset, opAtomLabel);
}

} // namespace corvane
