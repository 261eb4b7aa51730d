#pragma once
// Components: segments, transitions, clips, operations and events.
#include "Corvane/storage/model/AAFObject.h"

namespace corvane {

class DataDef;
class OperationDef;
class Parameter;
class Mob;
class OperationGroup;

class Component : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "Component"; }
    virtual std::int64_t length();
    virtual std::shared_ptr<DataDef> dataDefinition();
};

class Segment : public Component {
  public:
    using Component::Component;
    const char *className() const override { return "Segment"; }
};

class Sequence : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Sequence"; }
    std::vector<std::shared_ptr<Component>> components();
    IndexedObjects<Component> indexedComponents();
};

class SourceReference : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "SourceReference"; }
    virtual std::uint32_t sourceMobSlotID();
    // Any class of mob that the MobID index holds.
    virtual std::shared_ptr<Mob> sourceMob();
};

class SourceClip : public SourceReference {
  public:
    using SourceReference::SourceReference;
    const char *className() const override { return "SourceClip"; }
    std::int64_t startTime();
};

class Transition : public Component {
  public:
    using Component::Component;
    const char *className() const override { return "Transition"; }
    std::shared_ptr<OperationGroup> operationGroup();
};

class Filler : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Filler"; }
};

class OperationGroup : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "OperationGroup"; }
    std::shared_ptr<OperationDef> operation();
    std::vector<std::shared_ptr<Segment>> inputSegments();
    IndexedObjects<Segment> indexedInputSegments();
    std::vector<std::shared_ptr<Parameter>> parameters();
    std::shared_ptr<SourceReference> rendering();
};

class Selector : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Selector"; }
};

class NestedScope : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "NestedScope"; }
    std::vector<std::shared_ptr<Segment>> slots();
    IndexedObjects<Segment> indexedSlots();
};

class Pulldown : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Pulldown"; }
};

class ScopeReference : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "ScopeReference"; }
};

class EssenceGroup : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "EssenceGroup"; }
};

class Timecode : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Timecode"; }
    std::int64_t start();
    std::uint16_t fps();
    bool drop();
};

class EdgeCode : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "EdgeCode"; }
    // A byteArray value unchanged, else the bytes of a raw value.
    std::optional<Bytes> header();
};

class Event : public Segment {
  public:
    using Segment::Segment;
    const char *className() const override { return "Event"; }
};

class CommentMarker : public Event {
  public:
    using Event::Event;
    const char *className() const override { return "CommentMarker"; }
};

class DescriptiveMarker : public CommentMarker {
  public:
    using CommentMarker::CommentMarker;
    const char *className() const override { return "DescriptiveMarker"; }
};

} // namespace corvane
