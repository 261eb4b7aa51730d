/*
 * Decodes values that carry their own type: a marker byte, a 16-byte typedef AUID, then the
 * payload. The inner type is looked up in a copy of the registry made at registration, so the
 * types an indirect value may hold have to be registered first.
 */
#include "Corvane/storage/types/IndirectDecoder.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/Typedefs.h"

#include <array>

namespace corvane {

namespace {

struct IndirectRow {
    const char *typeName;
    std::uint32_t code;
};

// The built-in indirect typedefs, in the order they are registered.
constexpr std::array<IndirectRow, 2> kIndirectTypedefs{{
    {"aafIndirect", 0x04100300},
    {"aafOpaque", 0x04100400},
}};

} // namespace

void registerIndirectTypedefs(TypedefRegistry &registry) {
    for (const auto &row : kIndirectTypedefs) {
        // Copied before this row is entered, so the decoder holds no reference to the live
        // registry. The second row's copy already includes aafIndirect.
        auto snapshot = std::make_shared<const TypedefRegistry>(registry);
        std::string name = row.typeName;
        TypedefDecoder d = [name, snapshot](ByteView b) { return decodeIndirect(b, name, *snapshot); };
        registry.table[typedefAUID(row.code)] =
            TypedefRegistry::Entry{std::move(d), std::nullopt, row.typeName};
    }
}

AAFValue decodeIndirect(ByteView bytes, const std::string &typeName, const TypedefRegistry &snapshot) {
    // 17 bytes is the minimum and leaves an empty payload.
    if (bytes.size() <= 16)
        throw AAFPropertyError::badLength(17, static_cast<std::int64_t>(bytes.size()), typeName);
    if (bytes[0] != 0x4C)
        return AAFValue(aafv::Raw{Bytes(bytes.begin(), bytes.end())});
    AUID inner = AUID::fromData(bytes.subspan(1, 16));
    ByteView payload = bytes.subspan(17);
    AAFValue value = [&] {
        // An inner type that is unknown or has no decoder yields Raw, still wrapped with its AUID.
        if (const auto *e = snapshot.find(inner); e && e->decode)
            return e->decode(payload);
        return AAFValue(aafv::Raw{Bytes(payload.begin(), payload.end())});
    }();
    return AAFValue(aafv::Indirect{inner, std::make_shared<const AAFValue>(std::move(value))});
}

} // namespace corvane
