#pragma once
// The file's own class, property and type definitions ("/MetaDictionary-1").
#include "Corvane/storage/base/AUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class AAFDocument;

// A collection property reached from the root object: every pid but the last
// names a single strong reference to follow, the last names the collection.
struct WeakRefPidPath {
    std::vector<std::uint16_t> pids;
    friend bool operator==(const WeakRefPidPath &, const WeakRefPidPath &) = default;
};

// Orders AUIDs as their lowercase GUID texts compare.
struct AUIDTextOrder {
    bool operator()(const AUID &a, const AUID &b) const;
};

struct MetaDictionaryData {
    struct ClassDef {
        AUID auid;
        std::string name;
        std::optional<AUID> parentAUID;
        bool isConcrete = false;
        friend bool operator==(const ClassDef &, const ClassDef &) = default;
    };
    struct PropertyDef {
        AUID auid;
        std::string name;
        std::uint16_t pid = 0;
        AUID typedefAUID;
        bool isOptional = false;
        bool isUnique = false;
        friend bool operator==(const PropertyDef &, const PropertyDef &) = default;
    };
    struct TypeDefMetadata {
        AUID auid;
        std::string name;
        friend bool operator==(const TypeDefMetadata &, const TypeDefMetadata &) = default;
    };

    std::unordered_map<AUID, ClassDef> classDefs;
    std::unordered_map<AUID, TypeDefMetadata> typeDefs;
    // Per class, the properties it declares itself, by ascending storage name.
    // Kept in the text order of the class ids, which is also the order the
    // two queries visit.
    std::map<AUID, std::vector<PropertyDef>, AUIDTextOrder> propertyDefsByClass;
    std::unordered_map<std::uint16_t, WeakRefPidPath> weakRefIndexToPidPath;

    // The pid of the first property definition with that AUID or name.
    std::optional<std::uint16_t> pid(const AUID &propertyAUID) const;
    std::optional<std::uint16_t> pid(const std::string &propertyName) const;
};

// One definition at a storage path; throw the stream's error, or
// AAFPropertyError::unsupportedStreamPath(path) when a required property is missing.
MetaDictionaryData::PropertyDef parsePropertyDefinition(const std::string &path, AAFDocument &document);
MetaDictionaryData::TypeDefMetadata parseTypeDefinition(const std::string &path, AAFDocument &document);

// Reads "/MetaDictionary-1" into the document and extends its property catalog.
// Throws the reader's error when the meta-dictionary's own stream fails.
void loadMetaDictionary(AAFDocument &document);

} // namespace corvane

template <> struct std::hash<corvane::WeakRefPidPath> {
    std::size_t operator()(const corvane::WeakRefPidPath &p) const noexcept {
        std::size_t h = std::hash<std::size_t>{}(p.pids.size());
        for (auto pid : p.pids)
            h = h * 1099511628211ull ^ pid;
        return h;
    }
};
