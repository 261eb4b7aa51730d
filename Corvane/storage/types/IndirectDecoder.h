#pragma once
// Indirect values: a value stored together with the AUID of its own typedef.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <memory>
#include <string>

namespace corvane {

// Enters "aafIndirect" and then "aafOpaque", each bound to a snapshot of the
// registry taken just before its own entry.
void registerIndirectTypedefs(TypedefRegistry &registry);

// Layout: byte order 0x4C, the inner typedef AUID (16 bytes), the inner value.
// 16 bytes or fewer fail badLength(17, n, typeName); another byte order gives
// raw; an inner typedef the snapshot lacks gives indirect with a raw value;
// the inner decoder's failure passes up.
AAFValue decodeIndirect(ByteView bytes, const std::string &typeName, const TypedefRegistry &snapshot);

} // namespace corvane
