#pragma once
// The root of the object model: one instance per AAF object storage, reading
// its "properties" stream lazily and turning references into other objects.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/cfb/DirEntry.h"
#include "Corvane/storage/properties/PropertyDictionary.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;

// (element index, object) pairs of a strong-reference collection. The index
// counts every stored element, including those whose storage is missing.
template <typename T> using IndexedObjects = std::vector<std::pair<std::size_t, std::shared_ptr<T>>>;

// The integer coercion of the object model: unsigned 8/16/32-bit widen without
// sign, signed 16/32-bit with sign, int64 unchanged, uint64 bit for bit;
// every other case (bool included) gives absent.
std::optional<std::int64_t> int64Value(const AAFValue &value);
// The same for a value that may be missing (null gives absent).
std::optional<std::int64_t> int64Value(const AAFValue *value);

// The storage path of a child: "/" + name under the root (or an empty path),
// else path + "/" + name.
std::string joinStoragePath(const std::string &path, const std::string &name);

class AAFObject;

// Casts the objects of one collection to T. Objects of one class cast
// alike, so the outcome is kept for the last two classes met (a sequence
// alternates fillers and clips) and repeated without a dynamic cast.
template <typename T> class CollectionCast {
  public:
    std::shared_ptr<T> operator()(std::shared_ptr<AAFObject> object);

  private:
    struct Seen {
        const std::type_info *type = nullptr;
        bool isT = false;
    };
    Seen seen_[2];
    unsigned next_ = 0;
};

class AAFObject : public std::enable_shared_from_this<AAFObject> {
  public:
    // The document must outlive the object; it is held without ownership.
    AAFObject(std::string storagePath, AUID classAUID, AAFDocument *document);
    virtual ~AAFObject();
    AAFObject(const AAFObject &) = delete;
    AAFObject &operator=(const AAFObject &) = delete;

    const std::string &storagePath() const { return storagePath_; }
    const AUID &classAUID() const { return classAUID_; }
    AAFDocument *document() const { return document_; }

    // The class name diagnostics carry ("SourceClip", "AAFObject", ...).
    virtual const char *className() const { return "AAFObject"; }

    // The property dictionary, loaded on first use (empty after a failure).
    const PropertyDictionary &properties();
    // True once the dictionary is held (loaded, or cached empty after a failure).
    bool hasLoadedProperties() const { return properties_.has_value(); }
    // True when the dictionary is held and empty (a failed load leaves it so).
    bool holdsEmptyProperties() const { return properties_ && properties_->empty(); }
    // Drops the loaded dictionary, so that what it holds (a long sequence's
    // thousands of references) leaves memory while the object keeps its
    // identity. Only a load that had nothing to report is dropped, so that
    // loading again reports nothing twice. Until the next whole read,
    // integer and weak-reference reads decode only their own pid. True
    // when the dictionary was dropped.
    bool releaseProperties();

    // One value; decodes only that pid when the dictionary is not loaded.
    virtual std::optional<AAFValue> value(std::uint16_t pid);
    virtual const PropertyDictionary &loadProperties();
    virtual void recordDecodeFailure(const std::exception &error);
    virtual PropertyFailureScope failureScope(bool walkActive);

    // Reference accessors; a pid that is absent or holds another value case
    // gives absent or an empty list, and missing storages are left out
    // (each recorded as damage, see referencedChild).
    std::shared_ptr<AAFObject> strongRef(std::uint16_t pid);
    std::vector<std::shared_ptr<AAFObject>> strongRefSet(std::uint16_t pid);
    IndexedObjects<AAFObject> strongRefVector(std::uint16_t pid);
    std::vector<std::shared_ptr<AAFObject>> strongRefObjects(std::uint16_t pid);
    IndexedObjects<AAFObject> indexedStrongRefObjects(std::uint16_t pid);
    // Vector elements of class T (or a subclass) only.
    template <typename T> std::vector<std::shared_ptr<T>> vectorObjects(std::uint16_t pid);
    template <typename T> IndexedObjects<T> indexedVectorObjects(std::uint16_t pid);

    // The object of the child storage that a strong reference of this object
    // names, or null (also without a document). A storage that cannot be
    // reached is damage: it is recorded as an unreadable reference of this
    // object, in the object's failure scope.
    std::shared_ptr<AAFObject> referencedChild(std::string_view name);

    // Two objects are equal when their storage paths are.
    friend bool operator==(const AAFObject &a, const AAFObject &b) {
        return a.storagePath_ == b.storagePath_;
    }

    // The storage's directory entry; set by the document right after creation.
    // `pathFindsEntry` says that the storage path, found from the root, gives
    // this entry and joins plain names only (no empty one, none holding "/"),
    // so that the path of a child named N finds the entry's child N.
    void setStorageEntry(DirEntry entry, bool pathFindsEntry = false) {
        storageEntry_ = std::move(entry);
        pathFindsEntry_ = pathFindsEntry;
    }
    const std::optional<DirEntry> &storageEntry() const { return storageEntry_; }
    bool pathFindsEntry() const { return storageEntry_ && pathFindsEntry_; }

  protected:
    // Helpers for the typed getters.
    template <typename T> std::shared_ptr<T> strongRefAs(std::uint16_t pid) {
        return std::dynamic_pointer_cast<T>(strongRef(pid));
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> objectsAs(const std::vector<std::shared_ptr<AAFObject>> &in) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(in.size());
        CollectionCast<T> cast;
        for (const auto &o : in)
            if (auto t = cast(o))
                out.push_back(std::move(t));
        return out;
    }
    // The value of a pid from the full dictionary, or null.
    const AAFValue *propertyValue(std::uint16_t pid);
    // The same for one read: once the dictionary was released, the pid is
    // decoded alone into `decoded` instead of loading the dictionary again.
    const AAFValue *singleRead(std::uint16_t pid, std::optional<AAFValue> &decoded);
    std::shared_ptr<AAFObject> resolveWeakRef(std::uint16_t pid);
    // The value of a pid when it holds the case T.
    template <typename T> std::optional<T> propertyAs(std::uint16_t pid) {
        const AAFValue *v = propertyValue(pid);
        const T *t = v ? v->get<T>() : nullptr;
        return t ? std::optional<T>(*t) : std::nullopt;
    }
    std::optional<std::string> stringProperty(std::uint16_t pid);
    std::optional<std::int64_t> integerProperty(std::uint16_t pid);

  private:
    // Records what decoding this object's stream met (repeated pids,
    // unreadable collection indexes).
    void reportStreamNotes(const PropertyStreamNotes &notes);
    // Records one unreadable reference of this object at `at` (the index
    // stream or the element storage) and feeds the ledger once per object.
    void reportUnreadableReference(const std::string &at, const std::string &message,
                                   DiagnosticDetail detail);
    std::vector<std::shared_ptr<AAFObject>> refObjects(std::string_view collection,
                                                       const std::vector<AAFRef> &refs);
    IndexedObjects<AAFObject> indexedRefObjects(std::string_view collection, const std::vector<AAFRef> &refs);

    std::string storagePath_;
    AUID classAUID_;
    AAFDocument *document_ = nullptr;
    std::optional<PropertyDictionary> properties_;
    std::optional<DirEntry> storageEntry_;
    bool loadedQuietly_ = false;
    bool released_ = false;
    bool pathFindsEntry_ = false;
};

template <typename T> std::vector<std::shared_ptr<T>> AAFObject::vectorObjects(std::uint16_t pid) {
    std::vector<std::shared_ptr<T>> out;
    const AAFValue *v = propertyValue(pid);
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    if (!vec)
        return out;
    out.reserve(vec->refs.size());
    CollectionCast<T> cast;
    for (const auto &ref : vec->refs)
        if (auto t = cast(referencedChild(vec->storageName(ref).view())))
            out.push_back(std::move(t));
    return out;
}

template <typename T> IndexedObjects<T> AAFObject::indexedVectorObjects(std::uint16_t pid) {
    IndexedObjects<T> out;
    const AAFValue *v = propertyValue(pid);
    const auto *vec = v ? v->get<aafv::StrongRefVector>() : nullptr;
    if (!vec)
        return out;
    out.reserve(vec->refs.size());
    CollectionCast<T> cast;
    for (std::size_t i = 0; i < vec->refs.size(); ++i)
        if (auto t = cast(referencedChild(vec->storageName(vec->refs[i]).view())))
            out.emplace_back(i, std::move(t));
    return out;
}

template <typename T> std::shared_ptr<T> CollectionCast<T>::operator()(std::shared_ptr<AAFObject> object) {
    if (!object)
        return nullptr;
    // Equal type_info addresses are one class; distinct ones may still be
    // one class (across shared objects) and then simply miss here.
    // Through a reference: typeid of `*object` would evaluate a call.
    const AAFObject &dynamic = *object;
    const std::type_info *type = &typeid(dynamic);
    for (const Seen &seen : seen_)
        if (seen.type == type)
            return seen.isT ? std::static_pointer_cast<T>(std::move(object)) : nullptr;
    std::shared_ptr<T> cast = std::dynamic_pointer_cast<T>(std::move(object));
    seen_[next_] = {type, cast != nullptr};
    next_ ^= 1u;
    return cast;
}

// The object as class T (or a subclass), or null.
template <typename T> std::shared_ptr<T> objectAs(const std::shared_ptr<AAFObject> &object) {
    return std::dynamic_pointer_cast<T>(object);
}

} // namespace corvane

template <> struct std::hash<corvane::AAFObject> {
    std::size_t operator()(const corvane::AAFObject &o) const noexcept {
        return std::hash<std::string>{}(o.storagePath());
    }
};
