#include "Corvane/storage/model/AAFComponents.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

namespace corvane {

std::int64_t Component::length() {
    return integerProperty(0x0202).value_or(0);
}
std::shared_ptr<DataDef> Component::dataDefinition() {
    return objectAs<DataDef>(resolveWeakRef(0x0201));
}

std::vector<std::shared_ptr<Component>> Sequence::components() {
    return vectorObjects<Component>(0x1001);
}
IndexedObjects<Component> Sequence::indexedComponents() {
    return indexedVectorObjects<Component>(0x1001);
}

std::vector<SequenceElement> Sequence::elements() {
    std::vector<SequenceElement> out;
    const AAFValue *v = propertyValue(0x1001);
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    if (!vec)
        return out;
    out.reserve(vec->refs.size());
    AAFDocument *owner = document();
    CollectionCast<Component> cast;
    for (std::size_t i = 0; i < vec->refs.size(); ++i) {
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
    return propertyAs<std::uint32_t>(0x1102).value_or(0);
}

std::shared_ptr<Mob> SourceReference::sourceMob() {
    auto id = propertyAs<MobID>(0x1101);
    if (!id || !document())
        return nullptr;
    return document()->mob(*id);
}

std::int64_t SourceClip::startTime() {
    return integerProperty(0x1201).value_or(0);
}

std::shared_ptr<OperationGroup> Transition::operationGroup() {
    return strongRefAs<OperationGroup>(0x1801);
}

std::shared_ptr<OperationDef> OperationGroup::operation() {
    return objectAs<OperationDef>(resolveWeakRef(0x0B01));
}
std::vector<std::shared_ptr<Segment>> OperationGroup::inputSegments() {
    return vectorObjects<Segment>(0x0B02);
}
IndexedObjects<Segment> OperationGroup::indexedInputSegments() {
    return indexedVectorObjects<Segment>(0x0B02);
}
std::vector<std::shared_ptr<Parameter>> OperationGroup::parameters() {
    return objectsAs<Parameter>(strongRefObjects(0x0B03));
}
std::shared_ptr<SourceReference> OperationGroup::rendering() {
    return strongRefAs<SourceReference>(0x0B05);
}

std::vector<std::shared_ptr<Segment>> NestedScope::slots() {
    return vectorObjects<Segment>(0x0C01);
}
IndexedObjects<Segment> NestedScope::indexedSlots() {
    return indexedVectorObjects<Segment>(0x0C01);
}

std::int64_t Timecode::start() {
    return integerProperty(0x1501).value_or(0);
}
std::uint16_t Timecode::fps() {
    return propertyAs<std::uint16_t>(0x1502).value_or(0);
}
bool Timecode::drop() {
    return propertyAs<bool>(0x1503).value_or(false);
}

std::optional<Bytes> EdgeCode::header() {
    const AAFValue *v = propertyValue(0x0404);
    if (!v)
        return std::nullopt;
    if (const auto *bytes = v->get<aafv::ByteArray>())
        return bytes->bytes;
    if (const auto *raw = v->get<aafv::Raw>())
        return raw->bytes;
    return std::nullopt;
}

} // namespace corvane
