#pragma once
// The built-in AAF classes and the per-document map from class id to factory.
#include "Corvane/storage/base/AUID.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class AAFDocument;
class AAFObject;

using AAFObjectFactory = std::shared_ptr<AAFObject> (*)(std::string storagePath, AUID classAUID,
                                                        AAFDocument *document);

struct BuiltinClass {
    std::string_view name;
    std::string_view parent;
    AUID auid;
    AAFObjectFactory factory;
};

// The 63 built-in classes in registration order, ids parsed once per process.
const std::vector<BuiltinClass> &builtinClasses();
// The class id of a built-in class by name ("SourceClip"), or absent.
std::optional<AUID> builtinClassID(std::string_view name);
// The class id of the root storage.
AUID rootClassID();

struct AAFClassRegistry {
    std::unordered_map<AUID, AAFObjectFactory> table;

    // Enters every built-in class under its id, replacing existing entries.
    void registerBuiltinClasses();
    // A new object of the registered class, or a plain AAFObject carrying classAUID.
    std::shared_ptr<AAFObject> makeObject(const AUID &classAUID, std::string storagePath,
                                          AAFDocument *document) const;
};

} // namespace corvane
