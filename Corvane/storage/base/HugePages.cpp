/*
 * Advises the kernel to back the whole 2 MiB pages inside a buffer with huge pages.
 */
#include "Corvane/storage/base/HugePages.h"

#include <cstdint>

#include <sys/mman.h>

namespace corvane {

void adviseHugePages(const void *data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The last test keeps start + bytes from wrapping around.
    if (!data || bytes < hugePage || start > UINTPTR_MAX - bytes)
        return;
    // The start is rounded up and the end down: 4 MiB starting at address 1 MiB gives the range
    // from 2 to 4 MiB, one page.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first)
        // A refusal (no huge pages in this kernel) leaves ordinary pages.
        (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace corvane
