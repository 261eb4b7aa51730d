#pragma once
// What a program linked with the program allocator (ProgramAllocator.cpp)
// can learn of its heap region.
#include <cstdint>

namespace velloc::platform {

struct HeapRegionFigures {
    std::uintptr_t start = 0, end = 0; // the reserved region; both 0 without one
    std::uintptr_t next = 0;           // where the arena's next step will begin
    std::uintptr_t ready = 0;          // the pages below this were made ready
    bool readying = false;             // whether a thread makes pages ready
};

HeapRegionFigures heapRegionFigures() noexcept;

} // namespace velloc::platform
