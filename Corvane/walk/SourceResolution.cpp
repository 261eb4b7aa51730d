// Following a clip's source reference through compositions down to the master
// or source mob it plays.
#include "Corvane/walk/SourceResolution.h"

#include "Corvane/walk/WalkValues.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/walk/StandardDefinitions.h"
#include "Corvane/walk/WalkContext.h"

#include <unordered_set>

namespace corvane {

namespace {

std::string hopUsageText(Mob &mob) {
    auto usage = mob.usageCode();
    // A missing and an empty usage code read the same, so such a hop is listed as
    // "CompositionMob:(no usage code)".
    if (!usage || usage->empty())
        return "(no usage code)";
    return *usage;
}

// Depth-first search for the first source clip; an object met again (a
// damaged file whose segments repeat) is not searched twice.
std::shared_ptr<SourceClip> findFirstSourceClip(AAFObject *segment, int depth, VisitedObjects &visited) {
    // The depth test comes before the insertion below, so an object refused for its depth is not
    // marked as visited.
    if (!segment || depth >= kWalkDepthLimit)
        return nullptr;
    if (!visited.insert(segment).second)
        return nullptr;
    if (isExactly<SourceClip>(*segment))
        return std::static_pointer_cast<SourceClip>(segment->shared_from_this());
    // Inputs are tried in order and each is searched to its end before the next, so a clip nested
    // in the first input wins over one lying directly in the second.
    if (isExactly<OperationGroup>(*segment)) {
        for (const auto &input : static_cast<OperationGroup &>(*segment).inputSegments())
            if (auto found = findFirstSourceClip(input.get(), depth + 1, visited))
                return found;
        return nullptr;
    }
    if (isExactly<Sequence>(*segment)) {
        for (const auto &component : static_cast<Sequence &>(*segment).components()) {
            // Components that are not segments, such as transitions, cannot hold the clip sought
            // and are passed over.
            auto *asSegment = dynamic_cast<Segment *>(component.get());
            if (!asSegment)
                continue;
            if (auto found = findFirstSourceClip(asSegment, depth + 1, visited))
                return found;
        }
    }
    // Segments of any other kind are not searched, so a sequence goes on to its next component.
    return nullptr;
}

} // namespace

std::shared_ptr<SourceClip> SourceResolution::firstSourceClip(AAFObject *segment, int depth) {
    VisitedObjects visited;
    return findFirstSourceClip(segment, depth, visited);
}

// Finds the source clip behind a slot ID. A slot with that ID settles the answer, even if its
// segment is missing or holds no clip. Only when no slot has the ID does the first slot with a
// sound segment stand in: asked for 7 among slots 1 and 2, with only 2 sound, it searches slot 2.
std::shared_ptr<SourceClip> SourceResolution::slotForSource(Mob &mob, std::uint32_t slotID) {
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

// Exact lookup, unlike slotForSource: an unknown ID gives null and no other slot is tried.
std::shared_ptr<MobSlot> SourceResolution::slotWithID(Mob &mob, std::uint32_t slotID) {
    for (const auto &slot : mob.slots())
        if (slot->slotID() == slotID)
            return slot;
    return nullptr;
}

ResolvedSourceTarget SourceResolution::resolveSourceTarget(SourceReference &reference, WalkContext *context) {
    ResolvedSourceTarget result = resolveSourceChain(reference, context);
    // Only this entry point fills in the mob's hex; resolveSourceChain leaves it unset for callers
    // that need just the target. Without a mob it stays unset here too.
    if (result.targetMob)
        result.canonicalMobHex =
            context ? context->cachedMobHex(*result.targetMob) : mobHex(*result.targetMob);
    return result;
}

ResolvedSourceTarget SourceResolution::resolveSourceChain(SourceReference &reference, WalkContext *context) {
    std::shared_ptr<Mob> mob = reference.sourceMob();
    const std::uint32_t slot = reference.sourceMobSlotID();
    std::int64_t start = 0;
    // Nearly every reference is exactly a source clip: that is told apart
    // without a cast through the class hierarchy.
    if (isExactly<SourceClip>(reference))
        start = static_cast<SourceClip &>(reference).startTime();
    else if (auto *clip = dynamic_cast<SourceClip *>(&reference))
        start = clip->startTime();
    return resolveSourceChain(std::move(mob), slot, start, context);
}

ResolvedSourceTarget SourceResolution::resolveSourceChain(std::shared_ptr<Mob> mob, std::uint32_t slot,
                                                          std::int64_t start, WalkContext *context) {
    ResolvedSourceTarget result;
    // A reference straight into a master or source mob, as nearly every
    // clip's is, has no chain to share.
    if (!mob || !isExactly<CompositionMob>(*mob)) {
        // One empty list serves all direct references, so hops is never null on this path and
        // nothing is allocated per clip.
        static const auto noHops = std::make_shared<const std::vector<std::string>>();
        result.targetMob = std::move(mob);
        result.slotID = slot;
        result.accumulatedStart = start;
        result.hops = noHops;
        return result;
    }
    // The chain depends on mob and slot but not on the clip's start, which lets the context serve
    // it to many clips. Without a context it is resolved afresh and no diagnostic is recorded.
    const SourceChain &chain = context ? context->sourceChain(mob, slot) : resolveChain(mob, slot, nullptr);
    result.targetMob = chain.targetMob;
    result.slotID = chain.slotID;
    // The start is added per reference: a clip starting at 100 over a chain that adds 50 ends at
    // 150.
    result.accumulatedStart = wrappingAdd(start, chain.addedStart);
    result.hops = chain.hops;
    result.subclipName = chain.subclipName;
    return result;
}

// Steps from composition to composition, each time through the clip slotForSource finds, and sums
// the clips' starts. The target is whatever mob the loop stops at: a master or source mob, null if
// a clip's source mob is not found, or a composition if the chain repeats, gets too long or has no
// clip to follow.
SourceChain SourceResolution::resolveChain(std::shared_ptr<Mob> mob, std::uint32_t slot,
                                           WalkContext *context) {
    SourceChain result;
    auto hops = std::make_shared<std::vector<std::string>>();
    const std::shared_ptr<Mob> first = mob;
    std::int64_t added = 0;
    std::unordered_set<MobID> visited;
    // The chain ends at the first mob that is not a composition, at a mob met
    // again, or after kSourceChainLimit compositions.
    while (mob && isExactly<CompositionMob>(*mob)) {
        // A mob without an ID cannot be recognised when met again; a loop of such mobs ends at the
        // hop limit instead.
        if (auto id = mob->mobID()) {
            if (!visited.insert(*id).second)
                break;
        }
        // Tested before the hop is added, so the list never exceeds the limit and a chain of
        // exactly that many compositions still resolves without a diagnostic.
        if (hops->size() == kSourceChainLimit) {
            if (context)
                context->recordDiagnostic(
                    diagnostic_codes::sourceChainTooLong, mob->storagePath(),
                    "a source reference passes through more than " + std::to_string(kSourceChainLimit) +
                        " compositions; it is resolved no further than this one",
                    {{"limit", std::to_string(kSourceChainLimit)}, {"start", first->storagePath()}});
            break;
        }
        hops->push_back("CompositionMob:" + hopUsageText(*mob));
        auto clip = slotForSource(*mob, slot);
        // With no clip to follow, this composition stays the target, and its hop is already
        // listed.
        if (!clip)
            break;
        mob = clip->sourceMob();
        slot = clip->sourceMobSlotID();
        // Starts add up along the chain: clips starting at 10 and 25 give 35. The first
        // reference's own start is not included.
        added = wrappingAdd(added, clip->startTime());
    }
    result.targetMob = mob;
    result.slotID = slot;
    result.addedStart = added;
    result.subclipName = subclipName(first, slot, *hops);
    result.hops = std::move(hops);
    return result;
}

std::optional<std::string> SourceResolution::subclipName(SourceReference &reference,
                                                         std::uint32_t startSlotID,
                                                         const std::vector<std::string> &hops) {
    // With no hops there is no composition to name, so the source mob is not even looked up.
    if (hops.empty())
        return std::nullopt;
    return subclipName(reference.sourceMob(), startSlotID, hops);
}

// Walks the compositions again from the given mob and slot and returns the first fitting subclip
// name. Only the number of hops is used, not their text; it bounds the walk, so a chain that loops
// ends here as well.
std::optional<std::string> SourceResolution::subclipName(std::shared_ptr<Mob> mob, std::uint32_t startSlotID,
                                                         const std::vector<std::string> &hops) {
    if (hops.empty())
        return std::nullopt;
    std::uint32_t s = startSlotID;
    for (std::size_t step = 0; mob && step < hops.size(); ++step) {
        if (isExactly<CompositionMob>(*mob)) {
            auto usage = mob->usageCode();
            if (usage && *usage == "Usage_SubClip") {
                if (auto slot = slotWithID(*mob, s)) {
                    std::shared_ptr<AAFObject> seg = slot->segment();
                    // Looks beneath effects by following each operation group's first input, at
                    // most eight deep. A group without inputs leaves nothing, and then no name is
                    // taken from this mob.
                    for (int unwrap = 0; seg && isExactly<OperationGroup>(*seg) && unwrap < 8; ++unwrap) {
                        auto inputs = static_cast<OperationGroup &>(*seg).inputSegments();
                        seg = inputs.empty() ? nullptr : inputs.front();
                    }
                    // A subclip whose slot comes down to a plain source clip gives no name, nor
                    // does one with an empty name; the walk then goes on to the next mob.
                    if (seg && !isExactly<SourceClip>(*seg)) {
                        auto name = mob->name();
                        if (name && !name->empty())
                            return name;
                    }
                }
            }
        }
        // Follows the same lookup as resolveChain, including its fallback slot, so from the same
        // mob and slot both take the same path.
        auto clip = slotForSource(*mob, s);
        if (!clip)
            return std::nullopt;
        mob = clip->sourceMob();
        s = clip->sourceMobSlotID();
    }
    return std::nullopt;
}

} // namespace corvane
