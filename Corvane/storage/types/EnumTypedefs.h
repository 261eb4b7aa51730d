#pragma once
// Enumeration typedefs: a stored unsigned byte whose meaning a fixed table gives.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane {

struct EnumTypedef {
    std::string typeName;
    AUID auid;        // the enumeration's typedef
    AUID baseTypedef; // the typedef of the stored integer (aafUInt8 for every built-in one)
    std::map<std::int64_t, std::string> elements;
};

// The 28 built-in enumerations in table order; built once per process on
// first use (thread-safe) and read-only afterwards.
const std::vector<EnumTypedef> &enumTypedefs();

// One byte -> enumValue with the label when the table has the value, without
// one otherwise. A base other than aafUInt8 gives raw bytes. Throws
// badLength(1, n, "Enum(<typeName>)") for any other length.
AAFValue decodeEnumValue(ByteView bytes, const EnumTypedef &enumeration);

} // namespace corvane
