// The source-reference records of clips: the master or source mob slot a
// clip plays, its edit rate and origin, and the essence it links to. Records
// are shared: every clip that plays the same mob slot holds one.
#include "Corvane/walk/SourceReferences.h"

#include "Corvane/walk/WalkValues.h"

#include "Corvane/storage/model/AAFClasses.h"

#include <algorithm>
#include <bit>

namespace corvane {

std::optional<AnyDict> SourceReferences::sourceReferenceRecord(SourceReference &reference,
                                                               std::int64_t channel,
                                                               const ResolvedSourceTarget *target) {
    // Goes through the shared node, so the record is built at most once per key; the caller gets
    // its own AnyDict out of it.
    AnyValue node = sourceReferenceNode(reference, channel, target);
    if (node.isNull())
        return std::nullopt;
    return *std::as_const(node).asDict();
}

AnyValue SourceReferences::sourceReferenceNode(SourceReference &reference, std::int64_t channel,
                                               const ResolvedSourceTarget *target) {
    CachedRecord *cached = cachedRecord(&reference, channel, target);
    return cached ? cached->node : AnyValue::null();
}

AnyValue SourceReferences::sourceReferenceListNode(SourceReference &reference, std::int64_t channel,
                                                   const ResolvedSourceTarget *target) {
    return listNode(cachedRecord(&reference, channel, target));
}

AnyValue SourceReferences::sourceReferenceListNode(const ResolvedSourceTarget &target, std::int64_t channel) {
    // The null reference is allowed because cachedRecord reads it only when no target is given.
    return listNode(cachedRecord(nullptr, channel, &target));
}

AnyValue SourceReferences::listNode(CachedRecord *cached) {
    if (!cached)
        return AnyValue::list({});
    // Built on the first request and kept in the cached record, so later calls for the same key
    // return the same shared list.
    if (cached->list.isNull()) {
        AnyList list;
        list.push_back(cached->node);
        cached->list = AnyValue::sharedList(std::move(list));
    }
    return cached->list;
}

// Finds the record for the mob, slot and channel a reference ends at, or builds and indexes it.
// The work runs in three steps: settle the target, probe the table, then append a record and enter
// its index. Returns null only when the reference leads to no mob.
SourceReferences::CachedRecord *SourceReferences::cachedRecord(SourceReference *reference,
                                                               std::int64_t channel,
                                                               const ResolvedSourceTarget *target) {
    std::shared_ptr<Mob> mob;
    std::uint32_t slotID = 0;
    ResolvedSourceTarget resolved;
    if (!target) {
        auto direct = reference->sourceMob();
        // A reference straight into a master or source mob already names its target, so the chain
        // is resolved only for compositions, other mobs and a missing mob.
        if (direct && (isExactly<MasterMob>(*direct) || isExactly<SourceMob>(*direct))) {
            mob = direct;
            slotID = reference->sourceMobSlotID();
        } else {
            resolved = SourceResolution::resolveSourceChain(*reference, &context_);
            target = &resolved;
        }
    }
    if (target) {
        if (!target->targetMob)
            return nullptr;
        mob = target->targetMob;
        slotID = target->slotID;
    }

    const auto key = std::make_tuple(static_cast<const Mob *>(mob.get()), slotID, channel);
    if (!recordSlots_.empty()) {
        const std::size_t mask = recordSlots_.size() - 1;
        // Linear probing: start at the hashed slot and step on, wrapping through the mask, until
        // the key matches or a free slot proves it absent. Records are not removed here, so no gap
        // can cut a probe short.
        for (std::size_t slot = recordSlot(key, mask); recordSlots_[slot] != 0; slot = (slot + 1) & mask) {
            auto &[storedKey, record] = referenceRecords_[recordSlots_[slot] - 1];
            if (storedKey == key)
                return &record;
        }
    }

    std::optional<MobID> masterID, sourceID;
    std::optional<aafv::Rational> editRate;
    std::int64_t origin = 0;
    std::shared_ptr<const AAFObject> masterSlot, masterSegment;
    // For a master mob the source ID comes from the clip in its slot; for a source mob it is the
    // mob's own and the master ID stays absent. A target of another kind, such as a composition
    // where the chain broke off, gets neither.
    if (isExactly<MasterMob>(*mob)) {
        masterID = mob->mobID();
        MasterSlotFacts facts = masterSlotFacts(*mob, slotID);
        sourceID = facts.sourceID;
        editRate = facts.editRate;
        origin = facts.origin;
        masterSlot = std::move(facts.slot);
        masterSegment = std::move(facts.segment);
    } else if (isExactly<SourceMob>(*mob)) {
        sourceID = mob->mobID();
    }

    AnyDict r;
    r.reserve(8);
    // Linked to its essence once the walk has read them all.
    r.set("essence_index", AnyValue::null());
    r.set("channel", AnyValue::integer(channel));
    r.set("source_mob_id", context_.mobIDNode(sourceID));
    r.set("master_mob_id", context_.mobIDNode(masterID));
    r.set("source_mob_slot_id", AnyValue::integer(slotID));
    r.set("master_mob_slot_id", AnyValue::integer(slotID));
    r.set("slot_edit_rate", recordOrNull(rationalRecord(editRate)));
    r.set("slot_origin_edit_units", AnyValue::integer(origin));
    // Made in place: a record is never moved, so no half-made value is ever
    // copied out of one.
    CachedRecord &record =
        referenceRecords_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::tuple<>())
            .second;
    record.mob = std::shared_ptr<const AAFObject>(mob);
    record.masterSlot = std::move(masterSlot);
    record.masterSegment = std::move(masterSegment);
    record.node = AnyValue::sharedDict(std::move(r));
    // At most half the slots are taken, so that a free slot ends every probe.
    const bool grow = 2 * referenceRecords_.size() > recordSlots_.size();
    // The size must stay a power of two, since the mask is size - 1. The first record makes 64
    // slots, which serve up to 32 records; the 33rd gives 66 > 64 and grows the table to
    // bit_ceil(132) = 256.
    if (grow)
        recordSlots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * referenceRecords_.size())), 0);
    const std::size_t mask = recordSlots_.size() - 1;
    // After growth the table is empty and every record is entered again; otherwise only the new
    // last one is. Index i is stored as i + 1 because 0 marks a free slot.
    for (std::size_t i = grow ? 0 : referenceRecords_.size() - 1; i < referenceRecords_.size(); ++i) {
        std::size_t slot = recordSlot(referenceRecords_[i].first, mask);
        while (recordSlots_[slot] != 0)
            slot = (slot + 1) & mask;
        recordSlots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
    // The pointer stays valid as more records arrive, because appending to a deque does not move
    // its elements.
    return &referenceRecords_.back().second;
}

// Mixes address, slot ID and channel one after another, so that each changes the result. The
// multiplications carry differences upward, and the final shift folds the high half back down,
// because the mask keeps only low bits.
std::size_t SourceReferences::recordSlot(const RecordKey &key, std::size_t mask) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(std::get<0>(key));
    h = (h ^ std::get<1>(key)) * 0x9E3779B97F4A7C15u;
    h = (h ^ static_cast<std::uint64_t>(std::get<2>(key))) * 0xD6E8FEB86659FD93u;
    return static_cast<std::size_t>(h ^ (h >> 32)) & mask;
}

// Looks the slot up by its exact ID, with no fallback to another slot. If there is none, all facts
// keep their defaults: no source ID, no edit rate, origin 0.
SourceReferences::MasterSlotFacts SourceReferences::masterSlotFacts(Mob &master, std::uint32_t slotID) {
    MasterSlotFacts facts;
    if (auto slot = SourceResolution::slotWithID(master, slotID)) {
        auto segment = slot->segment();
        if (segment && isExactly<SourceClip>(*segment)) {
            auto *timeline = dynamic_cast<TimelineMobSlot *>(slot.get());
            // The origin is taken only when the clip's source mob is found, the edit rate from any
            // timeline slot holding a source clip.
            if (auto sourceMob = static_cast<SourceClip &>(*segment).sourceMob()) {
                facts.sourceID = sourceMob->mobID();
                if (timeline)
                    facts.origin = timeline->origin();
            }
            if (timeline)
                facts.editRate = timeline->editRate();
        }
        // Slot and segment are handed over even when the segment is not a source clip. The moves
        // come last because the code above still reads both.
        facts.segment = std::move(segment);
        facts.slot = std::move(slot);
    }
    return facts;
}

} // namespace corvane
