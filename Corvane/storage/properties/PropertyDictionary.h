#pragma once
// The decoded property stream of one object, pid to value: one flat array
// sorted by pid. An object holds a handful of properties, so a single block
// searched in place costs far less than a tree node per property.
#include "Corvane/storage/types/AAFValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <sanitizer/asan_interface.h>
#include <utility>
#include <vector>

namespace corvane {

// `first` and `second` as in the pair of an ordered map, so that lookups,
// `it->second` and structured bindings read the same.
struct PropertyEntry {
    PropertyEntry() = default;
    // Lets a vector build an entry in place with every compiler, also those
    // without parenthesised aggregate initialisation.
    PropertyEntry(std::uint16_t pid, AAFValue value) : first(pid), second(std::move(value)) {}
    // The value made by `make()` right in the entry, without a move: what
    // a decoder returns is built where the dictionary keeps it.
    template <typename Make>
    PropertyEntry(std::uint16_t pid, std::in_place_t, Make &&make) : first(pid), second(make()) {}

    std::uint16_t first = 0;
    AAFValue second;
    friend bool operator==(const PropertyEntry &, const PropertyEntry &) = default;
};

namespace property_blocks {
// Every object of a document holds one small dictionary, and a walk drops
// thousands of objects while it makes thousands more: blocks of a few
// entries are kept per thread for the next dictionary instead of going
// back to the general heap. At most kKept blocks of each size are kept.
// A kept block is poisoned for the address sanitizer until it is handed
// out again, so that a use after its dictionary is gone is still caught.

class Recycler {
  public:
    static constexpr std::size_t kLargest = 8; // entries in the largest kept block
    static constexpr std::size_t kKept = 128;

    static void *allocate(std::size_t bytes, std::size_t n) {
        if (keeps(bytes, n))
            if (Recycler *recycler = local())
                if (void *block = recycler->pop(bytes, n))
                    return block;
        return ::operator new(bytes);
    }
    static void deallocate(void *p, std::size_t bytes, std::size_t n) {
        if (keeps(bytes, n))
            if (Recycler *recycler = local(); recycler && recycler->push(p, bytes, n))
                return;
        ::operator delete(p);
    }

  private:
    struct Free {
        Free *next;
    };
    static_assert(sizeof(PropertyEntry) >= sizeof(Free));
    // The lists are per entry count, so only blocks of 1 to kLargest
    // entries are kept: a block of another element type (an allocator
    // rebound by the container) would be handed out too small.
    static bool keeps(std::size_t bytes, std::size_t n) {
        return n - 1 < kLargest && bytes == n * sizeof(PropertyEntry);
    }
    struct List {
        Free *head = nullptr;
        std::size_t count = 0;
    };

    void *pop(std::size_t bytes, std::size_t n) {
        List &list = lists_[n - 1];
        Free *block = list.head;
        if (block) {
            ASAN_UNPOISON_MEMORY_REGION(block, bytes);
            list.head = block->next;
            --list.count;
        }
        return block;
    }
    bool push(void *p, std::size_t bytes, std::size_t n) {
        List &list = lists_[n - 1];
        if (list.count == kKept)
            return false;
        list.head = ::new (p) Free{list.head};
        ++list.count;
        ASAN_POISON_MEMORY_REGION(p, bytes);
        return true;
    }

    // Null once this thread's recycler is gone (a dictionary may outlive it
    // in an object destroyed at exit); such blocks go to the heap.
    static Recycler *local() {
        if (gone())
            return nullptr;
        thread_local Recycler recycler;
        return &recycler;
    }
    static bool &gone() {
        thread_local bool value = false; // trivially destructible: readable to the thread's end
        return value;
    }

    Recycler() = default;
    ~Recycler() {
        gone() = true;
        for (std::size_t i = 0; i < kLargest; ++i)
            while (Free *block = lists_[i].head) {
                ASAN_UNPOISON_MEMORY_REGION(block, (i + 1) * sizeof(PropertyEntry));
                lists_[i].head = block->next;
                ::operator delete(block);
            }
    }

    List lists_[kLargest];
};

template <typename T> struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U> Allocator(const Allocator<U> &) {}
    T *allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(Recycler::allocate(n * sizeof(T), n));
    }
    void deallocate(T *p, std::size_t n) { Recycler::deallocate(p, n * sizeof(T), n); }
    friend bool operator==(const Allocator &, const Allocator &) { return true; }
};
} // namespace property_blocks

using PropertyEntries = std::vector<PropertyEntry, property_blocks::Allocator<PropertyEntry>>;

class PropertyDictionary {
  public:
    using key_type = std::uint16_t;
    using mapped_type = AAFValue;
    using value_type = PropertyEntry;
    using size_type = std::size_t;
    using iterator = PropertyEntries::iterator;
    using const_iterator = PropertyEntries::const_iterator;

    PropertyDictionary() = default;

    // Entries in stream order (at most 65535, as a stream's count is 16-bit),
    // duplicate pids allowed: a later entry replaces an earlier one with the
    // same pid. O(n log n) whatever the order; no work for a sorted stream.
    static PropertyDictionary fromEntries(PropertyEntries &&entries) {
        PropertyDictionary d;
        bool ascending = true;
        for (std::size_t i = 1; i < entries.size() && ascending; ++i)
            ascending = entries[i - 1].first < entries[i].first;
        if (ascending) {
            d.entries_ = std::move(entries);
            return d;
        }
        if (entries.size() > 0xFFFF) { // more than a stream can hold: one at a time
            for (auto &e : entries)
                d.insert_or_assign(e.first, std::move(e.second));
            return d;
        }
        // Sort (pid, position) keys, then take the last position of each pid.
        std::vector<std::uint32_t> keys(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            keys[i] = (std::uint32_t{entries[i].first} << 16) | static_cast<std::uint32_t>(i);
        std::sort(keys.begin(), keys.end());
        PropertyEntries sorted;
        sorted.reserve(entries.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (k + 1 < keys.size() && (keys[k + 1] >> 16) == (keys[k] >> 16))
                continue;
            sorted.push_back(std::move(entries[keys[k] & 0xFFFF]));
        }
        d.entries_ = std::move(sorted);
        return d;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }
    bool empty() const { return entries_.empty(); }
    size_type size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    iterator find(key_type pid) {
        auto it = lowerBound(pid);
        return it != entries_.end() && it->first == pid ? it : entries_.end();
    }
    const_iterator find(key_type pid) const {
        auto it = const_cast<PropertyDictionary *>(this)->lowerBound(pid);
        return it != entries_.end() && it->first == pid ? const_iterator(it) : entries_.cend();
    }
    bool contains(key_type pid) const { return find(pid) != end(); }
    size_type count(key_type pid) const { return contains(pid) ? 1 : 0; }
    // The value of a pid, or null.
    const AAFValue *get(key_type pid) const {
        auto it = find(pid);
        return it == end() ? nullptr : &it->second;
    }

    template <typename V> std::pair<iterator, bool> insert_or_assign(key_type pid, V &&value) {
        auto it = lowerBound(pid);
        if (it != entries_.end() && it->first == pid) {
            it->second = std::forward<V>(value);
            return {it, false};
        }
        it = entries_.insert(it, PropertyEntry{pid, AAFValue(std::forward<V>(value))});
        return {it, true};
    }
    size_type erase(key_type pid) {
        auto it = find(pid);
        if (it == entries_.end())
            return 0;
        entries_.erase(it);
        return 1;
    }

    friend bool operator==(const PropertyDictionary &, const PropertyDictionary &) = default;

  private:
    iterator lowerBound(key_type pid) {
        // A linear scan beats bisection on the few entries an object holds.
        if (entries_.size() <= 16) {
            auto it = entries_.begin();
            while (it != entries_.end() && it->first < pid)
                ++it;
            return it;
        }
        return std::lower_bound(entries_.begin(), entries_.end(), pid,
                                [](const PropertyEntry &e, key_type p) { return e.first < p; });
    }

    PropertyEntries entries_;
};

} // namespace corvane
