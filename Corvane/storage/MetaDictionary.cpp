#include "Corvane/storage/MetaDictionary.h"

#include "Corvane/storage/AAFDocument.h"

namespace corvane {

bool AUIDTextOrder::operator()(const AUID &a, const AUID &b) const {
    // The text form shows Data1, Data2 and Data3 as numbers and the last eight
    // bytes in stored order, all at fixed width; comparing those fields in
    // that order is comparing the texts.
    auto data1 = [](const AUID &x) { return static_cast<std::uint32_t>(x.lo); };
    auto data2 = [](const AUID &x) { return static_cast<std::uint16_t>(x.lo >> 32); };
    auto data3 = [](const AUID &x) { return static_cast<std::uint16_t>(x.lo >> 48); };
    if (data1(a) != data1(b))
        return data1(a) < data1(b);
    if (data2(a) != data2(b))
        return data2(a) < data2(b);
    if (data3(a) != data3(b))
        return data3(a) < data3(b);
    return __builtin_bswap64(a.hi) < __builtin_bswap64(b.hi);
}

std::optional<std::uint16_t> MetaDictionaryData::pid(const AUID &propertyAUID) const {
    for (const auto &[cls, defs] : propertyDefsByClass)
        for (const auto &def : defs)
            if (def.auid == propertyAUID)
                return def.pid;
    return std::nullopt;
}

std::optional<std::uint16_t> MetaDictionaryData::pid(const std::string &propertyName) const {
    for (const auto &[cls, defs] : propertyDefsByClass)
        for (const auto &def : defs)
            if (def.name == propertyName)
                return def.pid;
    return std::nullopt;
}

void loadMetaDictionary(AAFDocument &) {}

} // namespace corvane
