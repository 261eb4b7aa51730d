#pragma once
// The built-in typedefs: their AUIDs and the decoders of the fixed-size
// integer, string and identifier types.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>

namespace corvane {

// Every built-in typedef AUID is an eight-digit code followed by
// -0000-0000-060e-2b3401040101. The code is the first group of the text,
// which is stored as a little-endian 32-bit number, so it is `lo` as is.
inline constexpr std::uint64_t kTypedefAUIDHigh = 0x01010401342b0e06ull; // bytes 06 0e 2b 34 01 04 01 01
constexpr AUID typedefAUID(std::uint32_t code) {
    return AUID{code, kTypedefAUIDHigh};
}

// The built-in typedefs that other parts of the library name directly.
namespace typedef_ids {
inline constexpr AUID aafUInt8 = typedefAUID(0x01010100);
inline constexpr AUID aafUInt16 = typedefAUID(0x01010200);
inline constexpr AUID aafUInt32 = typedefAUID(0x01010300);
inline constexpr AUID aafUInt64 = typedefAUID(0x01010400);
inline constexpr AUID aafInt8 = typedefAUID(0x01010500);
inline constexpr AUID aafInt16 = typedefAUID(0x01010600);
inline constexpr AUID aafInt32 = typedefAUID(0x01010700);
inline constexpr AUID aafInt64 = typedefAUID(0x01010800);
inline constexpr AUID aafPositionType = typedefAUID(0x01012001);
inline constexpr AUID aafLengthType = typedefAUID(0x01012002);
inline constexpr AUID aafJPEGTableIDType = typedefAUID(0x01012003);
inline constexpr AUID aafPhaseFrameType = typedefAUID(0x01012300);
inline constexpr AUID Boolean = typedefAUID(0x01040100);
inline constexpr AUID aafCharacter = typedefAUID(0x01100100);
inline constexpr AUID aafChar = typedefAUID(0x01100300);
inline constexpr AUID aafString = typedefAUID(0x01100200);
inline constexpr AUID aafISO7 = typedefAUID(0x01100400);
inline constexpr AUID AUIDType = typedefAUID(0x01030100); // the typedef named "AUID"
inline constexpr AUID MobIDType = typedefAUID(0x01030200);
inline constexpr AUID Rational = typedefAUID(0x03010100);
inline constexpr AUID VersionType = typedefAUID(0x03010300);
inline constexpr AUID DateStruct = typedefAUID(0x03010500);
inline constexpr AUID TimeStruct = typedefAUID(0x03010600);
inline constexpr AUID TimeStamp = typedefAUID(0x03010700);
inline constexpr AUID ProductVersion = typedefAUID(0x03010200);
inline constexpr AUID RGBAComponent = typedefAUID(0x03010400);
inline constexpr AUID aafUUID = typedefAUID(0x01030300);
inline constexpr AUID aafRGBALayout = typedefAUID(0x04020100);
inline constexpr AUID ProductReleaseType = typedefAUID(0x02010101);
inline constexpr AUID RGBAComponentKind = typedefAUID(0x0201010e);
inline constexpr AUID aafIndirect = typedefAUID(0x04100300);
inline constexpr AUID aafOpaque = typedefAUID(0x04100400);
} // namespace typedef_ids

// Fixed-size integers; each refuses any other length with badLength.
AAFValue decodeUInt32Value(ByteView bytes); // 4 bytes -> uint32
AAFValue decodeUInt64Value(ByteView bytes); // 8 bytes -> uint64
AAFValue decodeInt8Value(ByteView bytes);   // 1 byte -> int16, sign-extended
AAFValue decodeInt32Value(ByteView bytes);  // 4 bytes -> int32
AAFValue decodeInt64Value(ByteView bytes);  // 8 bytes -> int64
// UTF-16LE text up to the first U+0000; never fails.
AAFValue decodeStringValue(ByteView bytes);
// 16 bytes in stored order -> auid.
AAFValue decodeAUIDValue(ByteView bytes);
// 32 bytes -> MobID; refuses any other length with badLength.
AAFValue decodeMobIDTypeValue(ByteView bytes);

} // namespace corvane
