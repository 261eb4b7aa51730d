#include "Corvane/storage/model/AAFHeaderClasses.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"

namespace corvane {

std::shared_ptr<AAFHeader> AAFRootObject::header() {
    return strongRefAs<AAFHeader>(property_ids::RootHeader);
}

std::shared_ptr<AAFDictionary> AAFHeader::dictionary() {
    return strongRefAs<AAFDictionary>(property_ids::HeaderDictionary);
}
std::shared_ptr<ContentStorage> AAFHeader::content() {
    return strongRefAs<ContentStorage>(property_ids::HeaderContent);
}
std::vector<std::shared_ptr<Identification>> AAFHeader::identifications() {
    return vectorObjects<Identification>(property_ids::HeaderIdentificationList);
}
std::optional<AAFInstant> AAFHeader::lastModified() {
    auto t = propertyAs<aafv::Timestamp>(property_ids::HeaderLastModified);
    return t ? std::optional<AAFInstant>(t->instant) : std::nullopt;
}
std::optional<std::int64_t> AAFHeader::objectModelVersion() {
    return integerProperty(property_ids::HeaderObjectModelVersion);
}
std::optional<AUID> AAFHeader::operationalPattern() {
    return propertyAs<AUID>(property_ids::HeaderOperationalPattern);
}

const std::vector<std::shared_ptr<Mob>> &ContentStorage::mobs() {
    if (!mobs_)
        mobs_ = objectsAs<Mob>(strongRefSet(property_ids::ContentStorageMobs));
    return *mobs_;
}

const std::vector<std::shared_ptr<EssenceData>> &ContentStorage::essenceData() {
    if (!essenceData_)
        essenceData_ = objectsAs<EssenceData>(strongRefSet(property_ids::ContentStorageEssenceData));
    return *essenceData_;
}

std::optional<std::string> Identification::companyName() {
    return stringProperty(property_ids::IdentificationCompanyName);
}
std::optional<std::string> Identification::productName() {
    return stringProperty(property_ids::IdentificationProductName);
}
std::optional<std::string> Identification::productVersionString() {
    return stringProperty(property_ids::IdentificationProductVersionString);
}
std::optional<AUID> Identification::productID() {
    return propertyAs<AUID>(property_ids::IdentificationProductID);
}
std::optional<AAFInstant> Identification::date() {
    auto t = propertyAs<aafv::Timestamp>(property_ids::IdentificationDate);
    return t ? std::optional<AAFInstant>(t->instant) : std::nullopt;
}
std::optional<std::string> Identification::platform() {
    return stringProperty(property_ids::IdentificationPlatform);
}
std::optional<AUID> Identification::generationAUID() {
    return propertyAs<AUID>(property_ids::IdentificationGenerationAUID);
}

std::optional<std::string> DefinitionObject::name() {
    return stringProperty(property_ids::DefinitionObjectName);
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
    return objectAs<InterpolationDef>(resolveWeakRef(property_ids::VaryingValueInterpolation));
}
std::vector<std::shared_ptr<ControlPoint>> VaryingValue::pointList() {
    return vectorObjects<ControlPoint>(property_ids::VaryingValuePointList);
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
    return unwrapIndirect(propertyValue(property_ids::ControlPointValue));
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
            auto def = props.find(property_ids::ParameterDefinition);
            if (def == props.end() || !def->second.get<AUID>())
                continue;
            auto name = doc->parameterDefName(*def->second.get<AUID>());
            if (!name)
                continue;
            auto v = props.find(property_ids::ConstantValueValue);
            auto value = unwrapIndirect(v == props.end() ? nullptr : &v->second);
            if (value)
                out.emplace_back(std::move(*name), std::move(*value));
        }
    }
    return out;
}

std::optional<std::string> TaggedValue::name() {
    return stringProperty(property_ids::TaggedValueName);
}
std::optional<AAFValue> TaggedValue::value() {
    return unwrapIndirect(propertyValue(property_ids::TaggedValueValue));
}

} // namespace corvane
