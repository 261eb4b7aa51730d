/*
 * Decodes arrays that store no element count, so the number of elements follows from the byte
 * length or, for strings, from the terminators. Registration binds each array type to a copy of
 * its element's size and decoder, and decodeVarArray later uses that binding. Common element types
 * are recognised by AUID and get compact typed results; the others are cut into slices for the
 * bound decoder, or kept as raw bytes when that cannot be done.
 */
#include "Corvane/storage/types/VarArrayDecoder.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/Typedefs.h"

#include <array>

namespace corvane {

namespace {

struct VarArrayRow {
    std::uint32_t arrayCode;
    const char *typeName;
    std::uint32_t elementCode;
};

// The built-in variable arrays, in the order they are registered.
constexpr std::array<VarArrayRow, 11> kVarArrayTypedefs{{
    {0x04011500, "aafUUIDArray", 0x01030300},              // elements aafUUID
    {0x04010100, "aafUInt8Array", 0x01010100},             // elements aafUInt8
    {0x04010300, "aafInt32Array", 0x01010700},             // elements aafInt32
    {0x04010400, "aafInt64Array", 0x01010800},             // elements aafInt64
    {0x04010500, "aafStringArray", 0x01100100},            // elements aafCharacter
    {0x04010600, "aafAUIDArray", 0x01030100},              // elements AUID
    {0x04010700, "aafPositionArray", 0x01012001},          // elements aafPositionType
    {0x04010900, "aafUInt32Array", 0x01010300},            // elements aafUInt32
    {0x04010a00, "aafChannelStatusModeArray", 0x02010125}, // elements ChannelStatusModeType
    {0x04010b00, "aafUserDataModeArray", 0x02010126},      // elements UserDataModeType
    {0x04100100, "aafDataValue", 0x01010100},              // elements aafUInt8
}};

} // namespace

void registerVarArrayTypedefs(TypedefRegistry &registry) {
    for (const auto &row : kVarArrayTypedefs) {
        TypedefDecoder d = makeVarArrayDecoder(row.typeName, typedefAUID(row.elementCode), registry);
        registry.table[typedefAUID(row.arrayCode)] =
            TypedefRegistry::Entry{std::move(d), std::nullopt, row.typeName};
    }
}

// Copies the element's entry as it stands now, so the returned decoder does not need the registry
// to stay alive. When the element is missing, the size and decoder stay empty, which matters only
// for element types that decodeVarArray does not recognise itself.
TypedefDecoder makeVarArrayDecoder(const std::string &typeName, const AUID &elementTypedef,
                                   const TypedefRegistry &registry) {
    VarArrayBinding binding{typeName, elementTypedef, std::nullopt, {}};
    if (const auto *e = registry.find(elementTypedef)) {
        binding.elementByteSize = e->byteSize;
        binding.elementDecode = e->decode;
    }
    return [binding = std::move(binding)](ByteView b) { return decodeVarArray(b, binding); };
}

std::vector<std::string> decodeStringArray(ByteView bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Moves by whole 2-byte units, so the zeros inside 41 00 00 01 are not taken for a terminator.
    // For 41 00 00 00 42 00 00 00 it stops at 2 and 6 and yields "A" and "B". Two terminators in a
    // row yield an empty string, and units after the last terminator add nothing.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            out.push_back(decodeUTF16LE(bytes.subspan(start, i - start)));
            start = i + 2;
        }
    }
    return out;
}

AAFValue decodeVarArray(ByteView bytes, const VarArrayBinding &binding) {
    const AUID &el = binding.elementTypedef;
    const std::size_t n = bytes.size();
    // The tests by AUID come before the binding is examined, so these element types decode even
    // when the registry had no entry for them.
    if (el == typedef_ids::aafCharacter)
        return AAFValue(aafv::StringArray{decodeStringArray(bytes)});
    if (el == typedef_ids::aafUInt8)
        return AAFValue(aafv::ByteArray{Bytes(bytes.begin(), bytes.end())});
    if (el == typedef_ids::AUIDType) {
        // A partial AUID is refused, so 40 bytes throw. The expected length is given as -1 because
        // any multiple of 16 would do.
        if (n % 16 != 0)
            throw AAFPropertyError::badLength(-1, static_cast<std::int64_t>(n), "aafAUIDArray");
        aafv::AUIDArray out;
        out.elements.reserve(n / 16);
        for (std::size_t i = 0; i < n; i += 16)
            out.elements.push_back(AUID::fromData(bytes.subspan(i, 16)));
        return AAFValue(std::move(out));
    }
    if (el == typedef_ids::aafInt64) {
        aafv::Int64Array out;
        out.elements.reserve(n / 8);
        // Only whole elements are read: 20 bytes give two values, and the last 4 bytes are left
        // out.
        for (std::size_t i = 0; i + 8 <= n; i += 8)
            out.elements.push_back(static_cast<std::int64_t>(u64le(bytes, i)));
        return AAFValue(std::move(out));
    }
    // Signed and unsigned elements share one unsigned result, so a stored -1 appears as 4294967295
    // and a reader of aafInt32 has to cast it back.
    if (el == typedef_ids::aafInt32 || el == typedef_ids::aafUInt32) {
        aafv::UInt32Array out;
        out.elements.reserve(n / 4);
        for (std::size_t i = 0; i + 4 <= n; i += 4)
            out.elements.push_back(u32le(bytes, i));
        return AAFValue(std::move(out));
    }
    // The size must be at least 1, because it divides n below and a step of 0 would never end the
    // loop.
    if (!binding.elementByteSize || *binding.elementByteSize < 1 || !binding.elementDecode)
        return AAFValue(aafv::Raw{Bytes(bytes.begin(), bytes.end())});
    const auto size = static_cast<std::uint64_t>(*binding.elementByteSize);
    aafv::Array out{binding.typeName, {}};
    out.elements.reserve(n / size);
    // aafPositionType comes here although it is 8 bytes like aafInt64, because its AUID differs:
    // 24 bytes give slices at 0, 8 and 16. A failure in one element ends the whole array.
    for (std::uint64_t i = 0; i + size <= n; i += size)
        out.elements.push_back(binding.elementDecode(bytes.subspan(i, size)));
    return AAFValue(std::move(out));
}

} // namespace corvane
