#pragma once
// The picture tracks of a composition: its picture slots with the clips of
// each layer, the effect over each clip, and motion effects (a constant speed
// ratio or a speed map of control points). Reads the walk context (parameter
// names, component attributes) and the composition it is given.
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class AAFObject;
class Mob;
class OperationGroup;
class SourceClip;

class VideoTracks {
  public:
    explicit VideoTracks(WalkContext &context) : context_(context) {}

    std::vector<AnyDict> videoTracks(Mob &composition);
    // The clip records of one picture slot's segment, layer by layer.
    std::vector<AnyDict> videoClipRecord(AAFObject *segment);
    // The source clip an effect plays and the name of its outermost named
    // operation.
    static std::pair<std::shared_ptr<SourceClip>, std::optional<std::string>>
    videoOperationClip(AAFObject *segment, int depth);
    std::optional<aafv::Rational> speedRatio(OperationGroup &group);
    std::optional<AnyDict> speedMapRecord(AAFObject *segment, int depth);

    WalkContext &context() { return context_; }

  private:
    WalkContext &context_;
};

} // namespace corvane
