/*
 * Reads the class, property and type definitions that a file carries about itself and hands them
 * to the document as one set of lookup tables. The load starts at the meta-dictionary's own
 * stream, takes the element names of its class and type collections, and parses the storage behind
 * each name; a class parse goes on to the property definitions stored beneath it. Parsers work on
 * records already reduced to one per pid, and throw when a required property is missing. A failing
 * class or type is recorded and passed over, while a failure of the top stream reaches the caller.
 * The property catalog is extended from the finished tables before they are moved into the
 * document.
 */
#include "Corvane/storage/model/MetaDictionary.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/cfb/CFBStream.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

bool AUIDTextOrder::operator()(const AUID &a, const AUID &b) const {
    // The text form shows Data1, Data2 and Data3 as numbers and the last eight
    // bytes in stored order, all at fixed width; comparing those fields in
    // that order is comparing the texts.
    auto data1 = [](const AUID &x) { return static_cast<std::uint32_t>(x.lo); };
    // Data1 fills the low 32 bits of lo, Data2 bits 32 to 47 and Data3 the top 16, so the casts
    // cut off whatever lies above each field.
    auto data2 = [](const AUID &x) { return static_cast<std::uint16_t>(x.lo >> 32); };
    auto data3 = [](const AUID &x) { return static_cast<std::uint16_t>(x.lo >> 48); };
    if (data1(a) != data1(b))
        return data1(a) < data1(b);
    if (data2(a) != data2(b))
        return data2(a) < data2(b);
    if (data3(a) != data3(b))
        return data3(a) < data3(b);
    // The low byte of hi comes first in the text, so it must weigh most. For example hi = 0x01
    // swaps to 0x0100000000000000 and hi = 0x0200 to 0x0002000000000000, so the first sorts after
    // the second although it is the smaller number.
    return __builtin_bswap64(a.hi) < __builtin_bswap64(b.hi);
}

// A linear scan over the classes in class-id text order and, within a class, by storage name. That
// fixed order decides the answer when several definitions match.
std::optional<std::uint16_t> MetaDictionaryData::pid(const AUID &propertyAUID) const {
    for (const auto &[cls, defs] : propertyDefsByClass)
        for (const auto &def : defs)
            if (def.auid == propertyAUID)
                return def.pid;
    return std::nullopt;
}

// The name must match exactly, case included. When two classes declare the same property name, the
// class whose id text sorts first supplies the pid.
std::optional<std::uint16_t> MetaDictionaryData::pid(const std::string &propertyName) const {
    for (const auto &[cls, defs] : propertyDefsByClass)
        for (const auto &def : defs)
            if (def.name == propertyName)
                return def.pid;
    return std::nullopt;
}

namespace {

constexpr const char *metaDictionaryPath = "/MetaDictionary-1";

// One parsed class before it is split over two tables; auid is the key in both, which keeps a
// class and its property list together.
struct ParsedClassDef {
    AUID auid;
    MetaDictionaryData::ClassDef classDef;
    std::vector<MetaDictionaryData::PropertyDef> properties;
};

// The storage names of a strong collection's elements, in stored order.
std::optional<std::vector<std::string>> elementStorageNames(const AAFValue &value) {
    const auto names = [](const auto &collection) {
        std::vector<std::string> out;
        out.reserve(collection.refs.size());
        for (const auto &ref : collection.refs)
            out.push_back(collection.storageName(ref).str());
        return out;
    };
    if (const auto *set = value.get<aafv::StrongRefSet>())
        return names(*set);
    if (const auto *vec = value.get<aafv::StrongRefVector>())
        return names(*vec);
    // Absent means the value is not a strong collection at all; an empty collection gives an empty
    // list instead.
    return std::nullopt;
}

// The records of the stream of the storage at `path`, one per pid: a pid
// stored more than once keeps its last entry, as an object's property
// dictionary does, and the repeat is recorded against `kind`.
std::vector<PropertyRecord> lastRecordOfEachPid(const std::string &path, AAFDocument &document,
                                                const char *kind) {
    PropertyStreamNotes notes;
    // The root needs its own case, since appending to "/" would give "//properties".
    std::vector<PropertyRecord> records =
        document.propertyRecords(path == "/" ? "/properties" : path + "/properties", &notes).records;
    if (notes.repeatedPids.empty())
        return records;
    if (const auto &sink = document.diagnostics())
        recordRepeatedPids(*sink, path, kind, notes.repeatedPids);
    // Maps each pid to the index of its last record. Pids 5, 6, 5 give 5 -> 2 and 6 -> 1, so the
    // loop below keeps records 1 and 2 and the result reads 6, 5.
    std::unordered_map<std::uint16_t, std::size_t> last;
    for (std::size_t i = 0; i < records.size(); ++i)
        last[records[i].pid] = i;
    std::vector<PropertyRecord> kept;
    kept.reserve(last.size());
    // Stored order is kept among the survivors. Moving a record out is harmless here because each
    // index is visited once and its pid is read before the move.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (last[records[i].pid] == i)
            kept.push_back(std::move(records[i]));
    return kept;
}

AAFPropertyError incomplete(const std::string &path) {
    return AAFPropertyError::unsupportedStreamPath(path);
}

// Gives the key of a weak reference only when that key is an AUID; another value case or another
// kind of key gives absent.
std::optional<AUID> weakRefAUIDKey(const AAFValue &value) {
    const auto *ref = value.get<aafv::WeakRef>();
    if (!ref)
        return std::nullopt;
    if (const auto *auid = std::get_if<AUID>(&ref->key.key))
        return *auid;
    return std::nullopt;
}

// Every definition carries its identification (0x0005) and name (0x0006);
// true when the record was one of them.
bool takeIdentification(const PropertyRecord &record, std::optional<AUID> &id,
                        std::optional<std::string> &name) {
    // A matching pid returns true even when its value has the wrong case. The field then stays
    // unset, and the parser's check for required fields rejects the definition.
    if (record.pid == property_ids::MetaDefinitionIdentification) {
        if (const auto *a = record.value.get<AUID>())
            id = *a;
        return true;
    }
    if (record.pid == property_ids::MetaDefinitionName) {
        if (const auto *s = record.value.get<aafv::UTF16String>())
            name = s->text;
        return true;
    }
    return false;
}

} // namespace

MetaDictionaryData::TypeDefMetadata parseTypeDefinition(const std::string &path, AAFDocument &document) {
    std::optional<AUID> id;
    std::optional<std::string> name;
    // The result of takeIdentification is not needed, as a type definition uses no other property.
    for (const auto &record : lastRecordOfEachPid(path, document, "TypeDefinition"))
        takeIdentification(record, id, name);
    if (!id || !name)
        throw incomplete(path);
    return {*id, *name};
}

MetaDictionaryData::PropertyDef parsePropertyDefinition(const std::string &path, AAFDocument &document) {
    std::optional<AUID> id, type;
    std::optional<std::string> name;
    std::optional<std::uint16_t> pid;
    bool isOptional = false, isUnique = false;
    for (const auto &record : lastRecordOfEachPid(path, document, "PropertyDefinition")) {
        if (takeIdentification(record, id, name))
            continue;
        const AAFValue &v = record.value;
        switch (record.pid) {
        case property_ids::PropertyDefinitionType:
            // The type may be stored as a weak reference keyed by AUID or as a plain AUID; both
            // end up as the same id.
            if (auto key = weakRefAUIDKey(v))
                type = *key;
            else if (const auto *a = v.get<AUID>())
                type = *a;
            break;
        case property_ids::PropertyDefinitionIsOptional:
            if (const auto *b = v.get<bool>())
                isOptional = *b;
            break;
        case property_ids::PropertyDefinitionLocalIdentification:
            // Only an unsigned 16-bit value counts. Any other case leaves pid unset and makes the
            // definition incomplete.
            if (const auto *p = v.get<std::uint16_t>())
                pid = *p;
            break;
        case property_ids::PropertyDefinitionIsUniqueIdentifier:
            if (const auto *b = v.get<bool>())
                isUnique = *b;
            break;
        default:
            break;
        }
    }
    // The two flags are not required and stay false when absent, but a definition without id,
    // name, type or pid cannot serve the lookups or the catalog.
    if (!id || !name || !type || !pid)
        throw incomplete(path);
    return {*id, *name, *pid, *type, isOptional, isUnique};
}

namespace {

ParsedClassDef parseClassDefinition(const std::string &path, AAFDocument &document) {
    std::optional<AUID> id;
    std::optional<std::string> name;
    std::optional<AUID> parent;
    bool hasProperties = false;
    bool isConcrete = false;
    for (const auto &record : lastRecordOfEachPid(path, document, "ClassDefinition")) {
        if (takeIdentification(record, id, name))
            continue;
        const AAFValue &v = record.value;
        switch (record.pid) {
        case property_ids::ClassDefinitionParentClass:
            if (auto key = weakRefAUIDKey(v))
                parent = *key;
            break;
        case property_ids::ClassDefinitionProperties:
            // The set only answers whether there are properties to look for. An absent or empty
            // set skips the scan of child storages altogether.
            if (const auto *set = v.get<aafv::StrongRefSet>(); set && !set->refs.empty())
                hasProperties = true;
            break;
        case property_ids::ClassDefinitionIsConcrete:
            if (const auto *b = v.get<bool>())
                isConcrete = *b;
            break;
        default:
            break;
        }
    }
    // The parent may be absent and is then kept as an empty optional; only the id and the name are
    // required.
    if (!id || !name)
        throw incomplete(path);

    ParsedClassDef parsed{*id, {*id, *name, parent, isConcrete}, {}};
    if (!hasProperties)
        return parsed;
    const CompoundFile &file = document.compoundFile();
    auto storage = file.find(path);
    if (!storage)
        return parsed;
    // The property definitions are the class storage's own child storages;
    // the set's index is not consulted.
    std::vector<std::string> names;
    // Streams such as the class's own "properties" are passed over by the storage test, and the
    // brace test leaves out storages whose names carry no "{".
    for (const auto &[childName, entry] : file.children(*storage))
        if (entry.objectType == CFBObjectType::storage && childName.find('{') != std::string::npos)
            names.push_back(childName);
    // Sorting makes the list independent of the directory's order, which matters because the first
    // match wins in the pid lookups and in the catalog. The comparison is by character, so "P{10}"
    // comes before "P{2}".
    std::sort(names.begin(), names.end());
    for (const auto &childName : names) {
        // The try stands inside the loop, so one bad property definition costs the class only that
        // property.
        try {
            parsed.properties.push_back(parsePropertyDefinition(path + "/" + childName, document));
        } catch (const std::exception &) {
            // An unreadable or incomplete property definition is skipped.
        }
    }
    return parsed;
}

void recordUnreadable(AAFDocument &document, const std::string &kind, const std::string &path,
                      const std::exception &error) {
    // Without a sink the failure goes unrecorded, but the caller still carries on with the next
    // definition.
    if (const auto &sink = document.diagnostics())
        sink->record(diagnostic_codes::dictionaryDefinitionUnreadable, path,
                     kind + " unreadable: " + errorDescription(error), {{"path", path}}, false);
}

} // namespace

void loadMetaDictionary(AAFDocument &document) {
    const CompoundFile &file = document.compoundFile();
    // A file without a meta-dictionary is valid input: the document's tables and catalog are left
    // as they were.
    if (!file.find(metaDictionaryPath))
        return;
    // This read stands outside the per-definition try blocks, so its error leaves the function
    // before the document's tables or catalog are changed.
    const std::vector<PropertyRecord> records =
        lastRecordOfEachPid(metaDictionaryPath, document, "MetaDictionary");

    MetaDictionaryData data;
    for (const auto &record : records) {
        if (record.pid != property_ids::MetaDictionaryClassDefinitions &&
            record.pid != property_ids::MetaDictionaryTypeDefinitions)
            continue;
        const auto names = elementStorageNames(record.value);
        if (!names)
            continue;
        // A damaged or hostile index may name one element many times; each
        // definition storage is read once, as reading it again gives the same.
        std::unordered_set<std::string> visited;
        for (const auto &name : *names) {
            if (!visited.insert(name).second)
                continue;
            std::string path = std::string(metaDictionaryPath) + "/" + name;
            if (record.pid == property_ids::MetaDictionaryClassDefinitions) {
                try {
                    ParsedClassDef parsed = parseClassDefinition(path, document);
                    // If two storages define the same class id, the later one in the collection's
                    // stored order replaces the earlier in both tables, so a class is never paired
                    // with the property list of another definition.
                    data.classDefs.insert_or_assign(parsed.auid, parsed.classDef);
                    data.propertyDefsByClass.insert_or_assign(parsed.auid, std::move(parsed.properties));
                } catch (const std::exception &error) {
                    recordUnreadable(document, "ClassDefinition", path, error);
                }
            } else {
                // Each definition has its own try, so the ones already gathered survive a failure
                // and those after it are still read.
                try {
                    auto typeDef = parseTypeDefinition(path, document);
                    data.typeDefs.insert_or_assign(typeDef.auid, typeDef);
                } catch (const std::exception &error) {
                    recordUnreadable(document, "TypeDefinition", path, error);
                }
            }
        }
    }

    // Extension pids join the catalog; built-in entries and earlier classes
    // (in class-id text order) win.
    PropertyCatalog &catalog = document.propertyCatalog();
    // try_emplace leaves an existing pid untouched. If two classes declare the same new pid with
    // types A and B, the class whose id text sorts first enters A and the second attempt does
    // nothing.
    for (const auto &[cls, defs] : data.propertyDefsByClass)
        for (const auto &def : defs)
            catalog.table.try_emplace(def.pid, def.typedefAUID);
    // The move must come after the catalog loop, which still reads data.
    document.setMetaDictionary(std::move(data));
}

} // namespace corvane
