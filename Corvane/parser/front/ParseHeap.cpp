#include "Corvane/parser/front/ParseHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_PARSE_HEAP_RESERVES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_PARSE_HEAP_RESERVES 0
#endif
#endif
#ifndef CORVANE_PARSE_HEAP_RESERVES
#define CORVANE_PARSE_HEAP_RESERVES 1
#endif

namespace corvane {

namespace {

// Below glibc's smallest threshold for serving a request with its own
// mapping (128 KiB), so that every block comes from the arena's heap and
// growing for it grows the heap.
constexpr std::size_t kBlockBytes = std::size_t(120) << 10;
// What a parse's heap needs, against the file's size: 1.5 to 1.6 on
// generated turnovers of 8,000 to 64,000 clips. Not more: freeing a block
// writes to its first page, so every block the parse never reaches leaves a
// page resident for nothing.
constexpr std::uint64_t kReserveNumerator = 3;
constexpr std::uint64_t kReserveDenominator = 2;
// Files this small parse in a heap that grows a few times only.
constexpr std::uint64_t kSmallestFile = std::uint64_t(1) << 20;
constexpr std::uint64_t kLargestReserve = std::uint64_t(1) << 30;

} // namespace

ParseHeap::ParseHeap(const std::string &path) noexcept {
    if (!CORVANE_PARSE_HEAP_RESERVES)
        return; // a sanitizer's allocator has no heap to grow, and would quarantine the blocks
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) < kSmallestFile)
        return;
    const std::uint64_t reserve = std::min(
        static_cast<std::uint64_t>(info.st_size) / kReserveDenominator * kReserveNumerator, kLargestReserve);
    const auto count = static_cast<std::size_t>(reserve / kBlockBytes);
    std::vector<void *> blocks;
    try {
        blocks.reserve(count);
    } catch (...) {
        return;
    }
    while (blocks.size() < count) {
        void *block = std::malloc(kBlockBytes);
        if (!block)
            break;
        blocks.push_back(block);
    }
    if (blocks.empty())
        return;
    // The last block is kept until the parse ends: freed with the others, it
    // would leave a heap of nothing but free space, which glibc unmaps at once.
    held_ = blocks.back();
    blocks.pop_back();
    for (void *block : blocks)
        std::free(block);
}

ParseHeap::~ParseHeap() {
    std::free(held_);
}

} // namespace corvane
