#pragma once
// Mobs and mob slots of the object model.
#include "Corvane/storage/model/AAFObject.h"

namespace corvane {

class Segment;
class EssenceDescriptor;
class TaggedValue;
class MobSlot;

class Mob : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "Mob"; }
    virtual std::optional<MobID> mobID();
    virtual std::optional<std::string> name();
    virtual std::vector<std::shared_ptr<MobSlot>> slots();
    // The label of an extendible-enumeration value (else its AUID text), or
    // the text of a plain AUID; read without loading the whole dictionary.
    virtual std::optional<std::string> usageCode();
    virtual std::vector<std::shared_ptr<TaggedValue>> userComments();
};

class CompositionMob : public Mob {
  public:
    using Mob::Mob;
    const char *className() const override { return "CompositionMob"; }
};

class MasterMob : public Mob {
  public:
    using Mob::Mob;
    const char *className() const override { return "MasterMob"; }
};

class SourceMob : public Mob {
  public:
    using Mob::Mob;
    const char *className() const override { return "SourceMob"; }
    std::shared_ptr<EssenceDescriptor> essenceDescription();
};

class MobSlot : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "MobSlot"; }
    virtual std::uint32_t slotID();
    virtual std::optional<std::string> slotName();
    virtual std::shared_ptr<Segment> segment();
    virtual std::optional<std::int64_t> physicalTrackNumber();
};

class TimelineMobSlot : public MobSlot {
  public:
    using MobSlot::MobSlot;
    const char *className() const override { return "TimelineMobSlot"; }
    std::optional<aafv::Rational> editRate();
    std::int64_t origin();
};

class EventMobSlot : public MobSlot {
  public:
    using MobSlot::MobSlot;
    const char *className() const override { return "EventMobSlot"; }
};

class StaticMobSlot : public MobSlot {
  public:
    using MobSlot::MobSlot;
    const char *className() const override { return "StaticMobSlot"; }
};

} // namespace corvane
