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
    std::shared_ptr<Mob> targetMob;    // absent when a reference named no mob in the file
    std::uint32_t slotID = 0;          // the slot in targetMob the last reference names
    std::int64_t accumulatedStart = 0; // wrapping sum of StartTimes on the way
    // "CompositionMob:" + usage text per composition; never null. Every
    // reference into the same mob slot shares one list.
    std::shared_ptr<const std::vector<std::string>> hops;
    // The name of the subclip composition on the way, when one of them does
    // not simply wrap a source clip (subclipName).
    std::optional<std::string> subclipName;
    std::optional<std::string> canonicalMobHex; // of targetMob's MobID
};

// The chain from one mob slot down through compositions: what every
// reference into that slot shares. Resolved once per mob slot in a walk.
struct SourceChain {
    std::shared_ptr<Mob> targetMob;
    std::uint32_t slotID = 0;
    std::int64_t addedStart = 0; // wrapping sum of the StartTimes of the clips stepped through
    std::shared_ptr<const std::vector<std::string>> hops;
    std::optional<std::string> subclipName;
};

// How many compositions a chain steps through at most. Editors nest a
// sub-clip in a group clip in a sub-clip, a handful deep; a chain of
// thousands is a damaged or hostile file, and stops here with a diagnostic.
constexpr std::size_t kSourceChainLimit = 32;

class SourceResolution {
  public:
    // The first slot of a mob whose slot id is the given one (a slot without
    // one matches 0).
    static std::shared_ptr<MobSlot> slotWithID(Mob &mob, std::uint32_t slotID);
    // The target with its canonical hex, through the context's per-mob cache
    // when one is given.
    static ResolvedSourceTarget resolveSourceTarget(SourceReference &reference,
                                                    WalkContext *context = nullptr);
    // resolveSourceTarget without canonicalMobHex (left absent). With a
    // context, the chain is the context's (resolved once per mob slot, and
    // a chain cut at kSourceChainLimit is recorded there).
    static ResolvedSourceTarget resolveSourceChain(SourceReference &reference,
                                                   WalkContext *context = nullptr);
    // The same from what a reference names: its mob, slot and start.
    static ResolvedSourceTarget resolveSourceChain(std::shared_ptr<Mob> mob, std::uint32_t slot,
                                                   std::int64_t start, WalkContext *context = nullptr);
    // The chain from a mob slot; `context` (may be null) takes the diagnostic
    // of a chain cut at kSourceChainLimit.
    static SourceChain resolveChain(std::shared_ptr<Mob> mob, std::uint32_t slot, WalkContext *context);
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
