#pragma once
// One 128-byte directory entry of a compound file (MS-CFB 2.6). The entry
// points at the file's bytes and keeps its offset in them; the name and class
// id are decoded when asked for. Entries are small plain values, copied
// freely; the container they came from must outlive them.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

class FileBytes;

enum class CFBObjectType : std::uint8_t {
    empty = 0,
    storage = 1,
    stream = 2,
    lockBytes = 3,
    property = 4,
    rootStorage = 5,
    unknown = 255,
};

// A stored type byte outside 0 to 5 is `unknown`.
constexpr CFBObjectType cfbObjectTypeFromRaw(std::uint8_t raw) {
    return raw <= 5 ? static_cast<CFBObjectType>(raw) : CFBObjectType::unknown;
}
constexpr std::uint8_t rawValue(CFBObjectType type) {
    return static_cast<std::uint8_t>(type);
}

struct DirEntry {
    static constexpr std::uint64_t entrySize = 128;

    std::uint32_t dirID = 0;
    CFBObjectType objectType = CFBObjectType::empty;
    std::optional<std::uint32_t> leftID;
    std::optional<std::uint32_t> rightID;
    std::optional<std::uint32_t> childID;
    std::optional<std::uint32_t> sectorID;
    std::uint64_t byteSize = 0;
    // The whole file's bytes, owned by the container; null for a synthesised entry.
    const FileBytes *data = nullptr;
    // Offset of the entry's 128 bytes in `data`; -1 for an entry synthesised
    // because its sector lies beyond the end of the file.
    std::int64_t byteOffset = -1;

    // Reads the entry at `offset`, which must leave 128 bytes inside `data`.
    static DirEntry read(std::uint32_t dirID, const FileBytes &data, std::uint64_t offset);
    // The empty entry standing in for one whose bytes are missing.
    static DirEntry synthesised(std::uint32_t dirID);

    // Empty for a synthesised entry and for a stored name length outside 1 to 64.
    std::string name() const;
    // The 16 stored CLSID bytes; zeros for a synthesised entry.
    std::array<std::uint8_t, 16> classIDBytes() const;
    AUID classID() const;
    bool isDir() const {
        return objectType == CFBObjectType::storage || objectType == CFBObjectType::rootStorage;
    }

    // Equality compares the id, type, links, size, name and class id, not
    // where the bytes live.
    friend bool operator==(const DirEntry &a, const DirEntry &b);
};

} // namespace corvane
