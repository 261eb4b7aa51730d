#pragma once
// What the essence phase hands on: the essence records in order, and where to
// find one by the (mob hex, slot id) of its master or of its source.
#include "Corvane/storage/tree/AnyValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

struct EssenceCatalog {
    struct MobSlotKey {
        std::string mobHex;
        std::int64_t slotID = 0;
        friend bool operator==(const MobSlotKey &, const MobSlotKey &) = default;
    };
    // The same key over text it does not own: looking a key up copies nothing.
    struct MobSlotKeyView {
        std::string_view mobHex;
        std::int64_t slotID = 0;
    };
    struct MobSlotKeyHash {
        using is_transparent = void;
        static std::size_t of(std::string_view hex, std::int64_t slotID) noexcept {
            std::size_t h = std::hash<std::string_view>{}(hex);
            return h ^ (std::hash<std::int64_t>{}(slotID) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        }
        std::size_t operator()(const MobSlotKey &k) const noexcept { return of(k.mobHex, k.slotID); }
        std::size_t operator()(const MobSlotKeyView &k) const noexcept { return of(k.mobHex, k.slotID); }
    };
    struct MobSlotKeyEqual {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A &a, const B &b) const noexcept {
            return a.slotID == b.slotID && std::string_view(a.mobHex) == std::string_view(b.mobHex);
        }
    };
    using IndexMap = std::unordered_map<MobSlotKey, std::int64_t, MobSlotKeyHash, MobSlotKeyEqual>;

    std::vector<AnyDict> records; // "index" equals position
    IndexMap indexByMaster;
    IndexMap indexBySource;

    // Sets "index", appends, and files the record under its master and source
    // (mob hex, slot id) pairs; the record registered last wins a key.
    void add(AnyDict record);

    // The essence index by a master mob's (hex, slot), else by a source mob's;
    // absent keys are passed as null.
    std::optional<std::int64_t> indexFor(const std::string *masterHex, std::optional<std::int64_t> masterSlot,
                                         const std::string *sourceHex,
                                         std::optional<std::int64_t> sourceSlot) const;
};

} // namespace corvane
