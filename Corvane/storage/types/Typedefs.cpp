/*
 * Decodes the integer, string and identifier types that the typedef tables point to. The integers
 * check their length and then read little-endian, with signed types made by casting the unsigned
 * read.
 */
#include "Corvane/storage/types/Typedefs.h"

#include "Corvane/storage/types/PrimitiveDecoders.h"

namespace corvane {

AAFValue decodeUInt32Value(ByteView bytes) {
    requireLength(bytes, 4, "UInt32");
    return AAFValue(u32le(bytes, 0));
}

AAFValue decodeUInt64Value(ByteView bytes) {
    requireLength(bytes, 8, "UInt64");
    return AAFValue(u64le(bytes, 0));
}

AAFValue decodeInt8Value(ByteView bytes) {
    requireLength(bytes, 1, "Int8");
    // The inner cast gives the sign: 0xFE becomes -2 and widens to -2, whereas widening the byte
    // directly would give 254.
    return AAFValue(static_cast<std::int16_t>(static_cast<std::int8_t>(u8(bytes, 0))));
}

AAFValue decodeInt32Value(ByteView bytes) {
    requireLength(bytes, 4, "Int32");
    return AAFValue(static_cast<std::int32_t>(u32le(bytes, 0)));
}

AAFValue decodeInt64Value(ByteView bytes) {
    requireLength(bytes, 8, "Int64");
    return AAFValue(static_cast<std::int64_t>(u64le(bytes, 0)));
}

AAFValue decodeStringValue(ByteView bytes) {
    return AAFValue(aafv::UTF16String{decodeUTF16LE(bytes)});
}

AAFValue decodeAUIDValue(ByteView bytes) {
    return AAFValue(AUID::fromData(bytes));
}

AAFValue decodeMobIDTypeValue(ByteView bytes) {
    // A wrong length is reported under the kind "MobID", since the check sits in decodeMobIDValue.
    return AAFValue(decodeMobIDValue(bytes));
}

} // namespace corvane
