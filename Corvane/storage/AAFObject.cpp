/*
 * Decodes an object's properties on demand through its document and offers them as typed values
 * and referenced objects. Most accessors go through propertyValue, which loads and caches the
 * whole dictionary on first use, while value can fetch one property without filling that cache.
 * Decode failures do not reach the caller: they are recorded with a scope, and that scope decides
 * whether an empty dictionary is cached in place of the real one.
 */
#include "Corvane/storage/AAFObject.h"

#include "Corvane/storage/AAFClasses.h"
#include "Corvane/storage/AAFDocument.h"
#include "Corvane/storage/AAFDocumentImpl.h"
#include "Corvane/storage/CorvaneLog.h"

#include <algorithm>

namespace corvane {

namespace {
// One shared empty dictionary, so that functions returning a reference have something lasting to
// refer to when nothing was loaded.
const PropertyDictionary &emptyDictionary() {
    static const PropertyDictionary empty;
    return empty;
}
} // namespace

// Converts the integer cases listed here; a value of any other case gives absent, not zero.
std::optional<std::int64_t> int64Value(const AAFValue &value) {
    switch (value.valueCase()) {
    case AAFValue::Case::uint8: return *value.get<std::uint8_t>();
    case AAFValue::Case::uint16: return *value.get<std::uint16_t>();
    case AAFValue::Case::uint32: return *value.get<std::uint32_t>();
    case AAFValue::Case::int16: return *value.get<std::int16_t>();
    case AAFValue::Case::int32: return *value.get<std::int32_t>();
    case AAFValue::Case::int64: return *value.get<std::int64_t>();
    // Values from 2^63 up wrap to negative numbers: 2^64 - 1 becomes -1.
    case AAFValue::Case::uint64: return static_cast<std::int64_t>(*value.get<std::uint64_t>());
    default: return std::nullopt;
    }
}

AAFObject::AAFObject(std::string storagePath, AUID classAUID, AAFDocument *document)
    : storagePath_(std::move(storagePath)), classAUID_(classAUID), document_(document) {}

AAFObject::~AAFObject() = default;

// The reference points into this object's cache or to the shared empty dictionary, so it must not
// be kept longer than the object.
const PropertyDictionary &AAFObject::properties() {
    if (properties_)
        return *properties_;
    return loadProperties();
}

const PropertyDictionary &AAFObject::loadProperties() {
    if (!document_)
        return emptyDictionary();
    try {
        // Decoding into a local first leaves the cache unset when the decoder throws;
        // recordDecodeFailure then decides what is cached.
        PropertyDictionary dictionary = document_->impl().decodeProperties(*this);
        properties_ = std::move(dictionary);
        return *properties_;
    } catch (const std::exception &error) {
        logLine(LogLevel::error, "Objects",
                "AAFObject(" + storagePath_ + "): property decode failed: " + errorDescription(error));
        recordDecodeFailure(error);
        // If the failure did not cache an empty dictionary, the cache is still unset, and the next
        // call decodes and reports again.
        return properties_ ? *properties_ : emptyDictionary();
    }
}

// A loaded dictionary is authoritative here, even an empty one left by a failure: a pid missing
// from it is absent without another decode. Otherwise just this pid is decoded, and the result is
// not cached, so repeated calls decode repeatedly.
std::optional<AAFValue> AAFObject::value(std::uint16_t pid) {
    if (properties_) {
        auto it = properties_->find(pid);
        if (it == properties_->end())
            return std::nullopt;
        return it->second;
    }
    if (!document_)
        return std::nullopt;
    try {
        return document_->impl().decodeProperty(*this, pid);
    } catch (const std::exception &error) {
        recordDecodeFailure(error);
        return std::nullopt;
    }
}

void AAFObject::recordDecodeFailure(const std::exception &error) {
    if (!document_)
        return;
    bool walk = document_->sequenceWalkActive();
    PropertyFailureScope scope = failureScope(walk);
    if (const auto &sink = document_->diagnostics())
        sink->recordPropertyFailure(error, storagePath_, className(), scope, walk);
    // Caching an empty dictionary stops further decoding, and from then on all properties of this
    // object read as absent, even if the failure came from a single pid in value. Outside the
    // walk, components, slots and mobs are left unset, so a later read, perhaps during the walk,
    // tries them again.
    if (walk || scope == PropertyFailureScope::header || scope == PropertyFailureScope::other)
        properties_ = PropertyDictionary{};
}

// The dynamic casts also match derived classes, so every kind of component or mob is covered by
// one test.
PropertyFailureScope AAFObject::failureScope(bool walkActive) {
    if (dynamic_cast<Component *>(this))
        return PropertyFailureScope::component;
    if (dynamic_cast<MobSlot *>(this)) {
        const auto &selected = document_ ? document_->selectedComposition() : nullptr;
        if (walkActive && selected) {
            // Slots are compared by address, which relies on the document handing out one cached
            // object per storage path.
            for (const auto &slot : selected->slots())
                if (slot.get() == this)
                    return PropertyFailureScope::selectedSlot;
        }
        return PropertyFailureScope::otherMobOrSlot;
    }
    if (dynamic_cast<Mob *>(this)) {
        if (walkActive && document_ && document_->selectedComposition().get() == this)
            return PropertyFailureScope::selectedComposition;
        return PropertyFailureScope::otherMobOrSlot;
    }
    // This matches the exact class; an object of a class derived from AAFHeader would count as
    // other.
    if (typeid(*this) == typeid(AAFHeader))
        return PropertyFailureScope::header;
    return PropertyFailureScope::other;
}

// Null covers a missing pid, an object without a document and a failed decode alike. The pointer
// refers into the cached dictionary, so it is not to be kept beyond the object.
const AAFValue *AAFObject::propertyValue(std::uint16_t pid) {
    const PropertyDictionary &dictionary = properties();
    auto it = dictionary.find(pid);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<std::string> AAFObject::stringProperty(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *s = v ? v->get<aafv::UTF16String>() : nullptr;
    return s ? std::optional<std::string>(s->text) : std::nullopt;
}

std::optional<std::int64_t> AAFObject::integerProperty(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    return v ? int64Value(*v) : std::nullopt;
}

// A weak reference holds a key that the document resolves, unlike a strong one, which names a
// child storage of this object.
std::shared_ptr<AAFObject> AAFObject::resolveWeakRef(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *ref = v ? v->get<aafv::WeakRef>() : nullptr;
    if (!ref || !document_)
        return nullptr;
    return document_->resolve(ref->key);
}

std::shared_ptr<AAFObject> AAFObject::strongRef(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *ref = v ? v->get<aafv::StrongRef>() : nullptr;
    if (!ref || !document_)
        return nullptr;
    // Copy the name first: resolving may load other objects, never this one's map.
    std::string name = ref->storageName;
    return document_->child(*this, name);
}

std::shared_ptr<AAFObject> AAFObject::childObject(const std::string &name) {
    return document_ ? document_->child(*this, name) : nullptr;
}

// References whose child is absent are dropped and the rest close up, so a position in the result
// need not be the position in refs.
std::vector<std::shared_ptr<AAFObject>> AAFObject::refObjects(const std::vector<AAFRef> &refs) {
    std::vector<std::shared_ptr<AAFObject>> out;
    if (!document_)
        return out;
    out.reserve(refs.size());
    for (const auto &ref : refs)
        if (auto o = document_->child(*this, ref.storageName))
            out.push_back(std::move(o));
    return out;
}

// Keeps each object's position in refs: if the second of three children is absent, the result
// holds indexes 0 and 2, where refObjects would give two adjacent elements.
IndexedObjects<AAFObject> AAFObject::indexedRefObjects(const std::vector<AAFRef> &refs) {
    IndexedObjects<AAFObject> out;
    if (!document_)
        return out;
    out.reserve(refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (auto o = document_->child(*this, refs[i].storageName))
            out.emplace_back(i, std::move(o));
    return out;
}

std::vector<std::shared_ptr<AAFObject>> AAFObject::strongRefSet(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *set = v ? v->get<aafv::StrongRefSet>() : nullptr;
    return set ? refObjects(set->refs) : std::vector<std::shared_ptr<AAFObject>>{};
}

IndexedObjects<AAFObject> AAFObject::strongRefVector(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    return vec ? indexedRefObjects(vec->refs) : IndexedObjects<AAFObject>{};
}

// Accepts a vector or a set, whereas strongRefVector and strongRefSet each give an empty result
// for the other form.
std::vector<std::shared_ptr<AAFObject>> AAFObject::strongRefObjects(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    if (!v)
        return {};
    if (const auto *vec = v->get<aafv::StrongRefVector>())
        return refObjects(vec->refs);
    if (const auto *set = v->get<aafv::StrongRefSet>())
        return refObjects(set->refs);
    return {};
}

// For a set, the index is the place in its stored list of references.
IndexedObjects<AAFObject> AAFObject::indexedStrongRefObjects(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    if (!v)
        return {};
    if (const auto *vec = v->get<aafv::StrongRefVector>())
        return indexedRefObjects(vec->refs);
    if (const auto *set = v->get<aafv::StrongRefSet>())
        return indexedRefObjects(set->refs);
    return {};
}

} // namespace corvane
