#pragma once
// The length field and the keys of a KLV packet, as MXF stores them: a
// 16-byte key, a BER length and the value. Reads nothing beyond the buffer it
// is given and never throws, so the MXF reader and the media check's header
// read share it, each with its own answer to a damaged field.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>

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

// The keys below compare the 16 bytes at `offset` (false when they do not
// fit) with a SMPTE universal label, all but byte 7, the registry version,
// which a reader does not match on.

// A header, body or footer partition pack, open or closed, complete or not.
bool isPartitionPackKey(ByteView bytes, std::int64_t offset);
// An essence element of the generic container.
bool isEssenceElementKey(ByteView bytes, std::int64_t offset);

} // namespace corvane
