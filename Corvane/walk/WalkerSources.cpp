// Following a clip's source reference through compositions down to the master
// or source mob it plays, and linking source references to essence records.
#include "Corvane/walk/Walker.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/StandardDefinitions.h"

namespace corvane {

namespace {

// The placeholder stands for both a missing and an empty usage code, so every entry in the hop
// list has text after the colon.
std::string hopUsageText(Mob &mob) {
    auto usage = mob.usageCode();
    if (!usage || usage->empty())
        return "(no usage code)";
    return *usage;
}

// Depth-first search for the first source clip; an object met again (a
// damaged file whose segments repeat) is not searched twice.
std::shared_ptr<SourceClip> findFirstSourceClip(AAFObject *segment, int depth, VisitedObjects &visited) {
    // Null, too deep and already seen all return null, the same result as "no clip here", so the
    // search simply goes on with the next sibling.
    if (!segment || depth >= kWalkDepthLimit)
        return nullptr;
    if (!visited.insert(segment).second)
        return nullptr;
    // The search works on raw pointers, and shared_from_this turns the hit back into shared
    // ownership so that the caller can keep it.
    if (isExactly<SourceClip>(*segment))
        return std::static_pointer_cast<SourceClip>(segment->shared_from_this());
    if (isExactly<OperationGroup>(*segment)) {
        // Inputs are tried in order and the first clip found wins: for an effect with inputs A and
        // B, the clip in B is reached only if A has none.
        for (const auto &input : static_cast<OperationGroup &>(*segment).inputSegments())
            if (auto found = findFirstSourceClip(input.get(), depth + 1, visited))
                return found;
        return nullptr;
    }
    if (isExactly<Sequence>(*segment)) {
        for (const auto &component : static_cast<Sequence &>(*segment).components()) {
            // Components that are not segments, such as transitions, cannot be searched and are
            // skipped.
            auto *asSegment = dynamic_cast<Segment *>(component.get());
            if (!asSegment)
                continue;
            if (auto found = findFirstSourceClip(asSegment, depth + 1, visited))
                return found;
        }
    }
    return nullptr;
}

const AnyDict *dictAt(const AnyDict &record, std::string_view key) {
    const AnyValue *v = record.find(key);
    return v ? v->asDict() : nullptr;
}

// The "hex" text of the mob id record under `key`, or null; it lives as long
// as the record.
const std::string *hexOf(const AnyDict &record, std::string_view key) {
    // The pointer leads into the record itself; a missing record, a missing "hex" and a "hex" that
    // is not text all give null.
    const AnyDict *id = dictAt(record, key);
    if (!id)
        return nullptr;
    const AnyValue *hex = id->find("hex");
    if (!hex || !hex->asText())
        return nullptr;
    return hex->asText();
}

std::optional<std::int64_t> intOf(const AnyDict &record, std::string_view key) {
    const AnyValue *v = record.find(key);
    if (!v || !v->asInt())
        return std::nullopt;
    return v->asInt()->value;
}

bool isListOfRecords(const AnyValue *v) {
    if (!v || !v->asList())
        return false;
    for (const auto &e : *v->asList())
        if (!e.asDict())
            return false;
    return true;
}

} // namespace

// Each call starts with a fresh visited set, so one search does not hide objects from the next.
std::shared_ptr<SourceClip> Walker::firstSourceClip(AAFObject *segment, int depth) {
    VisitedObjects visited;
    return findFirstSourceClip(segment, depth, visited);
}

// If a slot with the wanted ID exists, its answer is final, even when it holds no clip. Only when
// no slot has that ID does the first sound slot stand in, and then later sound slots are not tried
// either.
std::shared_ptr<SourceClip> Walker::slotForSource(Mob &mob, std::uint32_t slotID) {
    auto slots = mob.slots();
    for (const auto &slot : slots) {
        if (slot->slotID() != slotID)
            continue;
        auto segment = slot->segment();
        return segment ? firstSourceClip(segment.get(), 0) : nullptr;
    }
    for (const auto &slot : slots) {
        auto segment = slot->segment();
        if (isSoundSegment(segment.get()))
            return firstSourceClip(segment.get(), 0);
    }
    return nullptr;
}

ResolvedSourceTarget Walker::resolveSourceTarget(SourceReference &reference) {
    return resolveSourceTarget(reference, nullptr);
}

// The walker only supplies its cache for the hex text; with null the text is computed directly. If
// the chain ends without a mob, canonicalMobHex is left unset.
ResolvedSourceTarget Walker::resolveSourceTarget(SourceReference &reference, Walker *walker) {
    ResolvedSourceTarget result = resolveSourceChain(reference);
    if (result.targetMob)
        result.canonicalMobHex = walker ? walker->cachedMobHex(*result.targetMob) : mobHex(*result.targetMob);
    return result;
}

// Steps through nested compositions, adding the start of each clip passed to the start of the
// reference. A reference starting at 10 that leads to a composition clip starting at 5 gives
// accumulatedStart 15. The slot ID returned belongs to the mob where the walk ended.
ResolvedSourceTarget Walker::resolveSourceChain(SourceReference &reference) {
    ResolvedSourceTarget result;
    std::shared_ptr<Mob> mob = reference.sourceMob();
    std::uint32_t slot = reference.sourceMobSlotID();
    std::int64_t start = 0;
    if (auto *clip = dynamic_cast<SourceClip *>(&reference))
        start = clip->startTime();
    std::unordered_set<MobID> visited;
    // Every mob reached has a MobID (it was found by one), so the visited set
    // ends the chain; the step cap only guards against a broken invariant.
    for (std::size_t step = 0; mob && step < (1u << 20); ++step) {
        // The chain ends at the first mob that is not a composition; only
        // compositions need to be remembered.
        if (!isExactly<CompositionMob>(*mob))
            break;
        // When compositions refer to each other in a circle, the walk stops at the first repeated
        // one, which is then returned as the target. Callers can therefore receive a composition.
        if (auto id = mob->mobID()) {
            if (!visited.insert(*id).second)
                break;
        }
        // The hop is noted before the clip is looked up, so a composition without a usable clip is
        // still listed, and it stays the target.
        result.hops.push_back("CompositionMob:" + hopUsageText(*mob));
        auto clip = slotForSource(*mob, slot);
        if (!clip)
            break;
        // If the clip names no mob that can be found, mob becomes null, which ends the loop and
        // leaves targetMob null.
        mob = clip->sourceMob();
        slot = clip->sourceMobSlotID();
        start = wrappingAdd(start, clip->startTime());
    }
    result.targetMob = mob;
    result.slotID = slot;
    result.accumulatedStart = start;
    return result;
}

// Looks under the given hex first, then under the mob's own hex, each time among the master
// entries. Entries by source mob come last and are reached only through mob, so a call with a hex
// and a null mob never finds them.
std::optional<std::int64_t> Walker::essenceIndexForTarget(Mob *mob, const std::optional<std::string> &hex,
                                                          std::int64_t slotID) {
    if (!essences_)
        return std::nullopt;
    if (hex) {
        auto it = essences_->indexByMaster.find(EssenceCatalog::MobSlotKeyView{*hex, slotID});
        if (it != essences_->indexByMaster.end())
            return it->second;
    }
    if (mob) {
        if (const auto &h = cachedMobHex(*mob)) {
            auto it = essences_->indexByMaster.find(EssenceCatalog::MobSlotKeyView{*h, slotID});
            if (it != essences_->indexByMaster.end())
                return it->second;
            auto src = essences_->indexBySource.find(EssenceCatalog::MobSlotKeyView{*h, slotID});
            if (src != essences_->indexBySource.end())
                return src->second;
        }
    }
    return std::nullopt;
}

namespace {

void linkReference(AnyDict &reference, const EssenceCatalog &essences) {
    // If the catalog has no match, the reference is left as it was, and later steps recognise it
    // by the missing essence_index.
    auto index = essences.indexFor(hexOf(reference, "master_mob_id"), intOf(reference, "master_mob_slot_id"),
                                   hexOf(reference, "source_mob_id"), intOf(reference, "source_mob_slot_id"));
    if (index)
        reference.set("essence_index", AnyValue::integer(*index));
}

} // namespace

// Has to run before applyProToolsFades, which finds clip names through the index set here.
void Walker::linkClipsToEssences(std::vector<AnyDict> &tracks, const EssenceCatalog &essences) {
    // A shared reference record (one per mob slot, held by every clip that
    // plays it) is linked once; the clips then share the linked copy. The
    // original is kept with it so that its address stays a unique key.
    std::unordered_map<const AnyDict *, std::pair<AnyValue, AnyValue>> linkedShared;
    // A reference that is not shared is changed in place. A shared one is copied on first sight,
    // and every later holder of the same record is pointed at that linked copy, so clips still
    // share one record afterwards.
    auto link = [&](AnyValue &ref) {
        if (!ref.isSharedDict()) {
            linkReference(*ref.asDict(), essences);
            return;
        }
        const AnyDict *shared = std::as_const(ref).asDict();
        auto [it, inserted] = linkedShared.try_emplace(shared);
        if (inserted) {
            AnyDict copy = *shared;
            linkReference(copy, essences);
            it->second = {ref, AnyValue::sharedDict(std::move(copy))};
        }
        ref = it->second.second;
    };
    for (auto &track : tracks) {
        AnyList clips;
        // The list is moved out of the track and put back once its clips are done. A "clips" value
        // that is missing or not a list of records is replaced by an empty list.
        if (AnyValue *v = track.find("clips"); isListOfRecords(v))
            clips = std::move(*v->asList());
        for (auto &clipValue : clips) {
            AnyDict &clip = *clipValue.asDict();
            AnyList refs;
            if (AnyValue *v = clip.find("source_references"); isListOfRecords(v))
                refs = std::move(*v->asList());
            for (auto &ref : refs)
                link(ref);
            // Set in every case, so each clip leaves with a source_references list, if only an
            // empty one.
            clip.set("source_references", AnyValue::list(std::move(refs)));

            AnyValue *effectValue = clip.find("rendered_effect");
            AnyDict *effect = effectValue ? effectValue->asDict() : nullptr;
            if (!effect || effect->empty())
                continue;
            AnyValue *effectRefs = effect->find("source_references");
            if (!isListOfRecords(effectRefs))
                continue;
            AnyList &list = *effectRefs->asList();
            for (auto &ref : list)
                link(ref);
            // A rendered effect is kept only if it has at least one reference and each of them was
            // linked. With two references of which one has no essence, the whole effect is removed
            // from the clip, not just that reference.
            bool allLinked = !list.empty();
            for (const auto &ref : list) {
                const AnyDict &r = *ref.asDict();
                const AnyValue *index = r.find("essence_index");
                if (r.empty() || !index || !index->asInt())
                    allLinked = false;
            }
            if (!allLinked)
                clip.erase("rendered_effect");
        }
        track.set("clips", AnyValue::list(std::move(clips)));
    }
}

// Adds to the set it is given, so results from several tracks can be gathered in one set.
// References of rendered effects count too, because the media they play is also in use.
void Walker::addReferencedMasterMobHexes(const AnyDict &track, std::unordered_set<std::string> &hexes) {
    // Clips that play the same mob slot share one reference record: each
    // shared record is read once (the track holds them all while this runs,
    // so their addresses are unique).
    std::unordered_set<const AnyDict *> seenShared;
    auto addFrom = [&hexes, &seenShared](const AnyValue *refs) {
        if (!refs || !refs->asList())
            return;
        for (const auto &ref : *refs->asList()) {
            const AnyDict *record = ref.asDict();
            // Only shared records are checked for repeats; the others are read every time, and the
            // set absorbs duplicate hex values.
            if (!record || (ref.isSharedDict() && !seenShared.insert(record).second))
                continue;
            if (const std::string *hex = hexOf(*record, "master_mob_id"))
                hexes.insert(*hex);
        }
    };
    const AnyValue *clips = track.find("clips");
    if (!isListOfRecords(clips))
        return;
    for (const auto &clipValue : *clips->asList()) {
        const AnyDict &clip = *clipValue.asDict();
        addFrom(clip.find("source_references"));
        if (const AnyDict *effect = dictAt(clip, "rendered_effect"))
            addFrom(effect->find("source_references"));
    }
}

// The result has the form that collectEssences takes as its filter. Without any references the set
// is empty, and passed on as a filter it would select no MasterMob, unlike a null pointer, which
// selects them all.
std::unordered_set<std::string> Walker::referencedMasterMobHexes(const std::vector<AnyDict> &tracks) {
    std::unordered_set<std::string> hexes;
    for (const auto &track : tracks)
        addReferencedMasterMobHexes(track, hexes);
    return hexes;
}

} // namespace corvane
