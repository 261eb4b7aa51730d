#pragma once
// Fixed-layout records stored as property values: product versions, RGBA
// components and layouts, dates, times and time stamps.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::RecordDecoder {

// One field of a record; the fields lie back to back in list order.
struct Field {
    std::string name;
    std::int64_t byteSize = 0;
    TypedefDecoder decode;
};

// Decodes a record whose length must be the sum of its field sizes, else
// badLength(sum, n, "Record(<name>)"). A field's failure passes up unchanged.
AAFValue decodeRecord(ByteView bytes, const std::string &recordName, const std::vector<Field> &fields);

// The ProductVersion decoder (9 bytes), whose "type" field decodes through the
// registry's ProductReleaseType entry as it is now (UInt8 when absent).
TypedefDecoder productVersionDecoder(const TypedefRegistry &registry);
// The RGBAComponent record decoder (2 bytes), whose "Code" field decodes
// through the registry's RGBAComponentKind entry as it is now (UInt8 when absent).
TypedefDecoder rgbaComponentDecoder(const TypedefRegistry &registry);
// The aafRGBALayout decoder built on rgbaComponentDecoder(registry).
TypedefDecoder makeRGBALayoutDecoder(const TypedefRegistry &registry);
// 16 bytes -> record "aafRGBALayout" of eight components "[0]" .. "[7]".
AAFValue decodeRGBALayout(ByteView bytes, const TypedefDecoder &componentDecoder);

// dateStruct / timeStruct / timestamp when the stored fields make a real date
// and time, otherwise a record of the raw fields. Wrong lengths fail.
AAFValue decodeDateStruct(ByteView bytes);
AAFValue decodeTimeStruct(ByteView bytes);
AAFValue decodeTimeStamp(ByteView bytes);

// Components with year, month and day set when they name a day of the
// (proleptic) Gregorian calendar in years 1 to 9999, else absent.
std::optional<AAFDateComponents> validatedDate(std::int64_t year, std::int64_t month, std::int64_t day);

} // namespace corvane::RecordDecoder
