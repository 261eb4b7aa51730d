/*
 * Reads the properties of components as typed values. Each accessor passes a property id to a
 * reading helper inherited from `AAFObject` and keeps no result in a field of its own. Numbers and
 * flags that cannot be read come back as 0 or false. `Sequence::elements` does more: it offers
 * each stored reference to the document first and makes an object only when the document has no
 * plain reading for it.
 */
#include "Corvane/storage/model/AAFComponents.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"

namespace corvane {

// A result of 0 may be a stored zero or a missing length; the two cannot be told apart here.
std::int64_t Component::length() {
    return integerProperty(property_ids::ComponentLength).value_or(0);
}
std::shared_ptr<DataDef> Component::dataDefinition() {
    return objectAs<DataDef>(resolveWeakRef(property_ids::ComponentDataDefinition));
}

std::vector<std::shared_ptr<Component>> Sequence::components() {
    return vectorObjects<Component>(property_ids::SequenceComponents);
}
IndexedObjects<Component> Sequence::indexedComponents() {
    return indexedVectorObjects<Component>(property_ids::SequenceComponents);
}

// Each entry holds either an object or a plain reading, never both. `index` is the place in the
// stored vector: if the second of three references yields no component, the result has two entries
// with indices 0 and 2, so a position in the result must not be used in its place.
std::vector<SequenceElement> Sequence::elements() {
    std::vector<SequenceElement> out;
    const AAFValue *v = propertyValue(property_ids::SequenceComponents);
    // A missing property and one of another type both lead to an empty result.
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    if (!vec)
        return out;
    out.reserve(vec->refs.size());
    AAFDocument *owner = document();
    CollectionCast<Component> cast;
    for (std::size_t i = 0; i < vec->refs.size(); ++i) {
        // Without a document there is no plain reading, and every element is read through its
        // object.
        if (owner) {
            if (auto plain = owner->plainComponent(*this, vec->name, vec->refs[i])) {
                out.push_back({.index = i, .component = nullptr, .plain = std::move(plain)});
                continue;
            }
        }
        // Everything else as indexedComponents reads it.
        if (auto component = cast(referencedChild(vec->storageName(vec->refs[i]).view())))
            out.push_back({.index = i, .component = std::move(component), .plain = std::nullopt});
    }
    return out;
}

std::uint32_t SourceReference::sourceMobSlotID() {
    return propertyAs<std::uint32_t>(property_ids::SourceReferenceSourceMobSlotID).value_or(0);
}

// The source is stored as an id, not as a reference to an object, so finding the mob takes the
// document's lookup. Null when the id cannot be read or the object has no document.
std::shared_ptr<Mob> SourceReference::sourceMob() {
    auto id = propertyAs<MobID>(property_ids::SourceReferenceSourceID);
    if (!id || !document())
        return nullptr;
    return document()->mob(*id);
}

std::int64_t SourceClip::startTime() {
    return integerProperty(property_ids::SourceClipStartTime).value_or(0);
}

std::shared_ptr<OperationGroup> Transition::operationGroup() {
    return strongRefAs<OperationGroup>(property_ids::TransitionOperationGroup);
}

std::shared_ptr<OperationDef> OperationGroup::operation() {
    return objectAs<OperationDef>(resolveWeakRef(property_ids::OperationGroupOperation));
}
std::vector<std::shared_ptr<Segment>> OperationGroup::inputSegments() {
    return vectorObjects<Segment>(property_ids::OperationGroupInputSegments);
}
IndexedObjects<Segment> OperationGroup::indexedInputSegments() {
    return indexedVectorObjects<Segment>(property_ids::OperationGroupInputSegments);
}
// Collected and converted in two steps, unlike the input segments, and with no indexed form beside
// it.
std::vector<std::shared_ptr<Parameter>> OperationGroup::parameters() {
    return objectsAs<Parameter>(strongRefObjects(property_ids::OperationGroupParameters));
}
std::shared_ptr<SourceReference> OperationGroup::rendering() {
    return strongRefAs<SourceReference>(property_ids::OperationGroupRendering);
}

std::vector<std::shared_ptr<Segment>> NestedScope::slots() {
    return vectorObjects<Segment>(property_ids::NestedScopeSlots);
}
IndexedObjects<Segment> NestedScope::indexedSlots() {
    return indexedVectorObjects<Segment>(property_ids::NestedScopeSlots);
}

std::int64_t Timecode::start() {
    return integerProperty(property_ids::TimecodeStart).value_or(0);
}
// Gives 0 when no rate can be read, so a caller that divides by it has to check first.
std::uint16_t Timecode::fps() {
    return propertyAs<std::uint16_t>(property_ids::TimecodeFPS).value_or(0);
}
bool Timecode::drop() {
    return propertyAs<bool>(property_ids::TimecodeDrop).value_or(false);
}

// An empty stored value gives empty bytes, whereas a missing property or one of another type gives
// `std::nullopt`.
std::optional<Bytes> EdgeCode::header() {
    const AAFValue *v = propertyValue(property_ids::EdgeCodeHeader);
    if (!v)
        return std::nullopt;
    if (const auto *bytes = v->get<aafv::ByteArray>())
        return bytes->bytes;
    if (const auto *raw = v->get<aafv::Raw>())
        return raw->bytes;
    return std::nullopt;
}

} // namespace corvane
