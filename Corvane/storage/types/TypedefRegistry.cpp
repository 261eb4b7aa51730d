/*
 * Fills a typedef registry with the built-in types by running constant tables and factory
 * functions in a fixed sequence. Plain types need only a function pointer, whereas records, arrays
 * and indirect values capture other entries while they are being built. An entry must therefore be
 * in the table before anything that binds it, which makes the order of calls in
 * buildTypedefRegistry part of its behaviour.
 */
#include "Corvane/storage/types/TypedefRegistry.h"

#include "Corvane/storage/types/EnumTypedefs.h"
#include "Corvane/storage/types/ExtEnumDecoder.h"
#include "Corvane/storage/types/IndirectDecoder.h"
#include "Corvane/storage/types/PrimitiveDecoders.h"
#include "Corvane/storage/types/RecordDecoder.h"
#include "Corvane/storage/types/Typedefs.h"
#include "Corvane/storage/types/VarArrayDecoder.h"

#include <array>

namespace corvane {

namespace {

using PlainDecoder = AAFValue (*)(ByteView);

// Holds a raw function pointer rather than a std::function so that the tables can be constexpr;
// the conversion to TypedefDecoder happens when a row is entered.
struct PlainTypedef {
    std::uint32_t code;
    const char *typeName;
    std::int64_t byteSize; // -1: no fixed size
    PlainDecoder decode;
};

// Built-in typedefs with a plain decoder, in registration order. The
// enumerations come between the first and the second group; the records
// that bind other entries come between the second and the third.
constexpr std::array<PlainTypedef, 13> kIntegerTypedefs{{
    {0x01010100, "aafUInt8", 1, decodeUInt8Value},
    {0x01010200, "aafUInt16", 2, decodeUInt16Value},
    {0x01010300, "aafUInt32", 4, decodeUInt32Value},
    {0x01010400, "aafUInt64", 8, decodeUInt64Value},
    {0x01010500, "aafInt8", 1, decodeInt8Value},
    {0x01010600, "aafInt16", 2, decodeInt16Value},
    {0x01010700, "aafInt32", 4, decodeInt32Value},
    {0x01010800, "aafInt64", 8, decodeInt64Value},
    {0x01012001, "aafPositionType", 8, decodeInt64Value},
    {0x01012002, "aafLengthType", 8, decodeInt64Value},
    {0x01012003, "aafJPEGTableIDType", 4, decodeInt32Value},
    {0x01012300, "aafPhaseFrameType", 4, decodeInt32Value},
    {0x01040100, "Boolean", 1, decodeBoolValue},
}};

constexpr std::array<PlainTypedef, 11> kCharacterAndRecordTypedefs{{
    {0x01100100, "aafCharacter", 2, decodeUInt16Value},
    {0x01100300, "aafChar", 1, decodeUInt8Value},
    {0x01100200, "aafString", -1, decodeStringValue},
    {0x01100400, "aafISO7", -1, decodeISO7String},
    {0x01030100, "AUID", 16, decodeAUIDValue},
    {0x01030200, "MobIDType", 32, decodeMobIDTypeValue},
    {0x03010100, "Rational", 8, decodeRationalValue},
    {0x03010300, "VersionType", 2, decodeVersionTypeValue},
    {0x03010500, "DateStruct", 4, RecordDecoder::decodeDateStruct},
    {0x03010600, "TimeStruct", 4, RecordDecoder::decodeTimeStruct},
    {0x03010700, "TimeStamp", 8, RecordDecoder::decodeTimeStamp},
}};

// aafUUID must be entered before the variable arrays, because aafUUIDArray copies its size and
// decoder.
constexpr std::array<PlainTypedef, 3> kFixedArrayTypedefs{{
    {0x01030300, "aafUUID", 16, decodeAUIDValue},
    {0x04010200, "aafUInt8Array12", 12, decodeUInt8Array12Value},
    {0x04010800, "aafUInt8Array8", 8, decodeUInt8Array8Value},
}};

// The decoder is passed by value and is complete before the table is touched, so a factory call in
// the argument list sees the registry without the new entry.
void enter(TypedefRegistry &registry, std::uint32_t code, TypedefDecoder decode,
           std::optional<std::int64_t> size, std::string typeName) {
    registry.table[typedefAUID(code)] = TypedefRegistry::Entry{std::move(decode), size, std::move(typeName)};
}

// A negative size becomes an absent one, which array decoders read as "cannot be cut into
// elements".
template <std::size_t N> void enterPlain(TypedefRegistry &registry, const std::array<PlainTypedef, N> &rows) {
    for (const auto &row : rows)
        enter(registry, row.code, row.decode, row.byteSize < 0 ? std::nullopt : std::optional(row.byteSize),
              row.typeName);
}

} // namespace

// Meant to run on a registry that is being set up. Rows entered earlier under the same AUIDs are
// replaced, and decoders that were bound before then keep what they captured.
void buildTypedefRegistry(TypedefRegistry &registry) {
    enterPlain(registry, kIntegerTypedefs);
    for (const EnumTypedef &e : enumTypedefs()) {
        const EnumTypedef *bound = &e; // the table lives for the whole process
        registry.table[e.auid] =
            TypedefRegistry::Entry{[bound](ByteView b) { return decodeEnumValue(b, *bound); }, 1, e.typeName};
    }
    enterPlain(registry, kCharacterAndRecordTypedefs);
    // The records bind the enumerations entered above for their "type" and "Code" fields.
    enter(registry, 0x03010200, RecordDecoder::productVersionDecoder(registry), 9, "ProductVersion");
    // The aafRGBALayout decoder builds its own component decoder and never looks this entry up, so
    // replacing the entry does not change how layouts decode.
    enter(registry, 0x03010400, RecordDecoder::rgbaComponentDecoder(registry), 2, "RGBAComponent");
    enterPlain(registry, kFixedArrayTypedefs);
    enter(registry, 0x04020100, RecordDecoder::makeRGBALayoutDecoder(registry), 16, "aafRGBALayout");
    // Arrays come after the integers, enumerations and fixed arrays because they copy their
    // element's entry. An element entered later would leave its array decoding to raw bytes.
    registerVarArrayTypedefs(registry);
    ExtEnumDecoder::registerExtEnumTypedefs(registry);
    // This stays last because the indirect decoders work from a snapshot: a type entered after it
    // would be unknown to them.
    registerIndirectTypedefs(registry);
}

} // namespace corvane
