#pragma once
// Handing the memory that a finished piece of work freed back to the system,
// whichever allocator serves the process (the programs link jemalloc; tests
// and sanitizer builds run on the C library's).
#include <cstddef>
#include <optional>

namespace velloc::platform {

// Returns freed memory that the allocator keeps cached to the system now,
// instead of on its own schedule (or never, for a thread's glibc arena top),
// where it is enough to matter: jemalloc keeps a few MiB of freed pages for
// the next piece of work, as handing them back costs more than it saves.
void releaseFreedMemory() noexcept;
// The same whatever the amount, for measurements that start from an
// allocator holding nothing freed.
void releaseAllFreedMemory() noexcept;

// Bytes the program holds in allocated blocks, as the serving allocator
// counts them; absent where it cannot say.
std::optional<std::size_t> heapBytesInUse() noexcept;

} // namespace velloc::platform
