#pragma once
// Sector chains through an allocation table (the FAT or the mini FAT), with
// the cycle check every chain walk carries.
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

namespace sector {
constexpr std::uint32_t maxRegular = 0xFFFFFFFAu;
constexpr std::uint32_t difat = 0xFFFFFFFCu;
constexpr std::uint32_t fat = 0xFFFFFFFDu;
constexpr std::uint32_t endOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t freeSect = 0xFFFFFFFFu;
} // namespace sector

// An allocation table read on demand: entry i is the sector after sector i.
class SectorTable {
  public:
    virtual ~SectorTable() = default;
    virtual std::uint64_t size() const = 0;
    // i must be below size().
    virtual std::uint32_t at(std::uint64_t i) const = 0;
};

// A table held in memory (tests and small tools).
class VectorSectorTable final : public SectorTable {
  public:
    explicit VectorSectorTable(std::span<const std::uint32_t> entries) : entries_(entries) {}
    std::uint64_t size() const override { return entries_.size(); }
    std::uint32_t at(std::uint64_t i) const override { return entries_[i]; }

  private:
    std::span<const std::uint32_t> entries_;
};

// How a chain walk ended.
struct SectorChainWalk {
    enum class End { complete, truncated, cycle };
    std::vector<std::uint32_t> chain; // empty on a cycle
    End end = End::complete;
    std::uint32_t badSector = 0; // the sector outside the table, for `truncated`
};

// Walks the chain from `start`. A start of 0xFFFFFFFC or more is an empty
// chain. A sector outside the table ends the chain and is kept as its last
// element; a cycle (found by a second cursor moving two entries per step)
// gives an empty chain. Never records anything.
SectorChainWalk walkSectorChain(const SectorTable &table, std::uint32_t start);

// The text of "container.chain_truncated" for a chain named `name`.
std::string chainTruncatedMessage(const std::string &name, std::uint32_t sector, std::uint64_t tableLength);

// Follows a chain while opening: a truncated chain records
// "container.chain_truncated" and a cyclic one "container.chain_cycle", both
// at the chain's name (only when a sink is given).
std::vector<std::uint32_t> followSectorChain(const SectorTable &table, std::uint32_t start,
                                             const std::string &name, DiagnosticsSink *sink);

// Where chains through one table end, remembered across walks. A chain's
// length and end are learnt by walking it; a walk that runs into sectors an
// earlier walk took (many streams sharing one long tail, or one stream opened
// again) remembers the rest of the length at every `checkpointSpacing`-th
// sector it walks, so a later walk runs at most that far into a tail already
// walked. A chain sharing nothing costs one bit per table entry.
class SectorChainEnds {
  public:
    struct Extent {
        std::uint64_t length = 0; // the chain's sectors, the kept bad sector included; 0 on a cycle
        SectorChainWalk::End end = SectorChainWalk::End::complete;
        std::uint32_t badSector = 0; // for `truncated`
    };

    explicit SectorChainEnds(const SectorTable &table) : table_(table) {}
    // What walkSectorChain(table, start) gives, without the chain itself.
    Extent extentFrom(std::uint32_t start);

  private:
    static constexpr std::uint64_t checkpointSpacing = 64;
    const SectorTable &table_;
    std::vector<std::uint64_t> walked_;
    std::unordered_map<std::uint32_t, Extent> known_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> checkpoints_; // (position in the walk, sector)
};

} // namespace corvane
