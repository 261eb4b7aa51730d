#pragma once
// The property catalog: for each property's local identifier (pid), the AUID
// of its typedef, so that a property stored as a data value can be decoded.
#include "Corvane/storage/base/AUID.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace corvane {

struct PropertyCatalog {
    // Entering a pid that is present replaces its AUID.
    std::unordered_map<std::uint16_t, AUID> table;

    std::optional<AUID> typedefFor(std::uint16_t pid) const {
        auto it = table.find(pid);
        if (it == table.end())
            return std::nullopt;
        return it->second;
    }
};

// Enters the 312 built-in rows (pids 0x0003 to 0x6103). Never fails.
void buildPropertyCatalog(PropertyCatalog &catalog);

} // namespace corvane
