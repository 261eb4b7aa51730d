#pragma once
// The length field and the keys of a KLV packet, as MXF stores them: a
// 16-byte key, a BER length and the value. Reads nothing beyond the buffer it
// is given and never throws, so the MXF reader and the media check's header
// read share it, each with its own answer to a damaged field.
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace corvane {

// How reading a BER length ended.
enum class BERStatus {
    ok,
    // No byte at the offset.
    missing,
    // The long form names more bytes than remain.
    cut,
    // 0x80: the indefinite form, which KLV has no use for.
    indefinite,
    // The long form names more than 8 bytes.
    overlong,
    // The value does not fit a signed 64-bit integer.
    tooLarge,
};

struct BERLength {
    BERStatus status = BERStatus::missing;
    std::int64_t value = 0;
    // Bytes taken by the length field itself; 1 for the indefinite form.
    int fieldSize = 0;

    bool ok() const { return status == BERStatus::ok; }
    bool operator==(const BERLength &) const = default;
};

// The BER length at `offset`: short form below 0x80, else 1 to 8 following
// big-endian bytes.
BERLength readBERLength(ByteView bytes, std::int64_t offset);

// A key to look for: 16 bytes, of which those marked in `any` (bit i for
// byte i) may hold any value.
struct KeyPattern {
    std::array<std::uint8_t, 16> bytes{};
    std::uint16_t any = 0;
};

// Whether the 16 bytes at `offset` match `pattern`; false when they do not
// fit the buffer.
bool matchesKey(ByteView bytes, std::int64_t offset, const KeyPattern &pattern);

// The keys the readers look for, written once. Byte 7 is the registry
// version: the media check's header read matches it as written, the MXF
// reader's essence walk takes any.
constexpr std::uint16_t anyOf(std::initializer_list<int> positions) {
    std::uint16_t mask = 0;
    for (int p : positions)
        mask = static_cast<std::uint16_t>(mask | 1u << p);
    return mask;
}
// A partition pack; byte 13 tells which (see isMXFPartitionKey).
inline constexpr KeyPattern partitionPackKey{
    {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0, 0, 0},
    anyOf({13, 14, 15})};
// An essence element of the generic container.
inline constexpr KeyPattern essenceElementKey{
    {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0, 0, 0, 0},
    anyOf({12, 13, 14, 15})};
inline constexpr KeyPattern essenceElementKeyAnyVersion{essenceElementKey.bytes, anyOf({7, 12, 13, 14, 15})};
// A local-set sound essence descriptor; byte 14 tells which (see
// isSoundDescriptorKey).
inline constexpr KeyPattern soundDescriptorKey{
    {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0, 0, 0x0d, 0x01, 0x01, 0, 0, 0, 0, 0},
    anyOf({6, 7, 11, 12, 13, 14, 15})};
// The operational pattern OP-Atom.
inline constexpr KeyPattern opAtomLabel{
    {0x06, 0x0e, 0x2b, 0x34, 0, 0, 0, 0, 0x0d, 0x01, 0x02, 0x01, 0x10, 0, 0, 0},
    anyOf({4, 5, 6, 7, 13, 14, 15})};

// A header (byte 13 = 2), body (3) or footer (4) partition pack, open or
// closed, complete or not.
bool isMXFPartitionKey(ByteView bytes, std::int64_t offset);
bool isEssenceElementKey(ByteView bytes, std::int64_t offset);
// A generic sound (byte 14 = 0x42) or wave audio (0x48) essence descriptor.
bool isSoundDescriptorKey(ByteView bytes, std::int64_t offset);
bool isOPAtomLabel(ByteView bytes, std::int64_t offset);

} // namespace corvane
