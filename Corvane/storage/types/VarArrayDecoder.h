#pragma once
// Variable arrays: any number of elements of one element typedef, back to back.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What one variable-array decoder binds when it is built: its name, its
// element typedef and that typedef's entry as the registry held it then.
struct VarArrayBinding {
    std::string typeName;
    AUID elementTypedef;
    std::optional<std::int64_t> elementByteSize;
    TypedefDecoder elementDecode; // empty when the registry had no entry
};

// Enters the 11 built-in variable-array typedefs, each bound to its element's
// current entry.
void registerVarArrayTypedefs(TypedefRegistry &registry);

TypedefDecoder makeVarArrayDecoder(const std::string &typeName, const AUID &elementTypedef,
                                   const TypedefRegistry &registry);

// Decodes by element typedef: strings, bytes, AUIDs, Int64s and 32-bit
// integers have their own list cases; other elements are decoded one by one
// into `array`. Trailing bytes that make no whole element are dropped, except
// for AUID arrays, which fail badLength(-1, n, "aafAUIDArray").
AAFValue decodeVarArray(ByteView bytes, const VarArrayBinding &binding);

// A run of UTF-16LE strings, each ended by a zero code unit; bytes after the
// last terminator are not part of the result.
std::vector<std::string> decodeStringArray(ByteView bytes);

} // namespace corvane
