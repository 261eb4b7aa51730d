// The allocator settings of Velloc's programs, linked into each program (not
// into a library) together with jemalloc, which then serves the process's
// malloc and operator new.
//
// Why another allocator: a long turnover's parse makes millions of small
// blocks that live as long as a track is walked, between blocks that live as
// long as the document; the system allocator spends a fifth of the parse
// finding room among them, and faults every fresh 4 KiB page in on its own.
// The settings:
// - thp:always: the arenas' memory is advised for 2 MiB pages, so that a parse
//   faults its heap in a few dozen times instead of some ten thousand times
//   (the kernel still decides; with huge pages off nothing changes).
// - narenas:1: one arena for all threads. The parse runs on a thread of its
//   own and the report is made on another; sharing one arena lets the one use
//   what the other freed, which keeps the peak lower (0.92x the file's size
//   for the long turnover's parse, against 0.99x with an arena per CPU). The
//   programs have few threads that allocate, and each thread's cache spares
//   them the arena's lock on most calls.
// A MALLOC_CONF in the environment still adds to or overrides these.
//
// The heap region: the arena's memory comes from one reserved region that
// grows upward, and a thread of its own faults in the next stretch of it
// before the program gets there. Fresh memory costs the kernel a page fault
// and clearing the page, and on virtual machines the host's work on top; at a
// long turnover's parse that was a fifth of the time, all of it on the thread
// that needed the memory. The arena asks for memory in steps that grow slowly
// (2.5 MiB, 3 MiB, 3.5 MiB, ...), so the stretch made ready after a step is
// half as long as that step, up to 16 MiB: what is made ready and never used
// is at most that. (A whole step ahead was no faster at a long turnover's
// parse, and held 4 MiB more.) Blocks of 8 MiB and more come from an arena
// of jemalloc's own, as before, which hands them back to the system as soon
// as they are freed.
// The pages are faulted in without being written (MADV_POPULATE_WRITE), so a
// page the program reached first keeps what it wrote. Where the region cannot
// be reserved (a limit on address space, memory not overcommitted) or is used
// up, the arena takes memory from the system as it did before.
#include "platform/allocator/ProgramAllocator.h"

#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "thp:always,narenas:1";
}

namespace velloc::platform {
namespace {

// Address space only: nothing of it is memory until it is used.
constexpr std::uintptr_t regionBytes = std::uintptr_t{64} << 30;
constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
// However large a step, no more than this is made ready beyond it: in a
// program that runs for long the steps grow, and what is made ready but not
// yet used stays in memory.
constexpr std::uintptr_t mostAhead = std::uintptr_t{16} << 20;

struct HeapRegion {
    std::uintptr_t start = 0, end = 0;
    std::atomic<std::uintptr_t> next{0};   // where the next step is handed out
    std::atomic<std::uintptr_t> wanted{0}; // how far the pages should be ready
    std::atomic<std::uintptr_t> ready{0};  // how far they are
    std::atomic<bool> readying{false};
    // Counts the steps handed out; the thread that readies pages sleeps on it.
    // No lock: the arena calls in holding its own, and a process may fork at
    // any moment (a child has no such thread and faults its own pages).
    std::atomic<std::uint32_t> steps{0};
    extent_hooks_t *system = nullptr; // the arena's own hooks, for what lies outside

    bool holds(const void *address, std::size_t size) const {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        return start != 0 && at >= start && at <= end && size <= end - at;
    }
};

HeapRegion region;

void *allocate(extent_hooks_t *, void *at, std::size_t size, std::size_t alignment, bool *zero, bool *commit,
               unsigned arena) {
    // A step at a given place (an extent grown where it ends) is the system's to give.
    if (at) {
        if (region.holds(at, size))
            return nullptr; // no step inside the region is handed out twice
        return region.system->alloc(region.system, at, size, alignment, zero, commit, arena);
    }
    std::uintptr_t from = region.next.load(std::memory_order_relaxed), first = 0, last = 0;
    do {
        first = (from + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
        if (first < from || first > region.end || size > region.end - first)
            return region.system->alloc(region.system, at, size, alignment, zero, commit, arena);
        last = first + size;
    } while (!region.next.compare_exchange_weak(from, last, std::memory_order_relaxed));
    // Never handed out before, so untouched or purged back to zeros.
    *zero = true;
    *commit = true;
    if (region.readying.load(std::memory_order_relaxed)) {
        const std::uintptr_t want =
            std::min(region.end, last + std::min<std::uintptr_t>(size / 2, mostAhead));
        std::uintptr_t wanted = region.wanted.load(std::memory_order_relaxed);
        while (wanted < want &&
               !region.wanted.compare_exchange_weak(wanted, want, std::memory_order_relaxed)) {
        }
        region.steps.fetch_add(1, std::memory_order_release);
        ::syscall(SYS_futex, &region.steps, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    return reinterpret_cast<void *>(first);
}

bool deallocate(extent_hooks_t *, void *address, std::size_t size, bool committed, unsigned arena) {
    // Kept: the arena holds the step for its next use (true declines to unmap).
    if (region.holds(address, size))
        return true;
    return region.system->dalloc(region.system, address, size, committed, arena);
}

void destroy(extent_hooks_t *, void *address, std::size_t size, bool committed, unsigned arena) {
    if (!region.holds(address, size))
        region.system->destroy(region.system, address, size, committed, arena);
}

bool commit(extent_hooks_t *, void *address, std::size_t size, std::size_t offset, std::size_t length,
            unsigned arena) {
    if (region.holds(address, size))
        return false; // always committed
    return region.system->commit(region.system, address, size, offset, length, arena);
}

bool decommit(extent_hooks_t *, void *address, std::size_t size, std::size_t offset, std::size_t length,
              unsigned arena) {
    if (region.holds(address, size))
        return true; // declined: the pages are purged instead
    return !region.system->decommit ||
           region.system->decommit(region.system, address, size, offset, length, arena);
}

bool purgeLazily(extent_hooks_t *, void *address, std::size_t size, std::size_t offset, std::size_t length,
                 unsigned arena) {
    if (region.holds(address, size) || !region.system->purge_lazy)
        return true; // declined: purged at once instead
    return region.system->purge_lazy(region.system, address, size, offset, length, arena);
}

bool purge(extent_hooks_t *, void *address, std::size_t size, std::size_t offset, std::size_t length,
           unsigned arena) {
    if (region.holds(address, size))
        return ::madvise(static_cast<char *>(address) + offset, length, MADV_DONTNEED) != 0;
    return !region.system->purge_forced ||
           region.system->purge_forced(region.system, address, size, offset, length, arena);
}

bool split(extent_hooks_t *, void *address, std::size_t size, std::size_t first, std::size_t second,
           bool committed, unsigned arena) {
    if (region.holds(address, size))
        return false;
    return !region.system->split ||
           region.system->split(region.system, address, size, first, second, committed, arena);
}

bool merge(extent_hooks_t *, void *a, std::size_t aSize, void *b, std::size_t bSize, bool committed,
           unsigned arena) {
    const bool aHeld = region.holds(a, aSize), bHeld = region.holds(b, bSize);
    if (aHeld || bHeld)
        return aHeld != bHeld; // one step inside the region and one outside stay apart
    return !region.system->merge || region.system->merge(region.system, a, aSize, b, bSize, committed, arena);
}

extent_hooks_t regionHooks = {allocate,    deallocate, destroy, commit, decommit,
                              purgeLazily, purge,      split,   merge};

// Faults in the pages up to where they are wanted, a huge page at a time.
void readyPages() {
    for (;;) {
        const std::uint32_t seen = region.steps.load(std::memory_order_acquire);
        std::uintptr_t at = region.ready.load(std::memory_order_relaxed);
        while (at < region.wanted.load(std::memory_order_relaxed)) {
            if (::madvise(reinterpret_cast<void *>(at), hugePage, MADV_POPULATE_WRITE) != 0) {
                // A kernel without it, or no memory left to fault in: the program faults its own.
                region.readying.store(false, std::memory_order_relaxed);
                return;
            }
            at += hugePage;
            region.ready.store(at, std::memory_order_release);
        }
        // Sleeps unless a step was handed out since `seen` was read.
        ::syscall(SYS_futex, &region.steps, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
}

// Reserves the region and gives it to the one arena, before main runs.
struct Installed {
    Installed() {
        void *reserved = ::mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED)
            return;
        const auto base = reinterpret_cast<std::uintptr_t>(reserved);
        // Whole 2 MiB pages from the start, so that each step can be one.
        const std::uintptr_t start = (base + hugePage - 1) & ~(hugePage - 1);
        std::size_t size = sizeof(region.system);
        if (mallctl("arena.0.extent_hooks", &region.system, &size, nullptr, 0) != 0 || !region.system) {
            ::munmap(reserved, regionBytes);
            return;
        }
        (void)::madvise(reinterpret_cast<void *>(start), base + regionBytes - start, MADV_HUGEPAGE);
        region.start = start;
        region.end = base + regionBytes;
        region.next.store(start);
        region.wanted.store(start);
        region.ready.store(start);
        extent_hooks_t *hooks = &regionHooks;
        if (mallctl("arena.0.extent_hooks", nullptr, nullptr, &hooks, sizeof(hooks)) != 0) {
            region.start = region.end = 0;
            ::munmap(reserved, regionBytes);
            return;
        }
        try {
            std::thread(readyPages).detach();
            region.readying.store(true);
        } catch (const std::system_error &) {
            // Without the thread the region still serves; each page is faulted where used.
        }
    }
};

Installed installed;

} // namespace

HeapRegionFigures heapRegionFigures() noexcept {
    HeapRegionFigures figures;
    figures.start = region.start;
    figures.end = region.end;
    figures.next = region.next.load();
    figures.ready = region.ready.load();
    figures.readying = region.readying.load();
    return figures;
}

} // namespace velloc::platform
