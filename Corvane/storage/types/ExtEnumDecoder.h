#pragma once
// Extendible enumerations: a stored 16-byte AUID, labelled when it is one of
// the known values.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ExtEnumDecoder {

struct Entry {
    std::string typeName;
    AUID auid; // the typedef
    std::unordered_map<AUID, std::string> elements;
};

// The 6 built-in extendible enumerations in table order; built once per
// process on first use (thread-safe) and read-only afterwards.
const std::vector<Entry> &extEnumEntries();

// 16 bytes -> extEnum, labelled when the AUID is known. Throws
// badLength(16, n, "ExtEnum(<typeName>)") for any other length.
AAFValue decodeExtEnum(ByteView bytes, const Entry &entry);

// Enters the 6 extendible enumerations (byte size 16) into the registry.
void registerExtEnumTypedefs(TypedefRegistry &registry);

} // namespace corvane::ExtEnumDecoder
