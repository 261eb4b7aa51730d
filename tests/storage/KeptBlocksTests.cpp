// Memory that the object pool and the dictionary recycler keep for reuse
// must stay visible to the address sanitizer: a block given back is poisoned
// until it is handed out again, so a use after release is still caught.
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "Corvane/storage/properties/PropertyDictionary.h"

#include <gtest/gtest.h>

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define KEPT_BLOCKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPT_BLOCKS_CHECKED 1
#endif
#endif

using namespace corvane;

// The recycler's lists hold blocks of entries: a block of another element
// type given back through a rebound allocator goes to the heap, and is never
// handed out as a (larger) block of entries.
TEST(KeptBlocks, DictionaryBlocksOfOtherTypesAreNotKept) {
    property_blocks::Allocator<char> other;
    property_blocks::Allocator<PropertyEntry> entries;
    for (std::size_t n : {1, 8}) {
        char *small = other.allocate(n);
        // Kept as a number: the pointer itself may not be used once given back.
        const auto smallAddress = reinterpret_cast<std::uintptr_t>(small);
        other.deallocate(small, n);
        PropertyEntry *block = entries.allocate(n);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(block), smallAddress) << n;
        entries.deallocate(block, n);
    }
}

#ifdef KEPT_BLOCKS_CHECKED
namespace {
// Every byte of [p, p + size) is addressable, or every byte is poisoned.
bool addressable(const void *p, std::size_t size) {
    return __asan_region_is_poisoned(const_cast<void *>(p), size) == nullptr;
}
bool poisoned(const void *p, std::size_t size) {
    const auto *bytes = static_cast<const char *>(p);
    for (std::size_t i = 0; i < size; ++i)
        if (!__asan_address_is_poisoned(bytes + i))
            return false;
    return true;
}
} // namespace

TEST(KeptBlocks, PoolBlocksArePoisonedWhileFree) {
    std::unique_ptr<AAFObjectPool, AAFObjectPool::Release> pool(AAFObjectPool::create());
    for (std::size_t size : {16, 40, 200, 512}) {
        void *first = pool->allocate(size);
        void *second = pool->allocate(size);
        EXPECT_TRUE(addressable(first, size)) << size;
        EXPECT_TRUE(poisoned(static_cast<char *>(second) + size, 16)) << "not yet handed out: " << size;
        pool->deallocate(first, size);
        EXPECT_TRUE(poisoned(first, size)) << size;
        void *again = pool->allocate(size);
        EXPECT_TRUE(addressable(again, size)) << size;
        pool->deallocate(again, size);
        pool->deallocate(second, size);
    }
}

TEST(KeptBlocks, DictionaryBlocksArePoisonedWhileKept) {
    property_blocks::Allocator<PropertyEntry> allocator;
    for (std::size_t n : {1, 3, 8}) {
        PropertyEntry *block = allocator.allocate(n);
        EXPECT_TRUE(addressable(block, n * sizeof(PropertyEntry))) << n;
        allocator.deallocate(block, n);
        EXPECT_TRUE(poisoned(block, n * sizeof(PropertyEntry))) << n;
        PropertyEntry *again = allocator.allocate(n);
        EXPECT_EQ(again, block) << "the kept block is handed out again: " << n;
        EXPECT_TRUE(addressable(again, n * sizeof(PropertyEntry))) << n;
        allocator.deallocate(again, n);
    }
}
#endif
