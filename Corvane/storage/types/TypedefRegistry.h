#pragma once
// The per-document map from typedef AUID to the decoder of its values.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane {

// Value bytes in, a value out; may throw AAFPropertyError. The view may be a
// slice of a larger buffer: offsets count from its first byte.
using TypedefDecoder = std::function<AAFValue(ByteView)>;

struct TypedefRegistry {
    struct Entry {
        TypedefDecoder decode;
        std::optional<std::int64_t> byteSize; // absent for variable-length types
        std::optional<std::string> typeName;
    };

    // Entering an AUID that is present replaces its entry. Copying the
    // registry gives an independent snapshot.
    std::unordered_map<AUID, Entry> table;

    const Entry *find(const AUID &typedefID) const {
        auto it = table.find(typedefID);
        return it == table.end() ? nullptr : &it->second;
    }
};

// Enters the 77 built-in typedefs in their fixed order; later steps bind
// entries that earlier steps entered. Never fails.
void buildTypedefRegistry(TypedefRegistry &registry);

} // namespace corvane
