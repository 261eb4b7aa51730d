#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

// A map keyed by an address (with a second one beside it, a type's say), for
// the lookups that a walk or a decode makes once per clip, tens of thousands
// of times: open addressing in one block of slots, so that a lookup reads a
// slot or two and no list node, and hashes by a multiplication rather than a
// division. The values lie in a vector in insertion order; a pointer to one
// stays valid until the next insertion.
template <class V> class AddressTable {
  public:
    struct Key {
        const void *address = nullptr;
        const void *tag = nullptr;
        friend bool operator==(const Key &, const Key &) = default;
    };

    V *find(Key key) {
        if (values_.empty())
            return nullptr;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask_) {
            const Slot &slot = slots_[i];
            if (slot.index == 0)
                return nullptr;
            if (slot.key == key)
                return &values_[slot.index - 1];
        }
    }

    // Adds the value of a key that is not in the table.
    template <class... Args> V &emplace(Key key, Args &&...args) {
        // At most half the slots are used, so that a probe soon meets a free one.
        if (2 * (values_.size() + 1) > slots_.size())
            rehash(slots_.empty() ? 16 : 2 * slots_.size());
        values_.emplace_back(std::forward<Args>(args)...);
        place(key, values_.size());
        return values_.back();
    }

    // The key's value, made from `args` when the key is new; true when it was.
    template <class... Args> std::pair<V *, bool> tryEmplace(Key key, Args &&...args) {
        if (V *found = find(key))
            return {found, false};
        return {&emplace(key, std::forward<Args>(args)...), true};
    }

    std::size_t size() const { return values_.size(); }

  private:
    struct Slot {
        Key key;
        std::size_t index = 0; // into values_, plus one; 0 for a free slot
    };

    std::size_t slotOf(Key key) const {
        const auto a = reinterpret_cast<std::uintptr_t>(key.address);
        const auto t = reinterpret_cast<std::uintptr_t>(key.tag);
        const std::uint64_t mixed = (std::uint64_t{a} ^ (std::uint64_t{t} << 1)) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(mixed >> shift_);
    }

    void place(Key key, std::size_t index) {
        std::size_t i = slotOf(key);
        while (slots_[i].index != 0)
            i = (i + 1) & mask_;
        slots_[i] = Slot{key, index};
    }

    void rehash(std::size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        mask_ = count - 1;
        shift_ = 64;
        for (std::size_t n = count; n > 1; n >>= 1)
            --shift_;
        for (const Slot &slot : old)
            if (slot.index != 0)
                place(slot.key, slot.index);
    }

    std::vector<Slot> slots_;
    std::vector<V> values_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

} // namespace corvane
