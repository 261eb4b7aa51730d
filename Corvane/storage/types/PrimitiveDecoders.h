#pragma once
// Decoders of the fixed-size primitive property values. Each takes the value
// bytes of one property (offsets from the view's first byte) and refuses any
// length but its own with AAFPropertyError::badLength.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"

namespace corvane {

AAFValue decodeUInt8Value(ByteView bytes);        // 1 byte -> uint8
AAFValue decodeBoolValue(ByteView bytes);         // 1 byte -> bool (any non-zero byte is true)
AAFValue decodeInt16Value(ByteView bytes);        // 2 bytes -> int16
AAFValue decodeUInt16Value(ByteView bytes);       // 2 bytes -> uint16
AAFValue decodeVersionTypeValue(ByteView bytes);  // 2 bytes -> versionType (major, minor)
AAFValue decodeRationalValue(ByteView bytes);     // 8 bytes -> rational
MobID decodeMobIDValue(ByteView bytes);           // 32 bytes
AAFValue decodeUInt8Array12Value(ByteView bytes); // 12 bytes -> byteArray
AAFValue decodeUInt8Array8Value(ByteView bytes);  // 8 bytes -> byteArray
// Never fails: the bytes before the first 0 byte as ASCII, or the empty text
// when one of them is above 0x7F.
AAFValue decodeISO7String(ByteView bytes);

// Throws badLength(expected, bytes.size(), kind) unless the view holds exactly
// `expected` bytes. Shared by every fixed-size decoder.
void requireLength(ByteView bytes, std::size_t expected, const char *kind);

} // namespace corvane
