/*
 * Decodes extendible enumeration values, which are stored as AUIDs, and enters a decoder for each
 * such type into a TypedefRegistry. The constant arrays are joined by code into Entry objects on
 * first use, with the AUID texts parsed at that point. The registered decoders keep pointers into
 * this table and pass their entry to decodeExtEnum, so decoding needs no search for the type, just
 * one hash lookup for the label.
 */
#include "Corvane/storage/types/ExtEnumDecoder.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/Typedefs.h"

#include <array>

namespace corvane::ExtEnumDecoder {

namespace {

// A row of kExtEnumerations, whose size of 6 is written out and has to grow with a new row.
struct ExtEnumName {
    std::uint32_t code;
    const char *typeName;
};

struct ExtEnumElement {
    std::uint32_t code;
    // The AUID of one value in text form. The typedef's own AUID is a different one, made from
    // code by typedefAUID.
    const char *auid;
    const char *label;
};

// The 6 built-in extendible enumerations, in the order they are registered.
constexpr std::array<ExtEnumName, 6> kExtEnumerations{{
    {0x02020101, "OperationCategoryType"},
    {0x02020102, "TransferCharacteristicType"},
    {0x02020103, "PluginCategoryType"},
    {0x02020104, "UsageType"},
    {0x02020105, "ColorPrimariesType"},
    {0x02020106, "CodingEquationsType"},
}};

// Their known element AUIDs and labels, grouped in the same order.
constexpr ExtEnumElement kExtEnumElements[] = {
    // OperationCategoryType
    {0x02020101, "0d010102-0101-0100-060e-2b3404010101", "OperationCategory_Effect"},
    // TransferCharacteristicType
    {0x02020102, "04010101-0101-0000-060e-2b3404010101", "TransferCharacteristic_ITU470_PAL"},
    {0x02020102, "04010101-0102-0000-060e-2b3404010101", "TransferCharacteristic_ITU709"},
    {0x02020102, "04010101-0103-0000-060e-2b3404010101", "TransferCharacteristic_SMPTE240M"},
    {0x02020102, "04010101-0104-0000-060e-2b3404010101", "TransferCharacteristic_274M_296M"},
    {0x02020102, "04010101-0105-0000-060e-2b3404010101", "TransferCharacteristic_ITU1361"},
    {0x02020102, "04010101-0106-0000-060e-2b3404010101", "TransferCharacteristic_linear"},
    {0x02020102, "04010101-0107-0000-060e-2b3404010108", "TransferCharacteristic_SMPTE_DCDM"},
    {0x02020102, "04010101-0108-0000-060e-2b340401010d", "TransferCharacteristic_IEC6196624_xvYCC"},
    {0x02020102, "04010101-0109-0000-060e-2b340401010e", "TransferCharacteristic_ITU2020"},
    {0x02020102, "04010101-010a-0000-060e-2b340401010d", "TransferCharacteristic_SMPTEST2084"},
    {0x02020102, "04010101-010b-0000-060e-2b340401010d", "TransferCharacteristic_HLG_OETF"},
    // PluginCategoryType
    {0x02020103, "0d010102-0101-0200-060e-2b3404010101", "PluginCategory_Effect"},
    {0x02020103, "0d010102-0101-0300-060e-2b3404010101", "PluginCategory_Codec"},
    {0x02020103, "0d010102-0101-0400-060e-2b3404010101", "PluginCategory_Interpolation"},
    // UsageType
    {0x02020104, "0d010102-0101-0500-060e-2b3404010101", "Usage_SubClip"},
    {0x02020104, "0d010102-0101-0600-060e-2b3404010101", "Usage_AdjustedClip"},
    {0x02020104, "0d010102-0101-0700-060e-2b3404010101", "Usage_TopLevel"},
    {0x02020104, "0d010102-0101-0800-060e-2b3404010101", "Usage_LowerLevel"},
    {0x02020104, "0d010102-0101-0900-060e-2b3404010101", "Usage_Template"},
    // ColorPrimariesType
    {0x02020105, "04010101-0301-0000-060e-2b3404010106", "ColorPrimaries_SMPTE170M"},
    {0x02020105, "04010101-0302-0000-060e-2b3404010106", "ColorPrimaries_ITU470_PAL"},
    {0x02020105, "04010101-0303-0000-060e-2b3404010106", "ColorPrimaries_ITU709"},
    {0x02020105, "04010101-0304-0000-060e-2b340401010d", "ColorPrimaries_ITU2020"},
    {0x02020105, "04010101-0305-0000-060e-2b340401010d", "ColorPrimaries_SMPTE_DCDM"},
    {0x02020105, "04010101-0306-0000-060e-2b340401010d", "ColorPrimaries_P3D65"},
    // CodingEquationsType
    {0x02020106, "04010101-0201-0000-060e-2b3404010101", "CodingEquations_ITU601"},
    {0x02020106, "04010101-0202-0000-060e-2b3404010101", "CodingEquations_ITU709"},
    {0x02020106, "04010101-0203-0000-060e-2b3404010101", "CodingEquations_SMPTE240M"},
    {0x02020106, "04010101-0204-0000-060e-2b340401010d", "CodingEquations_YCgCo"},
    {0x02020106, "04010101-0205-0000-060e-2b340401010d", "CodingEquations_GBR"},
    {0x02020106, "04010101-0206-0000-060e-2b340401010d", "CodingEquations_ITU2020_NCL"},
};

// Each enumeration collects the element rows that carry its code, so the grouping in the array is
// only for the reader, and a row with an unlisted code is dropped.
std::vector<Entry> buildEntries() {
    std::vector<Entry> out;
    out.reserve(kExtEnumerations.size());
    for (const auto &x : kExtEnumerations) {
        Entry e{x.typeName, typedefAUID(x.code), {}};
        for (const auto &el : kExtEnumElements)
            if (el.code == x.code)
                e.elements.emplace(auidConstant(el.auid), el.label);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

const std::vector<Entry> &extEnumEntries() {
    // The vector is const after this, so its entries keep their addresses, which the decoders made
    // in registerExtEnumTypedefs depend on.
    static const std::vector<Entry> table = buildEntries();
    return table;
}

AAFValue decodeExtEnum(ByteView bytes, const Entry &entry) {
    // Comes before AUID::fromData so that it gets exactly 16 bytes; empty input throws with an
    // actual length of 0.
    if (bytes.size() != 16)
        throw AAFPropertyError::badLength(16, static_cast<std::int64_t>(bytes.size()),
                                          "ExtEnum(" + entry.typeName + ")");
    AUID a = AUID::fromData(bytes);
    aafv::ExtEnum out{entry.typeName, std::nullopt, a};
    // An unknown AUID is not an error: the label stays empty and the AUID itself is still
    // returned.
    if (auto it = entry.elements.find(a); it != entry.elements.end())
        out.label = it->second;
    return AAFValue(std::move(out));
}

void registerExtEnumTypedefs(TypedefRegistry &registry) {
    // Iterates by reference, because the address taken below must be that of the table's entry; a
    // copy in the loop variable would be gone after each pass.
    for (const Entry &x : extEnumEntries()) {
        const Entry *bound = &x; // the table lives for the whole process
        // Assignment replaces an entry already present for this AUID, so registering twice leaves
        // the same table. The 16 is the same length that decodeExtEnum insists on.
        registry.table[x.auid] =
            TypedefRegistry::Entry{[bound](ByteView b) { return decodeExtEnum(b, *bound); }, 16, x.typeName};
    }
}

} // namespace corvane::ExtEnumDecoder
