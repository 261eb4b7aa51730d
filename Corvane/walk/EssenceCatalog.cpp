/*
 * Numbers essence records as they are added and finds those numbers again by mob hex and slot id.
 * The keys come from the record's own fields, and a lookup tries the master map before the source
 * map.
 */
#include "Corvane/walk/EssenceCatalog.h"

namespace corvane {

namespace {

// (hex, slot id) of an essence record's identifier and slot keys, when both hold.
std::optional<EssenceCatalog::MobSlotKey> essenceKey(const AnyDict &record, std::string_view idKey,
                                                     std::string_view slotKey) {
    const AnyValue *id = record.find(idKey);
    const AnyValue *slot = record.find(slotKey);
    // A null or wrongly typed id or slot gives no key: the record is still stored, but that map
    // does not lead to it.
    if (!id || !slot || !id->asDict() || !slot->asInt())
        return std::nullopt;
    const AnyValue *hex = id->asDict()->find("hex");
    if (!hex || !hex->asText())
        return std::nullopt;
    return EssenceCatalog::MobSlotKey{*hex->asText(), slot->asInt()->value};
}

} // namespace

void EssenceCatalog::add(AnyDict record) {
    // The size before the append is the record's position: with two records held, the new one gets
    // 2.
    const auto index = static_cast<std::int64_t>(records.size());
    record.set("index", AnyValue::integer(index));
    if (auto key = essenceKey(record, "master_mob_id", "master_mob_slot_id"))
        indexByMaster[*key] = index;
    if (auto key = essenceKey(record, "source_mob_id", "source_mob_slot_id"))
        indexBySource[*key] = index;
    // Moved only now, because both keys are read from the record above.
    records.push_back(std::move(record));
}

std::optional<std::int64_t> EssenceCatalog::indexFor(const std::string *masterHex,
                                                     std::optional<std::int64_t> masterSlot,
                                                     const std::string *sourceHex,
                                                     std::optional<std::int64_t> sourceSlot) const {
    if (masterHex && masterSlot) {
        auto it = indexByMaster.find(MobSlotKeyView{*masterHex, *masterSlot});
        if (it != indexByMaster.end())
            return it->second;
    }
    // Also reached when a complete master key was given but is not filed, so the source can still
    // decide.
    if (sourceHex && sourceSlot) {
        auto it = indexBySource.find(MobSlotKeyView{*sourceHex, *sourceSlot});
        if (it != indexBySource.end())
            return it->second;
    }
    return std::nullopt;
}

} // namespace corvane
