#pragma once
// One stream of a compound file, read through its sector chain in the FAT or
// the mini FAT. Damage never fails a stream: a cut chain is read as far as it
// goes, sectors beyond the end of the file read as zeros, and the size is
// clamped to what the chain can hold.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/cfb/DirEntry.h"

#include <algorithm>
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
std::vector<std::uint32_t> buildStreamChain(const CompoundFile &compound, const DirEntry &entry,
                                            bool isMiniStream);

class CFBStream {
  public:
    // Accepts any entry (storages and the root included); never fails. The
    // container must outlive the stream.
    CFBStream(const CompoundFile &compound, DirEntry entry);
    // The bytes of a whole stream of the mini stream whose chain is intact:
    // it ends within 64 sectors and holds the stream's size. That is what a
    // CFBStream over the entry reads, without building the stream. They are
    // read in place when the file is held in memory and the stream's pieces
    // lie back to back inside it (the view lives as long as the container),
    // and copied into dst otherwise, when it holds the size. Absent for every
    // other stream, which is then read through a CFBStream (that also
    // reports the damage).
    static std::optional<ByteView> readIntactMiniStream(const CompoundFile &compound, const DirEntry &entry,
                                                        std::span<std::uint8_t> dst);

    // Up to `count` bytes from the position, zeros beyond the end of the file
    // included. Absent: to the end, as readAll.
    Bytes read(std::optional<std::uint64_t> count = std::nullopt);
    // Reads up to dst.size() bytes into dst; returns how many were read.
    std::uint64_t readInto(std::span<std::uint8_t> dst);
    // Sets the position, at most to the size.
    void seek(std::uint64_t offset);
    // Reads everything from position 0, up to the stream's last byte that
    // the file holds: the rest, up to where reading ends, is zeros (the chain
    // runs past the end of the file) and is not materialised. The position
    // moves to where reading ends all the same.
    Bytes readAll();
    // Reads from position 0 only as far as a reader of the stream's bytes
    // uses them: `wanted` is given the bytes read so far and answers how many
    // the reader uses in all, and is asked again as they arrive; reading
    // stops when the answer is met or the stream ends.
    template <typename Wanted> Bytes readWanted(Wanted &&wanted) {
        position_ = 0;
        Bytes out;
        const std::uint64_t limit = wantedReadLimit();
        for (std::uint64_t want = wanted(ByteView(out)); want > out.size() && position_ < limit;) {
            const std::size_t had = out.size();
            out.resize(had + std::min(want - had, limit - position_));
            out.resize(had + readInto(std::span<std::uint8_t>(out).subspan(had)));
            if (out.size() == had)
                break;
            want = wanted(ByteView(out));
        }
        return out;
    }

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    const DirEntry &entry() const { return entry_; }
    // The whole chain (a stream reads only as much of it as its reads need).
    const std::vector<std::uint32_t> &chain() const;
    bool isMiniStream() const { return isMiniStream_; }

  private:
    // How far readWanted reads: the size, but never more than the whole
    // file holds. A size that runs past the end of the file reads zeros
    // there, and a reader asking for millions of them (a count in a
    // damaged header) must not turn a small file into a huge read.
    std::uint64_t wantedReadLimit() const;
    void copyFromFile(std::uint64_t filePos, std::uint64_t length, std::uint8_t *dst) const;
    // A read that needs bytes past the end of the file: the copy was cut
    // short. Recorded once per stream.
    void noteReadPastEnd(std::uint64_t filePos) const;
    // Walks the chain until it holds `count` sectors, or all of them.
    void extendChain(std::uint64_t count) const;
    // Where a read to the end stops (below the size when a mini stream's
    // piece lies beyond the mini stream's own chain), and the end of the last
    // byte before it that the file holds.
    struct Ends {
        std::uint64_t stored = 0;
        std::uint64_t readable = 0;
    };
    Ends ends() const;

    const CompoundFile *compound_;
    DirEntry entry_;
    mutable std::vector<std::uint32_t> chain_; // the first sectors of the chain, walked as reads need them
    std::uint64_t chainLength_ = 0;
    bool isMiniStream_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    mutable bool notedPastEnd_ = false;
};

} // namespace corvane
