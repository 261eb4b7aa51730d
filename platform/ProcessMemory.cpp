#include "platform/ProcessMemory.h"

#include <cstdint>

#include <malloc.h>

// jemalloc's control interface, present only when the program links it: a
// weak reference stays null otherwise, and the C library's calls serve.
extern "C" int mallctl(const char *name, void *oldp, std::size_t *oldlenp, void *newp, std::size_t newlen)
    __attribute__((weak));

namespace velloc::platform {

namespace {

bool jemallocServes() noexcept {
    return mallctl != nullptr;
}

// The statistics are a snapshot taken when the epoch advances.
bool refreshStatistics() noexcept {
    std::uint64_t epoch = 1;
    std::size_t epochSize = sizeof epoch;
    return mallctl("epoch", &epoch, &epochSize, &epoch, epochSize) == 0;
}

// The bytes of freed pages that the arenas keep (dirty and muzzy); absent
// where jemalloc cannot say.
std::optional<std::size_t> cachedFreedBytes() noexcept {
    if (!refreshStatistics())
        return std::nullopt;
    std::size_t dirty = 0, muzzy = 0, page = 0;
    std::size_t size = sizeof dirty;
    if (mallctl("stats.arenas.4096.pdirty", &dirty, &size, nullptr, 0) != 0 ||
        mallctl("stats.arenas.4096.pmuzzy", &muzzy, &size, nullptr, 0) != 0 ||
        mallctl("arenas.page", &page, &size, nullptr, 0) != 0)
        return std::nullopt;
    return (dirty + muzzy) * page;
}

void purgeEverything() noexcept {
    // Blocks this thread freed last sit in its cache, each holding its
    // slab in use: purged around, the 2 MiB pages that hold those slabs
    // are split, and the next read faults them back 4 KiB at a time.
    // (Other threads' caches are theirs to flush; a parse thread's goes
    // when it ends.)
    (void)mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    // Every arena's dirty and muzzy pages, at once ("4096" is all arenas).
    (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

// Below this much, freed pages stay cached for the next piece of work.
// Each purge costs the process a system call per freed run of pages, and
// every one of them interrupts each processor the program's threads ran on
// to drop its stale address translations; after a small file that cost is
// most of the file's report, and it gives back next to nothing.
constexpr std::size_t worthReleasing = std::size_t{16} << 20;

} // namespace

void releaseFreedMemory() noexcept {
    if (jemallocServes()) {
        if (const std::optional<std::size_t> cached = cachedFreedBytes(); cached && *cached < worthReleasing)
            return;
        purgeEverything();
        return;
    }
    ::malloc_trim(0);
}

void releaseAllFreedMemory() noexcept {
    if (jemallocServes()) {
        purgeEverything();
        return;
    }
    ::malloc_trim(0);
}

std::optional<std::size_t> heapBytesInUse() noexcept {
    if (jemallocServes()) {
        if (!refreshStatistics())
            return std::nullopt;
        std::size_t allocated = 0;
        std::size_t size = sizeof allocated;
        if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0)
            return std::nullopt;
        return allocated;
    }
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace velloc::platform
