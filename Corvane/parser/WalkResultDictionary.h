#pragma once
// The walk result dictionary: the untyped tree between the composition walk
// and the parsed document. One call seeds the head keys, drives every walk
// phase over the opened document in its fixed order and stamps the duration.
#include "Corvane/storage/AnyValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class AAFDocument;
class EssenceData;

// Never fails: what the walk cannot read ends up as diagnostics and walk
// errors inside the tree. Leaves the document's selected composition set.
AnyDict buildWalkerDictionary(AAFDocument &document);

// Stores a present value under the key; an absent one removes the key.
void setDictionaryValue(std::optional<AnyValue> value, const std::string &key, AnyDict &dictionary);

// Essence index to the EssenceData object that holds an embedded essence's bytes.
std::map<std::int64_t, std::shared_ptr<EssenceData>> buildEssenceDataMap(const AnyDict &walkResult,
                                                                          AAFDocument &document);

// The storage path of a child: "/" + name under the root (or an empty path),
// else path + "/" + name.
std::string joinStoragePath(const std::string &path, const std::string &name);

} // namespace corvane
