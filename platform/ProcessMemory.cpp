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

} // namespace

void releaseFreedMemory() noexcept {
    if (jemallocServes()) {
        // Blocks this thread freed last sit in its cache, each holding its
        // slab in use: purged around, the 2 MiB pages that hold those slabs
        // are split, and the next read faults them back 4 KiB at a time.
        // (Other threads' caches are theirs to flush; a parse thread's goes
        // when it ends.)
        (void)mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        // Every arena's dirty and muzzy pages, at once ("4096" is all arenas).
        (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
        return;
    }
    ::malloc_trim(0);
}

std::optional<std::size_t> heapBytesInUse() noexcept {
    if (jemallocServes()) {
        // The statistics are a snapshot taken when the epoch advances.
        std::uint64_t epoch = 1;
        std::size_t epochSize = sizeof epoch;
        if (mallctl("epoch", &epoch, &epochSize, &epoch, epochSize) != 0)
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
