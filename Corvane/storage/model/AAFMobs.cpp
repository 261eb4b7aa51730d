#include "Corvane/storage/model/AAFMobs.h"

#include "Corvane/storage/model/AAFClasses.h"

namespace corvane {

std::optional<MobID> Mob::mobID() {
    return propertyAs<MobID>(0x4401);
}
std::optional<std::string> Mob::name() {
    return stringProperty(0x4402);
}
std::vector<std::shared_ptr<MobSlot>> Mob::slots() {
    return vectorObjects<MobSlot>(0x4403);
}

std::optional<std::string> Mob::usageCode() {
    // Read by pid alone, so that choosing a composition does not load every mob.
    std::optional<AAFValue> v = value(0x4408);
    if (!v)
        return std::nullopt;
    if (const auto *auid = v->get<AUID>())
        return auid->description();
    if (const auto *ext = v->get<aafv::ExtEnum>())
        return ext->label ? *ext->label : ext->auid.description();
    return std::nullopt;
}

std::vector<std::shared_ptr<TaggedValue>> Mob::userComments() {
    return objectsAs<TaggedValue>(strongRefObjects(0x4406));
}

std::shared_ptr<EssenceDescriptor> SourceMob::essenceDescription() {
    return strongRefAs<EssenceDescriptor>(0x4701);
}

std::uint32_t MobSlot::slotID() {
    return propertyAs<std::uint32_t>(0x4801).value_or(0);
}
std::optional<std::string> MobSlot::slotName() {
    return stringProperty(0x4802);
}
std::shared_ptr<Segment> MobSlot::segment() {
    return strongRefAs<Segment>(0x4803);
}

std::optional<std::int64_t> MobSlot::physicalTrackNumber() {
    if (auto n = propertyAs<std::uint32_t>(0x4804))
        return static_cast<std::int64_t>(*n);
    return std::nullopt;
}

std::optional<aafv::Rational> TimelineMobSlot::editRate() {
    return propertyAs<aafv::Rational>(0x4B01);
}
std::int64_t TimelineMobSlot::origin() {
    return integerProperty(0x4B02).value_or(0);
}

} // namespace corvane
