// The walker frame: what the track walk keeps between tracks, and essence
// registration.
#include "Corvane/walk/Walker.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/StandardDefinitions.h"

#include <cmath>
#include <limits>

namespace corvane {

Walker::Walker(std::shared_ptr<AAFDocument> doc) : WalkContext(std::move(doc)) {}

Walker::~Walker() = default;

void Walker::releaseUnusedObjects() {
    emitVisited_.clear();
    document->releaseUnusedObjects();
}

namespace {

// (hex, slot id) of an essence record's identifier and slot keys, when both hold.
std::optional<Walker::MobSlotKey> essenceKey(const AnyDict &record, std::string_view idKey,
                                             std::string_view slotKey) {
    const AnyValue *id = record.find(idKey);
    const AnyValue *slot = record.find(slotKey);
    if (!id || !slot || !id->asDict() || !slot->asInt())
        return std::nullopt;
    const AnyValue *hex = id->asDict()->find("hex");
    if (!hex || !hex->asText())
        return std::nullopt;
    return Walker::MobSlotKey{*hex->asText(), slot->asInt()->value};
}

} // namespace

void Walker::registerEssence(AnyDict record) {
    referenceRecords_.clear(); // their essence indexes may change
    const auto index = static_cast<std::int64_t>(essences.size());
    record.set("index", AnyValue::integer(index));
    if (auto key = essenceKey(record, "master_mob_id", "master_mob_slot_id"))
        essenceIndexByMaster[*key] = index;
    if (auto key = essenceKey(record, "source_mob_id", "source_mob_slot_id"))
        essenceIndexBySource[*key] = index;
    essences.push_back(std::move(record));
}

} // namespace corvane
