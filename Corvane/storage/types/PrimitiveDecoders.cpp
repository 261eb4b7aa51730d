/*
 * Turns the stored bytes of one property value into a typed AAFValue. The fixed-size decoders pass
 * through requireLength first, which throws on a mismatch, so the little-endian reads after it
 * stay inside the view. The ISO7 text decoder accepts any length and answers unreadable text with
 * an empty string instead of throwing.
 */
#include "Corvane/storage/types/PrimitiveDecoders.h"

#include "Corvane/storage/base/AAFPropertyError.h"

namespace corvane {

void requireLength(ByteView bytes, std::size_t expected, const char *kind) {
    if (bytes.size() != expected)
        throw AAFPropertyError::badLength(static_cast<std::int64_t>(expected),
                                          static_cast<std::int64_t>(bytes.size()), kind);
}

AAFValue decodeUInt8Value(ByteView bytes) {
    requireLength(bytes, 1, "UInt8");
    return AAFValue(u8(bytes, 0));
}

AAFValue decodeBoolValue(ByteView bytes) {
    requireLength(bytes, 1, "Bool");
    return AAFValue(u8(bytes, 0) != 0);
}

AAFValue decodeInt16Value(ByteView bytes) {
    requireLength(bytes, 2, "Int16");
    // The cast keeps the bit pattern, so the bytes FE FF are read as 0xFFFE and become -2.
    return AAFValue(static_cast<std::int16_t>(u16le(bytes, 0)));
}

AAFValue decodeUInt16Value(ByteView bytes) {
    requireLength(bytes, 2, "UInt16");
    return AAFValue(u16le(bytes, 0));
}

AAFValue decodeVersionTypeValue(ByteView bytes) {
    requireLength(bytes, 2, "VersionType");
    return AAFValue(aafv::VersionType{u8(bytes, 0), u8(bytes, 1)});
}

AAFValue decodeRationalValue(ByteView bytes) {
    requireLength(bytes, 8, "Rational");
    return AAFValue(aafv::Rational{static_cast<std::int32_t>(u32le(bytes, 0)),
                                   static_cast<std::int32_t>(u32le(bytes, 4))});
}

MobID decodeMobIDValue(ByteView bytes) {
    requireLength(bytes, 32, "MobID");
    return MobID::fromBytes(bytes);
}

AAFValue decodeUInt8Array12Value(ByteView bytes) {
    requireLength(bytes, 12, "UInt8Array12");
    return AAFValue(aafv::ByteArray{Bytes(bytes.begin(), bytes.end())});
}

AAFValue decodeUInt8Array8Value(ByteView bytes) {
    requireLength(bytes, 8, "UInt8Array8");
    return AAFValue(aafv::ByteArray{Bytes(bytes.begin(), bytes.end())});
}

AAFValue decodeISO7String(ByteView bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            break;
        // One such byte before the terminator discards the text gathered so far: 41 42 80 gives
        // the empty text, while 41 42 00 80 gives "AB", because the loop has already stopped at
        // the 0.
        if (b > 0x7F)
            return AAFValue(aafv::UTF16String{});
        text.push_back(static_cast<char>(b));
    }
    return AAFValue(aafv::UTF16String{std::move(text)});
}

} // namespace corvane
