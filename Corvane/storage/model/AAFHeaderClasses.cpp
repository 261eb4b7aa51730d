#include "Corvane/storage/model/AAFHeaderClasses.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

namespace corvane {

std::shared_ptr<AAFHeader> AAFRootObject::header() {
    return strongRefAs<AAFHeader>(0x0002);
}

std::shared_ptr<AAFDictionary> AAFHeader::dictionary() {
    return strongRefAs<AAFDictionary>(0x3B04);
}
std::shared_ptr<ContentStorage> AAFHeader::content() {
    return strongRefAs<ContentStorage>(0x3B03);
}
std::vector<std::shared_ptr<Identification>> AAFHeader::identifications() {
    return vectorObjects<Identification>(0x3B06);
}
std::optional<AAFInstant> AAFHeader::lastModified() {
    auto t = propertyAs<aafv::Timestamp>(0x3B02);
    return t ? std::optional<AAFInstant>(t->instant) : std::nullopt;
}
std::optional<std::int64_t> AAFHeader::objectModelVersion() {
    return integerProperty(0x3B07);
}
std::optional<AUID> AAFHeader::operationalPattern() {
    return propertyAs<AUID>(0x3B09);
}

const std::vector<std::shared_ptr<Mob>> &ContentStorage::mobs() {
    if (!mobs_)
        mobs_ = objectsAs<Mob>(strongRefSet(0x1901));
    return *mobs_;
}

const std::vector<std::shared_ptr<EssenceData>> &ContentStorage::essenceData() {
    if (!essenceData_)
        essenceData_ = objectsAs<EssenceData>(strongRefSet(0x1902));
    return *essenceData_;
}

std::optional<std::string> Identification::companyName() {
    return stringProperty(0x3C01);
}
std::optional<std::string> Identification::productName() {
    return stringProperty(0x3C02);
}
std::optional<std::string> Identification::productVersionString() {
    return stringProperty(0x3C04);
}
std::optional<AUID> Identification::productID() {
    return propertyAs<AUID>(0x3C05);
}
std::optional<AAFInstant> Identification::date() {
    auto t = propertyAs<aafv::Timestamp>(0x3C06);
    return t ? std::optional<AAFInstant>(t->instant) : std::nullopt;
}
std::optional<std::string> Identification::platform() {
    return stringProperty(0x3C08);
}
std::optional<AUID> Identification::generationAUID() {
    return propertyAs<AUID>(0x3C09);
}

std::optional<std::string> DefinitionObject::name() {
    return stringProperty(0x1B02);
}

std::optional<std::string> DefinitionObject::shortName() {
    auto n = name();
    if (!n)
        return std::nullopt;
    for (std::string_view prefix : {std::string_view("DataDef_"), std::string_view("ContainerDef_")})
        if (n->starts_with(prefix))
            return n->substr(prefix.size());
    return n;
}

std::shared_ptr<InterpolationDef> VaryingValue::interpolation() {
    return objectAs<InterpolationDef>(resolveWeakRef(0x4E01));
}
std::vector<std::shared_ptr<ControlPoint>> VaryingValue::pointList() {
    return vectorObjects<ControlPoint>(0x4E02);
}

namespace {
// An indirect value gives its inner value (one level).
std::optional<AAFValue> unwrapIndirect(const AAFValue *v) {
    if (!v)
        return std::nullopt;
    if (const auto *indirect = v->get<aafv::Indirect>())
        return indirect->value ? std::optional<AAFValue>(*indirect->value) : std::nullopt;
    return *v;
}
} // namespace

std::optional<AAFValue> ControlPoint::value() {
    return unwrapIndirect(propertyValue(0x1A02));
}

std::vector<std::pair<std::string, AAFValue>> ControlPoint::pointProperties() {
    std::vector<std::pair<std::string, AAFValue>> out;
    AAFDocument *doc = document();
    if (!doc || !doc->metaDictionary())
        return out;
    auto pid = doc->metaDictionary()->pid(std::string("ControlPointPointProperties"));
    if (!pid)
        return out;
    for (const auto &object : strongRefObjects(*pid)) {
        if (auto tagged = std::dynamic_pointer_cast<TaggedValue>(object)) {
            auto name = tagged->name();
            auto value = tagged->value();
            if (name && value)
                out.emplace_back(std::move(*name), std::move(*value));
        } else if (auto constant = std::dynamic_pointer_cast<ConstantValue>(object)) {
            const auto &props = constant->properties();
            auto def = props.find(0x4C01);
            if (def == props.end() || !def->second.get<AUID>())
                continue;
            auto name = doc->parameterDefName(*def->second.get<AUID>());
            if (!name)
                continue;
            auto v = props.find(0x4D01);
            auto value = unwrapIndirect(v == props.end() ? nullptr : &v->second);
            if (value)
                out.emplace_back(std::move(*name), std::move(*value));
        }
    }
    return out;
}

std::optional<std::string> TaggedValue::name() {
    return stringProperty(0x5001);
}
std::optional<AAFValue> TaggedValue::value() {
    return unwrapIndirect(propertyValue(0x5003));
}

} // namespace corvane
