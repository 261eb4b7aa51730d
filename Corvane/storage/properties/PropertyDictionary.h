#pragma once
// The decoded property stream of one object, pid to value: one flat array
// sorted by pid. An object holds a handful of properties, so a single block
// searched in place costs far less than a tree node per property.
#include "Corvane/storage/types/AAFValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

// `first` and `second` as in the pair of an ordered map, so that lookups,
// `it->second` and structured bindings read the same.
struct PropertyEntry {
    std::uint16_t first = 0;
    AAFValue second;
    friend bool operator==(const PropertyEntry &, const PropertyEntry &) = default;
};

class PropertyDictionary {
  public:
    using key_type = std::uint16_t;
    using mapped_type = AAFValue;
    using value_type = PropertyEntry;
    using size_type = std::size_t;
    using iterator = std::vector<PropertyEntry>::iterator;
    using const_iterator = std::vector<PropertyEntry>::const_iterator;

    PropertyDictionary() = default;

    // Entries in stream order (at most 65535, as a stream's count is 16-bit),
    // duplicate pids allowed: a later entry replaces an earlier one with the
    // same pid. O(n log n) whatever the order; no work for a sorted stream.
    static PropertyDictionary fromEntries(std::vector<PropertyEntry> &&entries) {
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
        std::vector<PropertyEntry> sorted;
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

    std::vector<PropertyEntry> entries_;
};

} // namespace corvane
