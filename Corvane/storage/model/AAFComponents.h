#pragma once
// Components: segments, transitions, clips, operations and events.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class DataDef;
class OperationDef;
class Parameter;
class Mob;
class OperationGroup;

// What a walk reads of the commonest components of a sequence, a source clip
// or a filler, when they can be read without making their objects: a long
// timeline holds thousands of them, and an object each costs more than the
// few values read from it.
struct PlainComponent {
    enum class Kind : std::uint8_t { sourceClip, filler };
    Kind kind = Kind::filler;
    std::int64_t length = 0; // as Component::length reads it
    // A source clip's reference, as SourceReference and SourceClip read it.
    std::optional<MobID> sourceID;
    std::uint32_t sourceMobSlotID = 0;
    std::int64_t startTime = 0;
};

class Component;

// One element of a sequence's components: its object, or what is read of a
// plain component (then `component` is null).
struct SequenceElement {
    std::size_t index = 0; // its place in the stored vector
    std::shared_ptr<Component> component;
    std::optional<PlainComponent> plain;
};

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
    // The same elements, with the plain ones read without their objects
    // (see AAFDocument::plainComponent).
    std::vector<SequenceElement> elements();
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
