#include "Corvane/storage/model/AAFMobs.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/types/PropertyCatalog.h"

namespace corvane {

std::optional<MobID> Mob::mobID() {
    return propertyAs<MobID>(property_ids::MobMobID);
}
std::optional<std::string> Mob::name() {
    return stringProperty(property_ids::MobName);
}
std::vector<std::shared_ptr<MobSlot>> Mob::slots() {
    return vectorObjects<MobSlot>(property_ids::MobSlots);
}

std::optional<std::string> Mob::usageCode() {
    // Read by pid alone, so that choosing a composition does not load every mob.
    std::optional<AAFValue> v = value(property_ids::MobUsageCode);
    if (!v)
        return std::nullopt;
    if (const auto *auid = v->get<AUID>())
        return auid->description();
    if (const auto *ext = v->get<aafv::ExtEnum>())
        return ext->label ? *ext->label : ext->auid.description();
    return std::nullopt;
}

std::vector<std::shared_ptr<TaggedValue>> Mob::userComments() {
    return objectsAs<TaggedValue>(strongRefObjects(property_ids::MobUserComments));
}

std::shared_ptr<EssenceDescriptor> SourceMob::essenceDescription() {
    return strongRefAs<EssenceDescriptor>(property_ids::SourceMobEssenceDescription);
}

std::uint32_t MobSlot::slotID() {
    return propertyAs<std::uint32_t>(property_ids::MobSlotSlotID).value_or(0);
}
std::optional<std::string> MobSlot::slotName() {
    return stringProperty(property_ids::MobSlotSlotName);
}
std::shared_ptr<Segment> MobSlot::segment() {
    return strongRefAs<Segment>(property_ids::MobSlotSegment);
}

std::optional<std::int64_t> MobSlot::physicalTrackNumber() {
    if (auto n = propertyAs<std::uint32_t>(property_ids::MobSlotPhysicalTrackNumber))
        return static_cast<std::int64_t>(*n);
    return std::nullopt;
}

std::optional<aafv::Rational> TimelineMobSlot::editRate() {
    return propertyAs<aafv::Rational>(property_ids::TimelineMobSlotEditRate);
}
std::int64_t TimelineMobSlot::origin() {
    return integerProperty(property_ids::TimelineMobSlotOrigin).value_or(0);
}

} // namespace corvane
