#pragma once
// Test-only writer of compound files (MS-CFB), byte by byte from the format's
// own layout, independent of the library's reader. Builds versions 3 and 4,
// regular and mini streams, nested storages and a DIFAT beyond the header,
// and can damage the result on purpose.
#include "Corvane/storage/base/Bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velloc::test {

namespace cfb {
constexpr std::uint32_t difatSect = 0xFFFFFFFCu;
constexpr std::uint32_t fatSect = 0xFFFFFFFDu;
constexpr std::uint32_t endOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t freeSect = 0xFFFFFFFFu;
constexpr std::uint32_t noStream = 0xFFFFFFFFu;
} // namespace cfb

// A built file and where its parts went, with switches that damage it.
struct CfbImage {
    corvane::Bytes bytes;
    std::uint32_t sectorSize = 512;
    std::uint32_t fatLength = 0; // entries in the FAT as written
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> difatSectors;
    std::vector<std::uint32_t> dirSectors;
    std::vector<std::uint32_t> miniFatSectors;
    std::vector<std::uint32_t> miniStreamSectors;
    std::map<int, std::uint32_t> dirIDOfNode;              // writer node -> directory id
    std::map<int, std::vector<std::uint32_t>> chainOfNode; // stream node -> its sectors or mini sectors
    std::map<int, bool> isMiniOfNode;

    std::uint64_t sectorOffset(std::uint32_t sector) const {
        return (std::uint64_t{sector} + 1) * sectorSize;
    }
    std::uint64_t entryOffset(std::uint32_t dirID) const;
    std::uint64_t entryOffsetOfNode(int node) const { return entryOffset(dirIDOfNode.at(node)); }

    void putU8(std::uint64_t offset, std::uint8_t value);
    void putU16(std::uint64_t offset, std::uint16_t value);
    void putU32(std::uint64_t offset, std::uint32_t value);
    void putU64(std::uint64_t offset, std::uint64_t value);
    void putBytes(std::uint64_t offset, corvane::ByteView value);
    std::uint32_t getU32(std::uint64_t offset) const;

    // Allocation tables, through the sectors that hold them.
    void setFat(std::uint32_t index, std::uint32_t value);
    std::uint32_t fat(std::uint32_t index) const;
    void setMiniFat(std::uint32_t index, std::uint32_t value);

    // Directory entry fields (offsets of MS-CFB 2.6.1).
    void setLeft(int node, std::uint32_t id) { putU32(entryOffsetOfNode(node) + 68, id); }
    void setRight(int node, std::uint32_t id) { putU32(entryOffsetOfNode(node) + 72, id); }
    void setChild(int node, std::uint32_t id) { putU32(entryOffsetOfNode(node) + 76, id); }
    void setStartSector(int node, std::uint32_t sector) { putU32(entryOffsetOfNode(node) + 116, sector); }
    void setObjectType(int node, std::uint8_t type) { putU8(entryOffsetOfNode(node) + 66, type); }
    // Damage: a stream entry declaring more bytes than its chain holds.
    void declareSize(int node, std::uint64_t size) { putU64(entryOffsetOfNode(node) + 120, size); }
    // Raw name bytes and stored name length (bytes, terminator included).
    void setRawName(int node, corvane::ByteView utf16, std::uint16_t storedLength);

    // Damage: the stream's chain, after `keep` sectors, references a sector
    // beyond its table (the FAT, or the mini FAT for a mini stream).
    void cutChain(int node, std::size_t keep, std::uint32_t beyond = 0);
    // Damage: the stream's last sector links back to its first.
    void makeCycle(int node);
    // Damage: sector number k (0-based) of a regular stream is replaced by a
    // sector beyond the end of the file that the FAT still covers. Returns it.
    std::uint32_t movePastEnd(int node, std::size_t k);
    // Damage: the directory's sector k is replaced by one beyond the end of
    // the file; its entries must be synthesised. Returns that sector.
    std::uint32_t moveDirectorySectorPastEnd(std::size_t k);
    // Damage: the directory chain references a sector beyond the FAT after
    // `keep` sectors.
    void cutDirectoryChain(std::size_t keep);
    // Damage to the header.
    void breakSignature() { bytes[0] ^= 0xFF; }
    void setByteOrder(std::uint16_t value) { putU16(28, value); }
    void setSectorShift(std::uint16_t value) { putU16(30, value); }
    void setMiniSectorShift(std::uint16_t value) { putU16(32, value); }
    // Damage: the file ends after `size` bytes (the FAT sectors come last).
    void truncate(std::uint64_t size) { bytes.resize(size); }

  private:
    std::uint32_t freeSectorBeyondEnd() const;
};

class CfbWriter {
  public:
    struct Options {
        int version = 3; // 3: 512-byte sectors; 4: 4096-byte sectors
        std::uint32_t miniStreamCutoff = 4096;
        // Pads the FAT with free sectors: above 109 the DIFAT needs sectors of its own.
        std::uint32_t minFatSectors = 0;
        // Allocates the sectors of regular streams round robin, so chains are not contiguous.
        bool fragmentStreams = false;
    };

    static constexpr int root = 0;

    CfbWriter();
    explicit CfbWriter(Options options);

    // Names are UTF-8, written as UTF-16LE; returns the new node.
    int addStorage(int parent, const std::string &name, std::array<std::uint8_t, 16> classID = {});
    int addStream(int parent, const std::string &name, corvane::Bytes data);
    void setClassID(int node, std::array<std::uint8_t, 16> classID);

    CfbImage build() const;

    // Files too short to hold a header.
    static corvane::Bytes zeroByteFile() { return {}; }
    static corvane::Bytes hundredByteFile();

  private:
    struct Node {
        int parent = -1;
        std::string name;
        bool isStorage = true;
        corvane::Bytes data;
        std::array<std::uint8_t, 16> classID{};
        std::vector<int> children;
    };

    Options options_;
    std::vector<Node> nodes_;
};

// Bytes 0, 1, 2, ... (mod 251) of the given length: easy to check at any offset.
corvane::Bytes patternBytes(std::size_t length, std::uint8_t seed = 0);

} // namespace velloc::test
