#pragma once
// Effects in audio tracks: a channel combiner becomes one multi-channel clip,
// a video dissolve plays nothing, and any other effect is seen through to the
// clips of its first productive input, which take its time warp, gains, fades
// and rendering. Reads the walk context and the group it is given; the
// segment walk it is handed walks the inputs.
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/FadesAndGain.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class MobSlot;
class OperationGroup;
class Segment;
class SegmentWalk;
class SourceReferences;

class OperationGroups {
  public:
    // references: the source-reference records the clips share; it must
    // outlive this object.
    OperationGroups(WalkContext &context, SourceReferences &references)
        : context_(context), references_(references), fades_(context) {}

    // The clips of an effect at `position`; segments walks its inputs one
    // level further down (depth).
    std::vector<AnyDict> walkOperationGroup(OperationGroup &group, std::int64_t position,
                                            const std::shared_ptr<MobSlot> &slot, std::int64_t clipIndex,
                                            const std::vector<std::int64_t> &path, int depth,
                                            SegmentWalk &segments);
    std::vector<AnyDict> walkChannelCombiner(OperationGroup &group,
                                             const std::vector<std::shared_ptr<Segment>> &inputs,
                                             const std::string &name, std::int64_t position,
                                             std::int64_t clipIndex, const std::vector<std::int64_t> &path);
    std::optional<std::int64_t> timeWarpLength(OperationGroup &group);
    std::optional<aafv::Rational> mixMatchRate(OperationGroup &group);

  private:
    WalkContext &context_;
    SourceReferences &references_;
    FadesAndGain fades_;
    const AnyValue noneEnvelope_ = AnyValue::sharedDict(noneEnvelopeRecord());
};

} // namespace corvane
