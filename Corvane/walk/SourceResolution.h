#pragma once
// Where a clip's source reference leads: through any compositions on the way
// (subclips, nested edits) down to the master or source mob it plays. Reads
// the objects it is given and nothing else.
#include "Corvane/storage/base/AUID.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AAFObject;
class Mob;
class MobSlot;
class SourceClip;
class SourceReference;
class WalkContext;

// Where a source reference resolved to, through any compositions on the way.
struct ResolvedSourceTarget {
    std::shared_ptr<Mob> targetMob;             // absent when a reference named no mob in the file
    std::uint32_t slotID = 0;                   // the slot in targetMob the last reference names
    std::int64_t accumulatedStart = 0;          // wrapping sum of StartTimes on the way
    std::vector<std::string> hops;              // "CompositionMob:" + usage text per composition
    std::optional<std::string> canonicalMobHex; // of targetMob's MobID
};

class SourceResolution {
  public:
    // The first slot of a mob whose slot id is the given one (a slot without
    // one matches 0).
    static std::shared_ptr<MobSlot> slotWithID(Mob &mob, std::uint32_t slotID);
    // The target with its canonical hex, through the context's per-mob cache
    // when one is given.
    static ResolvedSourceTarget resolveSourceTarget(SourceReference &reference,
                                                    WalkContext *context = nullptr);
    // resolveSourceTarget without canonicalMobHex (left absent).
    static ResolvedSourceTarget resolveSourceChain(SourceReference &reference);
    // The same from what a reference names: its mob, slot and start.
    static ResolvedSourceTarget resolveSourceChain(std::shared_ptr<Mob> mob, std::uint32_t slot,
                                                   std::int64_t start);
    // The first source clip of the mob's slot with the given id, or else of
    // its first sound slot.
    static std::shared_ptr<SourceClip> slotForSource(Mob &mob, std::uint32_t slotID);
    static std::shared_ptr<SourceClip> firstSourceClip(AAFObject *segment, int depth);
    // The name of the subclip composition on the way, when one of them does
    // not simply wrap a source clip.
    static std::optional<std::string> subclipName(SourceReference &reference, std::uint32_t startSlotID,
                                                  const std::vector<std::string> &hops);
    // The same from the mob the reference names.
    static std::optional<std::string> subclipName(std::shared_ptr<Mob> mob, std::uint32_t startSlotID,
                                                  const std::vector<std::string> &hops);
};

} // namespace corvane
