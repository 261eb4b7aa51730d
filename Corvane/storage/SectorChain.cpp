/*
 * Follows a chain of sector numbers through an allocation table, where each entry gives the next
 * sector. walkSectorChain only classifies how the chain ended; followSectorChain adds the
 * diagnostics and returns the sectors. A truncated chain keeps what was read, while a cyclic one
 * comes back empty.
 */
#include "Corvane/storage/SectorChain.h"

namespace corvane {

SectorChainWalk walkSectorChain(const SectorTable &table, std::uint32_t start) {
    SectorChainWalk walk;
    // Start values from sector::difat up are not followed as sector numbers and give an empty
    // chain.
    if (start >= sector::difat)
        return walk;
    const std::uint64_t length = table.size();
    std::uint32_t current = start;
    std::uint32_t fast = start;
    // Every sector in a chain without a cycle is a distinct table index, so
    // the chain is at most one longer than the table; the two-speed cursor
    // finds a cycle within that many steps.
    while (current != sector::endOfChain) {
        // Stored before the range check, so the bad sector stays as the last element: with 4
        // entries, 0 to 2 and 2 to 9 gives 0, 2, 9.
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
        // Both steps must have succeeded: a fast cursor stopped at the end or outside the table is
        // later met by the slow one, which is no cycle. With entries 1, 2, 1 from sector 0, both
        // stand on 2 after the second round.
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

std::vector<std::uint32_t> followSectorChain(const SectorTable &table, std::uint32_t start, const std::string &name,
                                             DiagnosticsSink *sink) {
    SectorChainWalk walk = walkSectorChain(table, start);
    // The sink affects reporting only; without one the same chain is returned.
    if (sink && walk.end == SectorChainWalk::End::truncated)
        sink->record("container.chain_truncated", name, chainTruncatedMessage(name, walk.badSector, table.size()),
                     {{"chain", name}, {"sector", std::to_string(walk.badSector)}});
    if (sink && walk.end == SectorChainWalk::End::cycle)
        sink->record("container.chain_cycle", name,
                     "cyclic " + name + " chain starting at sector " + std::to_string(start),
                     {{"chain", name}, {"start_sid", std::to_string(start)}});
    return std::move(walk.chain);
}

} // namespace corvane
