#include "Corvane/storage/model/AAFObject.h"

#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/base/CorvaneLog.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/model/AAFDocumentImpl.h"

#include <algorithm>

namespace corvane {

namespace {
const PropertyDictionary &emptyDictionary() {
    static const PropertyDictionary empty;
    return empty;
}
} // namespace

std::optional<std::int64_t> int64Value(const AAFValue &value) {
    switch (value.valueCase()) {
    case AAFValue::Case::uint8:
        return *value.get<std::uint8_t>();
    case AAFValue::Case::uint16:
        return *value.get<std::uint16_t>();
    case AAFValue::Case::uint32:
        return *value.get<std::uint32_t>();
    case AAFValue::Case::int16:
        return *value.get<std::int16_t>();
    case AAFValue::Case::int32:
        return *value.get<std::int32_t>();
    case AAFValue::Case::int64:
        return *value.get<std::int64_t>();
    case AAFValue::Case::uint64:
        return static_cast<std::int64_t>(*value.get<std::uint64_t>());
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> int64Value(const AAFValue *value) {
    return value ? int64Value(*value) : std::nullopt;
}

std::string joinStoragePath(const std::string &path, const std::string &name) {
    if (path.empty() || path == "/")
        return "/" + name;
    return path + "/" + name;
}

AAFObject::AAFObject(std::string storagePath, AUID classAUID, AAFDocument *document)
    : storagePath_(std::move(storagePath)), classAUID_(classAUID), document_(document) {}

AAFObject::~AAFObject() = default;

const PropertyDictionary &AAFObject::properties() {
    if (properties_)
        return *properties_;
    return loadProperties();
}

const PropertyDictionary &AAFObject::loadProperties() {
    if (!document_)
        return emptyDictionary();
    try {
        PropertyStreamNotes notes;
        PropertyDictionary dictionary = document_->impl().decodeProperties(*this, &notes);
        properties_ = std::move(dictionary);
        loadedQuietly_ = notes.repeatedPids.empty() && notes.indexFailures.empty();
        reportStreamNotes(notes);
        return *properties_;
    } catch (const std::exception &error) {
        logLine(LogLevel::error, "Objects",
                "AAFObject(" + storagePath_ + "): property decode failed: " + errorDescription(error));
        loadedQuietly_ = false;
        recordDecodeFailure(error);
        return properties_ ? *properties_ : emptyDictionary();
    }
}

bool AAFObject::releaseProperties() {
    if (!properties_ || !loadedQuietly_ || properties_->empty())
        return false;
    properties_.reset();
    released_ = true;
    return true;
}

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
        PropertyStreamNotes notes;
        auto value = document_->impl().decodeProperty(*this, pid, &notes);
        reportStreamNotes(notes);
        return value;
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
    if (walk || scope == PropertyFailureScope::header || scope == PropertyFailureScope::other)
        properties_ = PropertyDictionary{};
}

PropertyFailureScope AAFObject::failureScope(bool walkActive) {
    if (dynamic_cast<Component *>(this))
        return PropertyFailureScope::component;
    if (dynamic_cast<MobSlot *>(this)) {
        const auto &selected = document_ ? document_->selectedComposition() : nullptr;
        if (walkActive && selected) {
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
    if (typeid(*this) == typeid(AAFHeader))
        return PropertyFailureScope::header;
    return PropertyFailureScope::other;
}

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

const AAFValue *AAFObject::singleRead(std::uint16_t pid, std::optional<AAFValue> &decoded) {
    if (!released_ || properties_)
        return propertyValue(pid);
    decoded = value(pid);
    return decoded ? &*decoded : nullptr;
}

std::optional<std::int64_t> AAFObject::integerProperty(std::uint16_t pid) {
    std::optional<AAFValue> decoded;
    return int64Value(singleRead(pid, decoded));
}

std::shared_ptr<AAFObject> AAFObject::resolveWeakRef(std::uint16_t pid) {
    std::optional<AAFValue> decoded;
    const AAFValue *v = singleRead(pid, decoded);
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
    return referencedChild(name);
}

std::shared_ptr<AAFObject> AAFObject::referencedChild(std::string_view name) {
    if (!document_)
        return nullptr;
    if (auto child = document_->child(*this, name))
        return child;
    std::string path = joinStoragePath(storagePath_, std::string(name));
    std::string error = errorDescription(CFBError::notFound(path));
    reportUnreadableReference(path, "referenced storage could not be reached: " + path,
                              {{"class", className()}, {"error", error}});
    return nullptr;
}

void AAFObject::reportStreamNotes(const PropertyStreamNotes &notes) {
    // Nearly every stream has nothing to say; the class name is not even
    // made into a string for it.
    if (!document_ || (notes.repeatedPids.empty() && notes.indexFailures.empty()))
        return;
    if (const auto &sink = document_->diagnostics())
        recordRepeatedPids(*sink, storagePath_, className(), notes.repeatedPids);
    for (const auto &failure : notes.indexFailures)
        reportUnreadableReference(
            failure.indexPath,
            "index stream of property " + pidText(failure.pid) + " could not be read: " + failure.error,
            {{"class", className()}, {"error", failure.error}, {"pid", pidText(failure.pid)}});
}

void AAFObject::reportUnreadableReference(const std::string &at, const std::string &message,
                                          DiagnosticDetail detail) {
    const auto &sink = document_ ? document_->diagnostics() : nullptr;
    if (!sink)
        return;
    static const std::string code = diagnostic_codes::propertyStreamUnreadable;
    sink->record(code, at, message, std::move(detail), false);
    // The ledger counts objects: one loss of this object per walk state,
    // however often the reference is followed or the stream decoded again.
    const bool walk = document_->sequenceWalkActive();
    std::string key = storagePath_ + '\x1f' + (walk ? '1' : '0');
    if (document_->impl().referenceLossesInLedger.insert(std::move(key)).second)
        sink->noteFailureInLedger(code, storagePath_, failureScope(walk), walk);
}

std::vector<std::shared_ptr<AAFObject>> AAFObject::refObjects(std::string_view collection,
                                                              const std::vector<AAFRef> &refs) {
    std::vector<std::shared_ptr<AAFObject>> out;
    if (!document_)
        return out;
    out.reserve(refs.size());
    for (const auto &ref : refs)
        if (auto o = referencedChild(ElementStorageName(collection, ref).view()))
            out.push_back(std::move(o));
    return out;
}

IndexedObjects<AAFObject> AAFObject::indexedRefObjects(std::string_view collection,
                                                       const std::vector<AAFRef> &refs) {
    IndexedObjects<AAFObject> out;
    if (!document_)
        return out;
    out.reserve(refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (auto o = referencedChild(ElementStorageName(collection, refs[i]).view()))
            out.emplace_back(i, std::move(o));
    return out;
}

std::vector<std::shared_ptr<AAFObject>> AAFObject::strongRefSet(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *set = v ? v->get<aafv::StrongRefSet>() : nullptr;
    return set ? refObjects(set->name, set->refs) : std::vector<std::shared_ptr<AAFObject>>{};
}

IndexedObjects<AAFObject> AAFObject::strongRefVector(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    return vec ? indexedRefObjects(vec->name, vec->refs) : IndexedObjects<AAFObject>{};
}

std::vector<std::shared_ptr<AAFObject>> AAFObject::strongRefObjects(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    if (!v)
        return {};
    if (const auto *vec = v->get<aafv::StrongRefVector>())
        return refObjects(vec->name, vec->refs);
    if (const auto *set = v->get<aafv::StrongRefSet>())
        return refObjects(set->name, set->refs);
    return {};
}

IndexedObjects<AAFObject> AAFObject::indexedStrongRefObjects(std::uint16_t pid) {
    const AAFValue *v = propertyValue(pid);
    if (!v)
        return {};
    if (const auto *vec = v->get<aafv::StrongRefVector>())
        return indexedRefObjects(vec->name, vec->refs);
    if (const auto *set = v->get<aafv::StrongRefSet>())
        return indexedRefObjects(set->name, set->refs);
    return {};
}

} // namespace corvane
