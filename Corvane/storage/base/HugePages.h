#pragma once
// A hint for the few buffers of many megabytes that are written once from
// front to back (a long turnover's report text, its clip list): backed by
// 2 MiB pages they take a few page faults instead of thousands, and fewer
// TLB misses while they are read. Only whole 2 MiB pages inside the buffer
// are advised, so memory around it is left as it is; where the kernel has
// huge pages off, or for a buffer too small to hold one, nothing changes.
#include <cstddef>

namespace corvane {

void adviseHugePages(const void *data, std::size_t bytes) noexcept;

} // namespace corvane
