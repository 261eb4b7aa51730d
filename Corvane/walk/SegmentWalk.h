#pragma once
// The descent through a track's segments to its source clips, and the clip
// records it writes. Reads the walk context and the objects it is given;
// effects on the way are read by OperationGroups, the clips' source
// references by SourceReferences.
//
// Positions and offsets wrap on 64-bit overflow; every descent stops
// kWalkDepthLimit levels down.
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/OperationGroups.h"
#include "Corvane/walk/SourceReferences.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"
#include "Corvane/walk/WalkedTrack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class AAFObject;
class MobSlot;
class SourceClip;
struct PlainComponent;

class SegmentWalk {
  public:
    // references: the source-reference records the clips share; it must
    // outlive this object.
    SegmentWalk(WalkContext &context, SourceReferences &references);
    SegmentWalk(const SegmentWalk &) = delete;
    SegmentWalk &operator=(const SegmentWalk &) = delete;

    // The clips a segment plays from `position` on, numbered from clipIndex;
    // path is the segment's component path, muted whether a disabled
    // selector above it mutes them.
    std::vector<AnyDict> emitClip(const std::shared_ptr<AAFObject> &segment, std::int64_t position,
                                  const std::shared_ptr<MobSlot> &slot, std::int64_t clipIndex,
                                  const std::vector<std::int64_t> &path, bool muted, int depth);
    // The same clips appended to `out` (a track's clips are gathered in one
    // list, without a list per clip on the way); returns how many it added.
    std::size_t appendClips(std::vector<AnyDict> &out, const std::shared_ptr<AAFObject> &segment,
                            std::int64_t position, const std::shared_ptr<MobSlot> &slot,
                            std::int64_t clipIndex, std::span<const std::int64_t> path, bool muted,
                            int depth);
    AnyDict sourceClipRecord(SourceClip &clip, std::int64_t position, std::int64_t clipIndex,
                             std::span<const std::int64_t> path);
    // What the record of a source clip read without its object holds of its
    // own; clipRecord(values) is that record.
    ClipValues plainClipValues(const PlainComponent &clip, std::int64_t position, std::int64_t clipIndex,
                               std::span<const std::int64_t> path);
    AnyDict clipRecord(ClipValues values) const;

    // While a track is walked, a segment met again anywhere in the track is
    // not walked again (rather than per top-level entry): a damaged file
    // listing one effect many times would otherwise walk all of its inputs
    // once per listing.
    void beginTrack();
    void endTrack();

  private:
    WalkContext &context_;
    SourceReferences &references_;
    OperationGroups operations_;
    // The {"present": false, "kind": "none"} record, shared by every clip
    // that has no fade or gain.
    const AnyValue noneEnvelope_ = AnyValue::sharedDict(noneEnvelopeRecord());
    // Every clip record starts as a copy of this one (see sourceClipRecord).
    const AnyDict clipPrototype_;
    // Where the prototype holds the values that vary from clip to clip,
    // found by their keys once rather than counted out by hand.
    struct PrototypeSlots {
        explicit PrototypeSlots(const AnyDict &prototype);
        std::size_t clipIndex, componentPath, name, timelineStart, timelineDuration, sourceStart,
            sourceReferences, subclipHops;
    };
    const PrototypeSlots slots_;
    // The component paths of one element, each a list shared by every clip
    // at that position of any track: the tracks of a long timeline hold
    // their clips at the same positions over and over. Indexed by position.
    AnyValue componentPathNode(std::span<const std::int64_t> path);
    // A clip's values from what the clip plays (resolved from its
    // reference) and its length.
    ClipValues clipValues(ResolvedSourceTarget target, AnyValue references, std::optional<std::string> name,
                          std::int64_t length, std::int64_t position, std::int64_t clipIndex,
                          std::span<const std::int64_t> path);
    std::vector<AnyValue> singleElementPaths_;
    // (segment, depth) pairs the current clip descent has entered: a damaged
    // file whose segments repeat is walked once per object and level, not once
    // per path (a repeat at every level would otherwise take 2^256 steps).
    std::set<std::pair<const AAFObject *, int>> emitVisited_;
    bool trackScope_ = false;
};

} // namespace corvane
