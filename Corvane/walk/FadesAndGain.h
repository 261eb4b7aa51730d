#pragma once
// Fades, static gain and gain automation as an operation group's parameters
// state them, and the control points of their curves. Reads the walk context
// (parameter names through their definitions) and nothing else: every answer
// depends on the group it is given alone.
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class OperationGroup;
class VaryingValue;

class FadesAndGain {
  public:
    explicit FadesAndGain(WalkContext &context) : context_(context) {}

    // {fade_in, fade_out} of an audio fade or a mono dissolve whose level
    // curve rises or falls; none records otherwise.
    std::pair<AnyDict, AnyDict> operationGroupFades(OperationGroup &group);
    // {static_gain, gain_automation}: the first constant and the first
    // varying gain-like parameter holding gain values; none records otherwise.
    std::pair<AnyDict, AnyDict> operationGroupGains(OperationGroup &group);
    AnyDict fadeRecord(OperationGroup &group, const std::string &kind);
    std::optional<std::string> dissolveFadeDirection(OperationGroup &group);
    AnyList levelControlPoints(OperationGroup &group);
    // The first VaryingValue parameter whose name holds "Level" or "Amplitude".
    std::shared_ptr<VaryingValue> levelParameter(OperationGroup &group);
    // The shape of a fade or crossfade as its group states it, with the name
    // the file gives the interpolation definition (absent without one).
    struct FadeShape {
        std::string interpolation;
        std::optional<std::string> rawName;
    };
    // group may be null (a transition without an operation group): "linear".
    FadeShape fadeShape(OperationGroup *group);

    static std::optional<double> numericValue(const AAFValue *value);
    static std::string interpolationName(VaryingValue &parameter);
    static AnyList controlPointRecords(VaryingValue &parameter);
    // The numeric value of a control point's named point property, or absent.
    static std::optional<double>
    pointPropertyValue(const std::string &name, const std::vector<std::pair<std::string, AAFValue>> &props);

  private:
    WalkContext &context_;
};

} // namespace corvane
