#pragma once
// One stream of a compound file, read through its sector chain in the FAT or
// the mini FAT. Damage never fails a stream: a cut chain is read as far as it
// goes, sectors beyond the end of the file read as zeros, and the size is
// clamped to what the chain can hold.
#include "Corvane/storage/Bytes.h"
#include "Corvane/storage/DirEntry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

class CompoundFile;

// The chain of one stream entry: the mini FAT's for a mini stream, the
// FAT's otherwise. A chain that leaves its table keeps the offending sector
// as its last element and records "container.chain_truncated" at the
// entry's name; a cyclic chain throws CFBError::cyclicChain.
std::vector<std::uint32_t> buildStreamChain(const CompoundFile &compound, const DirEntry &entry, bool isMiniStream);

class CFBStream {
public:
    // Accepts any entry (storages and the root included); never fails. The
    // container must outlive the stream.
    CFBStream(const CompoundFile &compound, DirEntry entry);
    // Reads a whole stream of the mini stream into dst, which must hold its
    // size, when its chain is intact and ends within the sectors that size
    // needs: what a CFBStream over the entry reads, without building the
    // stream. Absent for every other stream, which is then read through a
    // CFBStream (that also reports the damage).
    static std::optional<std::uint64_t> readIntactMiniStream(const CompoundFile &compound, const DirEntry &entry,
                                                             std::span<std::uint8_t> dst);

    // Up to `count` bytes from the position (absent: to the end).
    Bytes read(std::optional<std::uint64_t> count = std::nullopt);
    // Reads up to dst.size() bytes into dst; returns how many were read.
    std::uint64_t readInto(std::span<std::uint8_t> dst);
    // Sets the position, at most to the size.
    void seek(std::uint64_t offset);
    // Reads everything from position 0.
    Bytes readAll();

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    const DirEntry &entry() const { return entry_; }
    const std::vector<std::uint32_t> &chain() const { return chain_; }
    bool isMiniStream() const { return isMiniStream_; }

private:
    void copyFromFile(std::uint64_t filePos, std::uint64_t length, std::uint8_t *dst) const;

    const CompoundFile *compound_;
    DirEntry entry_;
    std::vector<std::uint32_t> chain_;
    bool isMiniStream_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace corvane
