/*
 * Joins the walk's untyped result tree to the document's stored objects. The map builder first
 * indexes the document's essence objects by the hex text of their MobID, then looks up each
 * embedded record of the tree there. Records or objects lacking a needed field, or holding it as
 * another kind, are passed over, so a malformed tree gives a smaller map instead of an error.
 */
#include "Corvane/parser/front/WalkResultDictionary.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/WalkValues.h"

namespace corvane {

void setDictionaryValue(std::optional<AnyValue> value, const std::string &key, AnyDict &dictionary) {
    if (value)
        dictionary.set(key, std::move(*value));
    else
        dictionary.erase(key);
}

std::map<std::int64_t, std::shared_ptr<EssenceData>> buildEssenceDataMap(const AnyDict &walkResult,
                                                                         AAFDocument &document) {
    std::map<std::int64_t, std::shared_ptr<EssenceData>> result;
    std::map<std::string, std::shared_ptr<EssenceData>> byHex;
    if (auto content = documentContent(document)) {
        for (const auto &data : content->essenceData()) {
            const auto &props = data->properties();
            auto it = props.find(property_ids::EssenceDataMobID);
            auto *id = it == props.end() ? nullptr : it->second.get<MobID>();
            if (!id)
                continue;
            // When two objects carry the same MobID, the later one replaces the earlier.
            byHex[id->urnHex()] = data;
        }
    }
    const AnyValue *essences = walkResult.find("essences");
    if (!essences || !essences->asList())
        return result;
    for (const auto &value : *essences->asList()) {
        const AnyDict *record = value.asDict();
        if (!record)
            continue;
        const AnyValue *index = record->find("index");
        const AnyValue *embedded = record->find("is_embedded");
        const AnyValue *source = record->find("source_mob_id");
        // Each pointer is tested before it is followed; the final is_embedded test reads the flag
        // itself, so a stored false is skipped just like a missing one.
        if (!index || !index->asInt() || !embedded || !embedded->asBool() || !*embedded->asBool() ||
            !source || !source->asDict())
            continue;
        const AnyValue *hex = source->asDict()->find("hex");
        if (!hex || !hex->asText())
            continue;
        auto found = byHex.find(*hex->asText());
        // An index repeated in the list keeps the object of its last matching record.
        if (found != byHex.end())
            result[index->asInt()->value] = found->second;
    }
    return result;
}

} // namespace corvane
