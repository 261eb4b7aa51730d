#include "Corvane/storage/model/AAFDocument.h"

#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/CFBStream.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocumentImpl.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PrimitiveDecoders.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/Typedefs.h"

#include <array>
#include <span>

namespace corvane {

namespace {
// The factory the registry makes a class's objects with; null for a class it
// does not know (its objects are plain AAFObjects).
AAFObjectFactory factoryFor(const AAFClassRegistry &registry, const AUID &classID) {
    const auto it = registry.table.find(classID);
    return it == registry.table.end() ? nullptr : it->second;
}
} // namespace

AAFDocument::AAFDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->self = this;
}
AAFDocument::~AAFDocument() = default;

std::shared_ptr<AAFDocument> AAFDocument::open(const std::string &path,
                                               std::shared_ptr<DiagnosticsSink> diagnostics) {
    auto compoundFile = CompoundFile::open(path, diagnostics);
    return create(path, std::move(compoundFile), std::move(diagnostics));
}

std::shared_ptr<AAFDocument> AAFDocument::create(std::string url, std::shared_ptr<CompoundFile> compoundFile,
                                                 std::shared_ptr<DiagnosticsSink> diagnostics) {
    auto impl = std::make_unique<Impl>();
    impl->url = std::move(url);
    impl->compoundFile = std::move(compoundFile);
    impl->objectByDirID = DirIDIndex(impl->compoundFile->entryCount(), impl->compoundFile->fileSize());
    impl->diagnostics = std::move(diagnostics);
    buildTypedefRegistry(impl->typedefRegistry);
    buildPropertyCatalog(impl->propertyCatalog);
    impl->classRegistry.registerBuiltinClasses();
    impl->sourceClipClass = *builtinClassID("SourceClip");
    impl->fillerClass = *builtinClassID("Filler");
    impl->sourceClipFactory = factoryFor(impl->classRegistry, impl->sourceClipClass);
    impl->fillerFactory = factoryFor(impl->classRegistry, impl->fillerClass);
    std::shared_ptr<AAFDocument> document(new AAFDocument(std::move(impl)));
    try {
        loadMetaDictionary(*document);
    } catch (const std::exception &error) {
        if (const auto &sink = document->diagnostics())
            sink->record(diagnostic_codes::dictionaryDefinitionUnreadable, "/MetaDictionary-1",
                         "MetaDictionary bootstrap failed: " + errorDescription(error),
                         {{"path", "/MetaDictionary-1"}}, false);
    }
    if (const auto &metaDictionary = document->impl_->metaDictionary)
        document->impl_->classRegistry.registerFileClasses(*metaDictionary);
    document->loadReferencedProperties();
    document->impl_->findPlainDecoders();
    return document;
}

const std::string &AAFDocument::url() const {
    return impl_->url;
}
const std::shared_ptr<DiagnosticsSink> &AAFDocument::diagnostics() const {
    return impl_->diagnostics;
}
const std::optional<MetaDictionaryData> &AAFDocument::metaDictionary() const {
    return impl_->metaDictionary;
}
void AAFDocument::setMetaDictionary(std::optional<MetaDictionaryData> metaDictionary) {
    impl_->metaDictionary = std::move(metaDictionary);
}
const std::vector<WeakRefPidPath> &AAFDocument::referencedPropertiesTable() const {
    return impl_->referencedPropertiesTable;
}
const CompoundFile &AAFDocument::compoundFile() const {
    return *impl_->compoundFile;
}
const TypedefRegistry &AAFDocument::typedefRegistry() const {
    return impl_->typedefRegistry;
}
const PropertyCatalog &AAFDocument::propertyCatalog() const {
    return impl_->propertyCatalog;
}
PropertyCatalog &AAFDocument::propertyCatalog() {
    return impl_->propertyCatalog;
}
bool AAFDocument::sequenceWalkActive() const {
    return impl_->sequenceWalkActive;
}
void AAFDocument::setSequenceWalkActive(bool active) {
    impl_->sequenceWalkActive = active;
}
const std::shared_ptr<CompositionMob> &AAFDocument::selectedComposition() const {
    return impl_->selectedComposition;
}
void AAFDocument::setSelectedComposition(std::shared_ptr<CompositionMob> composition) {
    impl_->selectedComposition = std::move(composition);
}

void AAFDocument::loadReferencedProperties() {
    const CompoundFile &file = *impl_->compoundFile;
    auto entry = file.find("/referenced properties");
    if (!entry || entry->objectType != CFBObjectType::stream)
        return;
    // The header, then the pid count's 16-bit pids.
    Bytes bytes = CFBStream(file, *entry).readWanted([](ByteView head) {
        return head.size() < 7 ? 7 : 7 + 2 * std::uint64_t{u32le(head, 3)};
    });
    if (bytes.size() < 7 || bytes[0] != 0x4C)
        return;
    std::uint64_t pidCount = u32le(bytes, 3);
    std::vector<WeakRefPidPath> table;
    WeakRefPidPath current;
    // A weak reference names its path by a 16-bit index, so paths past the
    // 65536th can never be reached; a damaged stream of millions of empty
    // paths must not become a table of millions.
    constexpr std::size_t kReachablePaths = std::size_t{1} << 16;
    for (std::uint64_t k = 0; k < pidCount && 9 + 2 * k <= bytes.size() && table.size() < kReachablePaths;
         ++k) {
        std::uint16_t pid = u16le(bytes, 7 + 2 * k);
        if (pid != 0) {
            current.pids.push_back(pid);
        } else {
            table.push_back(std::move(current));
            current = {};
        }
    }
    if (!impl_->metaDictionary)
        impl_->metaDictionary = MetaDictionaryData{};
    auto &map = impl_->metaDictionary->weakRefIndexToPidPath;
    // Weak references carry a 16-bit tag, so only the first 65536 paths can
    // be reached; later positions must not wrap onto earlier keys.
    for (std::size_t i = 0; i < table.size() && i <= 0xFFFF; ++i)
        map[static_cast<std::uint16_t>(i)] = table[i];
    impl_->referencedPropertiesTable = std::move(table);
}

namespace {
// A name that a path keeps whole: not empty (the root's child "" would give
// "/", the root's own path) and without "/" (which the path splits at).
bool plainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos;
}

// "/" or "/" + plain names joined by "/": a path that finds its entry by
// exactly the names it shows.
bool plainPath(std::string_view path) {
    if (path == "/")
        return true;
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    return path.find("//") == std::string_view::npos;
}
} // namespace

std::shared_ptr<AAFObject> AAFDocument::object(const std::string &path) {
    auto entry = impl_->compoundFile->find(path);
    if (!entry)
        return nullptr;
    return instantiateObject(path, *entry, plainPath(path));
}

std::shared_ptr<AAFObject> AAFDocument::instantiateObject(std::string path, const DirEntry &entry,
                                                          bool pathFindsEntry) {
    const std::uint32_t known = impl_->objectByDirID.find(entry.dirID);
    if (known != DirIDIndex::none)
        return impl_->objects[known];
    AUID classAUID;
    try {
        auto raw = entry.classIDBytes();
        classAUID = AUID::fromData(ByteView(raw.data(), raw.size()));
    } catch (const std::exception &error) {
        if (impl_->diagnostics)
            impl_->diagnostics->record(diagnostic_codes::objectClassIdUnreadable, path,
                                       "storage CLSID could not be decoded: " + errorDescription(error),
                                       {{"path", path}}, false);
        classAUID = AUID{};
    }
    auto object = impl_->classRegistry.makeObject(classAUID, std::move(path), this);
    object->setStorageEntry(entry, pathFindsEntry);
    impl_->objectByDirID.set(entry.dirID, static_cast<std::uint32_t>(impl_->objects.size()));
    impl_->objects.push_back(object);
    return object;
}

namespace {
std::string childPath(const std::string &parent, std::string_view name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    if (parent != "/")
        path += parent;
    path += '/';
    path += name;
    return path;
}
} // namespace

// A child is found by its name among its parent's children and then by its
// directory id, so the path is only built when the object is created.
std::shared_ptr<AAFObject> AAFDocument::child(const AAFObject &parent, std::string_view name) {
    if (const auto &entry = parent.storageEntry()) {
        const CompoundFile &file = *impl_->compoundFile;
        if (const auto childEntry = file.childEntry(*entry, name)) {
            const std::uint32_t known = impl_->objectByDirID.find(childEntry->dirID);
            if (known != DirIDIndex::none)
                return impl_->objects[known];
            // When the parent's path finds its entry, the path of a plainly named
            // child finds the child's.
            return instantiateObject(childPath(parent.storagePath(), name), *childEntry,
                                     parent.pathFindsEntry() && plainName(name));
        }
    }
    return object(childPath(parent.storagePath(), name));
}

std::optional<bool> AAFDocument::childIsMadeAs(const AAFObject &parent, std::string_view name,
                                               const AUID &classAUID) const {
    const auto &entry = parent.storageEntry();
    if (!entry)
        return std::nullopt;
    const CompoundFile &file = *impl_->compoundFile;
    auto id = file.childID(*entry, name);
    if (!id)
        return std::nullopt;
    AUID childClass;
    if (const std::uint32_t known = impl_->objectByDirID.find(*id); known != DirIDIndex::none) {
        childClass = impl_->objects[known]->classAUID();
    } else {
        const auto childEntry = file.entry(*id);
        if (!childEntry)
            return std::nullopt;
        try {
            auto raw = childEntry->classIDBytes();
            childClass = AUID::fromData(ByteView(raw.data(), raw.size()));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    const AAFObjectFactory wanted = factoryFor(impl_->classRegistry, classAUID);
    return wanted && factoryFor(impl_->classRegistry, childClass) == wanted;
}

CFBStream AAFDocument::openPropertiesStream(const AAFObject &object) const {
    const CompoundFile &file = *impl_->compoundFile;
    if (const auto &entry = object.storageEntry()) {
        auto stream = file.childEntry(*entry, "properties");
        if (stream && stream->objectType == CFBObjectType::stream)
            return CFBStream(file, *stream);
    }
    std::string path = childPath(object.storagePath(), "properties");
    auto entry = file.find(path);
    if (!entry)
        throw CFBError::notFound(path);
    if (entry->objectType != CFBObjectType::stream)
        throw CFBError::notAStream(path);
    return CFBStream(file, *entry);
}

PropertyStreamContents AAFDocument::propertyRecords(const std::string &streamPath,
                                                    PropertyStreamNotes *notes) const {
    const CompoundFile &file = *impl_->compoundFile;
    auto entry = file.find(streamPath);
    if (!entry)
        throw CFBError::notFound(streamPath);
    if (entry->objectType != CFBObjectType::stream)
        throw CFBError::notAStream(streamPath);
    Bytes bytes = CFBStream(file, *entry).readWanted(propertyStreamBytesUsed);
    auto slash = streamPath.rfind('/');
    std::string owner = (slash != std::string::npos && slash != 0) ? streamPath.substr(0, slash) : "/";
    return parsePropertyStream(bytes, impl_->propertyCatalog, impl_->typedefRegistry, &file, owner, notes);
}

std::vector<std::shared_ptr<Mob>> AAFDocument::Impl::contentMobs() {
    auto root = std::dynamic_pointer_cast<AAFRootObject>(self->object("/"));
    if (!root)
        return {};
    auto header = root->header();
    if (!header)
        return {};
    auto content = header->content();
    if (!content)
        return {};
    return content->mobs();
}

namespace {
template <typename T> std::vector<std::shared_ptr<T>> exactly(const std::vector<std::shared_ptr<Mob>> &mobs) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto &m : mobs) {
        if (!m)
            continue;
        const Mob &mob = *m; // typeid of `*m` would evaluate a call
        if (typeid(mob) == typeid(T))
            out.push_back(std::static_pointer_cast<T>(m));
    }
    return out;
}
} // namespace

std::vector<std::shared_ptr<CompositionMob>> AAFDocument::compositionMobs() {
    return exactly<CompositionMob>(impl_->contentMobs());
}
std::vector<std::shared_ptr<MasterMob>> AAFDocument::masterMobs() {
    return exactly<MasterMob>(impl_->contentMobs());
}
std::vector<std::shared_ptr<SourceMob>> AAFDocument::sourceMobs() {
    return exactly<SourceMob>(impl_->contentMobs());
}

AAFDocument::Impl::MobIndex::MobIndex(std::size_t capacity) {
    std::size_t slotCount = 16;
    while (slotCount < 2 * capacity)
        slotCount *= 2;
    slots.assign(slotCount, 0);
    mobs.reserve(capacity);
}

void AAFDocument::Impl::MobIndex::insertOrAssign(const MobID &mobID, std::shared_ptr<Mob> mob) {
    // Callers insert at most the capacity given, so a free slot always ends the probe.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = std::hash<MobID>{}(mobID)&mask;; i = (i + 1) & mask) {
        if (slots[i] == 0) {
            mobs.emplace_back(mobID, std::move(mob));
            slots[i] = static_cast<std::uint32_t>(mobs.size());
            return;
        }
        if (mobs[slots[i] - 1].first == mobID) {
            mobs[slots[i] - 1].second = std::move(mob);
            return;
        }
    }
}

const std::shared_ptr<Mob> *AAFDocument::Impl::MobIndex::find(const MobID &mobID) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = std::hash<MobID>{}(mobID)&mask; slots[i] != 0; i = (i + 1) & mask)
        if (mobs[slots[i] - 1].first == mobID)
            return &mobs[slots[i] - 1].second;
    return nullptr;
}

std::shared_ptr<Mob> AAFDocument::mob(const MobID &mobID) {
    if (!impl_->mobByMobID) {
        const auto all = impl_->contentMobs();
        Impl::MobIndex index(all.size());
        for (const auto &m : all) {
            const auto &dictionary = m->properties();
            auto v = dictionary.find(property_ids::MobMobID);
            if (v == dictionary.end())
                continue;
            if (const auto *id = v->second.get<MobID>())
                index.insertOrAssign(*id, m);
        }
        impl_->mobByMobID = std::move(index);
    }
    const std::shared_ptr<Mob> *found = impl_->mobByMobID->find(mobID);
    return found ? *found : nullptr;
}

std::shared_ptr<AAFObject> AAFDocument::resolve(const WeakRefKey &key) {
    if (key.resolvedPath)
        return object(*key.resolvedPath);
    if (key.weakrefIndex >= impl_->referencedPropertiesTable.size())
        return nullptr;
    const WeakRefPidPath &path = impl_->referencedPropertiesTable[key.weakrefIndex];
    auto &containers = impl_->weakRefContainers;
    if (containers.size() <= key.weakrefIndex)
        containers.resize(impl_->referencedPropertiesTable.size());
    auto &cached = containers[key.weakrefIndex];
    if (!cached)
        cached = object(path);
    const std::shared_ptr<AAFObject> &container = *cached;
    if (!container || path.pids.empty())
        return nullptr;
    return strongRefElement(key.key, *container, path.pids.back());
}

std::shared_ptr<AAFObject> AAFDocument::object(const WeakRefPidPath &pidPath) {
    auto root = std::dynamic_pointer_cast<AAFRootObject>(object("/"));
    if (!root)
        return nullptr;
    std::shared_ptr<AAFObject> current = root;
    if (pidPath.pids.size() < 2)
        return current;
    for (std::size_t i = 0; i + 1 < pidPath.pids.size(); ++i) {
        const auto &dictionary = current->properties();
        auto it = dictionary.find(pidPath.pids[i]);
        if (it == dictionary.end())
            return nullptr;
        const auto *ref = it->second.get<aafv::StrongRef>();
        if (!ref)
            return nullptr;
        std::string name = ref->storageName;
        current = child(*current, name);
        if (!current)
            return nullptr;
    }
    return current;
}

namespace {
bool keyMatches(const WeakRefKey::Key &weak, const std::optional<AAFRef::Key> &element) {
    if (!element)
        return false;
    if (const auto *a = std::get_if<AUID>(&weak)) {
        const auto *e = std::get_if<AUID>(&*element);
        return e && *e == *a;
    }
    const auto *m = std::get_if<MobID>(&weak);
    const auto *e = std::get_if<MobID>(&*element);
    return m && e && *e == *m;
}
} // namespace

std::shared_ptr<AAFObject> AAFDocument::strongRefElement(const WeakRefKey::Key &key, AAFObject &container,
                                                         std::optional<std::uint16_t> pid) {
    if (!pid)
        return nullptr;
    const auto &dictionary = container.properties();
    auto it = dictionary.find(*pid);
    if (it == dictionary.end())
        return nullptr;
    const auto elementWithKey = [&](const auto &collection) -> std::shared_ptr<AAFObject> {
        for (const auto &ref : collection.refs)
            if (keyMatches(key, ref.key))
                return container.referencedChild(collection.storageName(ref).view());
        return nullptr;
    };
    if (const auto *vec = it->second.get<aafv::StrongRefVector>())
        return elementWithKey(*vec);
    if (const auto *set = it->second.get<aafv::StrongRefSet>())
        return elementWithKey(*set);
    return nullptr;
}

std::optional<std::string> AAFDocument::parameterDefName(const AUID &auid) {
    if (!impl_->parameterDefNamesByAUID) {
        std::unordered_map<AUID, std::string> names;
        auto root = std::dynamic_pointer_cast<AAFRootObject>(object("/"));
        auto header = root ? root->header() : nullptr;
        auto dictionary = header ? header->dictionary() : nullptr;
        if (dictionary) {
            for (const auto &element :
                 dictionary->strongRefObjects(property_ids::DictionaryParameterDefinitions)) {
                if (!std::dynamic_pointer_cast<ParameterDef>(element))
                    continue;
                const auto &props = element->properties();
                auto id = props.find(property_ids::DefinitionObjectIdentification);
                auto name = props.find(property_ids::DefinitionObjectName);
                if (id == props.end() || name == props.end())
                    continue;
                const auto *a = id->second.get<AUID>();
                const auto *n = name->second.get<aafv::UTF16String>();
                if (a && n)
                    names[*a] = n->text;
            }
        }
        impl_->parameterDefNamesByAUID = std::move(names);
    }
    auto it = impl_->parameterDefNamesByAUID->find(auid);
    if (it == impl_->parameterDefNamesByAUID->end())
        return std::nullopt;
    return it->second;
}

namespace {
// Most property streams are a few hundred bytes in the mini stream: one
// whose chain there is intact is read in place from the mapped file (or
// copied into a buffer on the stack) without building a stream; the rest
// are read into that buffer when they fit, instead of a fresh heap block.
constexpr std::size_t kSmallStream = 1024;

template <typename Decode>
auto withPropertyBytes(const AAFDocument &document, const AAFObject &object, Decode &&decode) {
    const CompoundFile &file = document.compoundFile();
    std::array<std::uint8_t, kSmallStream> buffer;
    if (const auto &entry = object.storageEntry()) {
        if (const auto stream = file.childEntry(*entry, "properties");
            stream && stream->objectType == CFBObjectType::stream)
            if (const auto bytes =
                    CFBStream::readIntactMiniStream(file, *stream, std::span<std::uint8_t>(buffer)))
                return decode(*bytes);
    }
    CFBStream stream = document.openPropertiesStream(object);
    if (stream.size() <= kSmallStream) {
        const std::uint64_t n = stream.readInto(std::span<std::uint8_t>(buffer.data(), stream.size()));
        return decode(ByteView(buffer.data(), n));
    }
    Bytes bytes = stream.readWanted(propertyStreamBytesUsed);
    return decode(ByteView(bytes));
}

// The object's entry when its index streams may be looked up there.
const DirEntry *ownerEntry(const AAFObject &object) {
    return object.pathFindsEntry() ? &*object.storageEntry() : nullptr;
}
} // namespace

PropertyDictionary AAFDocument::Impl::decodeProperties(const AAFObject &object, PropertyStreamNotes *notes) {
    return withPropertyBytes(*self, object, [&](ByteView bytes) {
        return decodePropertyDictionary(bytes, propertyCatalog, typedefRegistry, compoundFile.get(),
                                        object.storagePath(), notes, ownerEntry(object));
    });
}

std::optional<AAFValue> AAFDocument::Impl::decodeProperty(const AAFObject &object, std::uint16_t pid,
                                                          PropertyStreamNotes *notes) {
    return withPropertyBytes(*self, object, [&](ByteView bytes) {
        return corvane::decodeProperty(bytes, pid, propertyCatalog, typedefRegistry, compoundFile.get(),
                                       object.storagePath(), notes, ownerEntry(object));
    });
}

namespace {
// A stream of more entries than this is read through its object: the check
// for a pid stored twice compares every pair.
constexpr std::uint64_t kPlainEntries = 16;

bool refersToStorages(const AAFValue &value) {
    return value.get<aafv::StrongRef>() || value.get<aafv::StrongRefVector>() ||
           value.get<aafv::StrongRefSet>() || value.get<aafv::WeakRefVector>() ||
           value.get<aafv::WeakRefSet>();
}
} // namespace

// Decoded as the object decodes its stream, but without the storage's place
// and without a dictionary of values that are dropped at once. A value that
// would need the place (a reference to other storages), a pid stored twice
// or a stream that does not decode sends the component back to its object.
// A weak reference (the data definition) is only checked as its decoder
// checks it: no plain value is read from one.
void AAFDocument::Impl::findPlainDecoders() {
    using Decoder = AAFValue (*)(ByteView);
    const std::array<Decoder, plainPids.size()> standard{decodeInt64Value, decodeMobIDTypeValue,
                                                         decodeUInt32Value, decodeInt64Value};
    for (std::uint16_t pid : plainPids) {
        const std::size_t i = *plainPidIndex(pid);
        const auto it = propertyCatalog.table.find(pid);
        const TypedefRegistry::Entry *entry =
            it == propertyCatalog.table.end() ? nullptr : typedefRegistry.find(it->second);
        plainDecoders[i] = entry && entry->decode ? entry : nullptr;
        const Decoder *decoder = plainDecoders[i] ? entry->decode.target<Decoder>() : nullptr;
        standardPlainDecoders[i] = decoder && *decoder == standard[i];
    }
}

namespace {
// What the standard decoder of a kept pid gives, read from its bytes without
// a value to build and drop; a length it refuses is refused alike.
void readStandardPlainValue(std::uint16_t pid, ByteView bytes, PlainComponent &plain) {
    const bool clip = plain.kind == PlainComponent::Kind::sourceClip;
    switch (pid) {
    case property_ids::ComponentLength:
        requireLength(bytes, 8, "Int64");
        plain.length = static_cast<std::int64_t>(u64le(bytes, 0));
        return;
    case property_ids::SourceReferenceSourceID: {
        const MobID id = decodeMobIDValue(bytes);
        if (clip)
            plain.sourceID = id;
        return;
    }
    case property_ids::SourceReferenceSourceMobSlotID:
        requireLength(bytes, 4, "UInt32");
        if (clip)
            plain.sourceMobSlotID = u32le(bytes, 0);
        return;
    case property_ids::SourceClipStartTime:
        requireLength(bytes, 8, "Int64");
        if (clip)
            plain.startTime = static_cast<std::int64_t>(u64le(bytes, 0));
        return;
    }
}
} // namespace

bool AAFDocument::Impl::readPlainValues(ByteView stream, PlainComponent &plain) const {
    try {
        const std::uint64_t n = storedPropertyEntryCount(stream);
        if (n > kPlainEntries)
            return false;
        std::array<std::uint16_t, kPlainEntries> pids;
        for (std::uint64_t i = 0; i < n; ++i) {
            pids[i] = storedPropertyEntryAt(stream, i).pid;
            for (std::uint64_t j = 0; j < i; ++j)
                if (pids[i] == pids[j])
                    return false;
        }
        bool plainValues = true;
        forEachStoredValue(stream, n, [&](const StoredPropertyEntry &e, ByteView bytes) {
            if (!plainValues)
                return;
            if (propertyFormatFromRaw(e.formatRaw) == AAFPropertyFormat::weakRef) {
                IndexStream::checkWeakReference(bytes);
                return;
            }
            // A kept value stored as data is decoded as decodeStoredValue
            // would, by the decoder found for its pid at the start.
            const TypedefRegistry::Entry *decoder = nullptr;
            if (propertyFormatFromRaw(e.formatRaw) == AAFPropertyFormat::data)
                if (const std::optional<std::size_t> kept = plainPidIndex(e.pid)) {
                    if (standardPlainDecoders[*kept]) {
                        readStandardPlainValue(e.pid, bytes, plain);
                        return;
                    }
                    decoder = plainDecoders[*kept];
                }
            const AAFValue value = decoder ? decoder->decode(bytes)
                                           : decodeStoredValue(e.pid, e.formatRaw, bytes, propertyCatalog,
                                                               typedefRegistry, nullptr, std::nullopt);
            if (refersToStorages(value)) {
                plainValues = false;
                return;
            }
            if (e.pid == property_ids::ComponentLength) {
                plain.length = int64Value(value).value_or(0);
            } else if (plain.kind == PlainComponent::Kind::sourceClip) {
                if (e.pid == property_ids::SourceReferenceSourceID) {
                    if (const auto *id = value.get<MobID>())
                        plain.sourceID = *id;
                } else if (e.pid == property_ids::SourceReferenceSourceMobSlotID) {
                    if (const auto *slot = value.get<std::uint32_t>())
                        plain.sourceMobSlotID = *slot;
                } else if (e.pid == property_ids::SourceClipStartTime) {
                    plain.startTime = int64Value(value).value_or(0);
                }
            }
        });
        return plainValues;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<PlainComponent> AAFDocument::plainComponent(const AAFObject &parent,
                                                          std::string_view collection, const AAFRef &ref) {
    const auto &parentEntry = parent.storageEntry();
    if (!parentEntry)
        return std::nullopt;
    const CompoundFile &file = *impl_->compoundFile;
    const auto entry = ref.localKey
                           ? file.elementChildEntry(*parentEntry, collection, *ref.localKey)
                           : file.childEntry(*parentEntry, ElementStorageName(collection, ref).view());
    if (!entry || entry->objectType != CFBObjectType::storage ||
        impl_->objectByDirID.find(entry->dirID) != DirIDIndex::none)
        return std::nullopt;

    // Made as a source clip or a filler: as the object would be made. Most
    // entries name one of the two classes themselves.
    const AUID classID = entry->classID();
    const Impl &impl = *impl_;
    const AAFObjectFactory made = classID == impl.sourceClipClass ? impl.sourceClipFactory
                                  : classID == impl.fillerClass   ? impl.fillerFactory
                                                                  : factoryFor(impl.classRegistry, classID);
    PlainComponent plain;
    if (made && made == impl.sourceClipFactory)
        plain.kind = PlainComponent::Kind::sourceClip;
    else if (made && made == impl.fillerFactory)
        plain.kind = PlainComponent::Kind::filler;
    else
        return std::nullopt;

    const auto stream = file.childEntry(*entry, "properties");
    if (!stream || stream->objectType != CFBObjectType::stream)
        return std::nullopt;
    std::array<std::uint8_t, kSmallStream> buffer;
    const auto bytes = CFBStream::readIntactMiniStream(file, *stream, std::span<std::uint8_t>(buffer));
    if (!bytes || !impl.readPlainValues(*bytes, plain))
        return std::nullopt;
    // Read and let go at once, as an object released after its track would
    // be: its pages count toward letting the file's pages go.
    ++impl_->releasedSincePages;
    return plain;
}

std::size_t AAFDocument::releaseUnusedObjects() {
    // Compacted in place: the kept objects move down over the released ones.
    // The released ones are destroyed only after every object was looked
    // at, so that what one of them held is judged as it stood at the call.
    // Walked with iterators, since a walk releases between its phases and
    // each release passes every live object: a deque's iterator steps more
    // cheaply than its index. A kept object is judged by its use count
    // alone, without reading the object itself.
    auto &objects = impl_->objects;
    auto &releasing = impl_->releasing;
    releasing.clear();
    const auto dirIDOf = [](const AAFObject &object) {
        const auto &entry = object.storageEntry();
        return entry ? entry->dirID : DirIDIndex::none;
    };
    const auto first = objects.begin();
    auto kept = first;
    for (auto it = first; it != objects.end(); ++it) {
        // A load that failed leaves no properties: such an object is kept.
        if (it->use_count() == 1 && !(*it)->holdsEmptyProperties()) {
            if (const std::uint32_t dirID = dirIDOf(**it); dirID != DirIDIndex::none) {
                impl_->objectByDirID.set(dirID, DirIDIndex::none);
                releasing.push_back(std::move(*it));
                continue;
            }
        }
        // An object that stays where it was keeps its index entry.
        if (kept != it) {
            if (const std::uint32_t dirID = dirIDOf(**it); dirID != DirIDIndex::none)
                impl_->objectByDirID.set(dirID, static_cast<std::uint32_t>(kept - first));
            *kept = std::move(*it);
        }
        ++kept;
    }
    objects.erase(kept, objects.end());
    const std::size_t released = releasing.size();
    releasing.clear();
    // The released objects' bytes were read from the mapped file; their pages
    // need not stay in this process's memory either, once there are many.
    impl_->releasedSincePages += released;
    if (impl_->releasedSincePages >= objectsPerPageRelease &&
        impl_->compoundFile->fileBytes()->size() > pagesHeldThroughWalkBytes)
        releaseFilePages();
    return released;
}

void AAFDocument::releaseFilePages() {
    impl_->compoundFile->fileBytes()->releaseResidentPages();
    impl_->releasedSincePages = 0;
}

} // namespace corvane
