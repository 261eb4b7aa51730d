#include "Corvane/storage/cfb/SectorChain.h"

#include "Corvane/storage/base/DiagnosticCodes.h"

namespace corvane {

SectorChainWalk walkSectorChain(const SectorTable &table, std::uint32_t start) {
    SectorChainWalk walk;
    if (start >= sector::difat)
        return walk;
    const std::uint64_t length = table.size();
    std::uint32_t current = start;
    std::uint32_t fast = start;
    // Every sector in a chain without a cycle is a distinct table index, so
    // the chain is at most one longer than the table; the two-speed cursor
    // finds a cycle within that many steps.
    while (current != sector::endOfChain) {
        // The cursors assume the table does not change; a file cut while it
        // is read changes it (its bytes read as zeros from then on), and a
        // chain longer than the table can hold is then a cycle all the same.
        if (walk.chain.size() > length) {
            walk.chain.clear();
            walk.chain.shrink_to_fit();
            walk.end = SectorChainWalk::End::cycle;
            return walk;
        }
        walk.chain.push_back(current);
        if (current >= length) {
            walk.end = SectorChainWalk::End::truncated;
            walk.badSector = current;
            return walk;
        }
        current = table.at(current);
        int advanced = 0;
        for (; advanced < 2; ++advanced) {
            if (fast == sector::endOfChain || fast >= length)
                break;
            fast = table.at(fast);
        }
        if (advanced == 2 && fast == current) {
            walk.chain.clear();
            walk.chain.shrink_to_fit();
            walk.end = SectorChainWalk::End::cycle;
            return walk;
        }
    }
    return walk;
}

std::string chainTruncatedMessage(const std::string &name, std::uint32_t sector, std::uint64_t tableLength) {
    return name + " chain references sector " + std::to_string(sector) + " beyond the FAT (" +
           std::to_string(tableLength) + " entries)";
}

std::vector<std::uint32_t> followSectorChain(const SectorTable &table, std::uint32_t start,
                                             const std::string &name, DiagnosticsSink *sink) {
    SectorChainWalk walk = walkSectorChain(table, start);
    if (sink && walk.end == SectorChainWalk::End::truncated)
        sink->record(diagnostic_codes::containerChainTruncated, name,
                     chainTruncatedMessage(name, walk.badSector, table.size()),
                     {{"chain", name}, {"sector", std::to_string(walk.badSector)}});
    if (sink && walk.end == SectorChainWalk::End::cycle)
        sink->record(diagnostic_codes::containerChainCycle, name,
                     "cyclic " + name + " chain starting at sector " + std::to_string(start),
                     {{"chain", name}, {"start_sid", std::to_string(start)}});
    return std::move(walk.chain);
}

} // namespace corvane

namespace corvane {

SectorChainEnds::Extent SectorChainEnds::extentFrom(std::uint32_t start) {
    if (start >= sector::difat)
        return {};
    const std::uint64_t length = table_.size();
    if (walked_.empty())
        walked_.assign((length + 63) / 64, 0);
    checkpoints_.clear();
    bool joined = false;
    std::uint64_t walkedCount = 0;
    Extent tail;
    std::uint32_t current = start;
    std::uint32_t fast = start;
    // The same steps as walkSectorChain, the second cursor included, ending
    // early at a sector whose extent is known.
    while (true) {
        if (current == sector::endOfChain)
            break;                  // tail: empty, complete
        if (walkedCount > length) { // the table changed under the walk (see walkSectorChain)
            tail = {0, SectorChainWalk::End::cycle, 0};
            break;
        }
        if (current >= length) {
            tail = {1, SectorChainWalk::End::truncated, current};
            break;
        }
        if (!known_.empty()) {
            if (auto it = known_.find(current); it != known_.end()) {
                tail = it->second;
                joined = true;
                break;
            }
        }
        std::uint64_t &word = walked_[current / 64];
        const std::uint64_t bit = std::uint64_t{1} << (current % 64);
        joined = joined || (word & bit) != 0;
        word |= bit;
        if (walkedCount % checkpointSpacing == 0)
            checkpoints_.emplace_back(walkedCount, current);
        ++walkedCount;
        current = table_.at(current);
        int advanced = 0;
        for (; advanced < 2; ++advanced) {
            if (fast == sector::endOfChain || fast >= length)
                break;
            fast = table_.at(fast);
        }
        if (advanced == 2 && fast == current) {
            tail = {0, SectorChainWalk::End::cycle, 0};
            break;
        }
    }
    if (tail.end == SectorChainWalk::End::cycle) {
        // Every sector walked leads into the cycle.
        for (const auto &[at, sectorID] : checkpoints_)
            known_[sectorID] = tail;
        return tail;
    }
    const Extent whole{walkedCount + tail.length, tail.end, tail.badSector};
    if (joined)
        for (const auto &[at, sectorID] : checkpoints_)
            known_[sectorID] = Extent{whole.length - at, whole.end, whole.badSector};
    return whole;
}

} // namespace corvane
