#pragma once
// The walk result dictionary: the untyped tree between the composition walk
// (Corvane/walk/CompositionWalk, which builds it) and the parsed document.
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/CompositionWalk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class AAFDocument;
class EssenceData;

// Stores a present value under the key; an absent one removes the key.
void setDictionaryValue(std::optional<AnyValue> value, const std::string &key, AnyDict &dictionary);

// Essence index to the EssenceData object that holds an embedded essence's bytes.
std::map<std::int64_t, std::shared_ptr<EssenceData>> buildEssenceDataMap(const AnyDict &walkResult,
                                                                         AAFDocument &document);

} // namespace corvane
