#pragma once
// Test builders for picture tracks: picture slots with sequences, nested
// scopes and operation groups, video effects, constant speed changes and time
// warps with their speed maps (control points with point properties), on top
// of AafFileBuilder.
#include "support/AafWriter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc::test {

// The stored pid of the ControlPoint extension property "ControlPointPointProperties".
constexpr std::uint16_t kPointPropertiesPID = 0xFFBD;

struct Ratio {
    std::int32_t num = 0;
    std::int32_t den = 1;
};

// A point property: a parameter definition name and its indirect value bytes.
struct PointProperty {
    std::string name;
    Bytes indirectValue;
};
PointProperty rationalProperty(std::string name, std::int32_t num, std::int32_t den = 1);
PointProperty int32Property(std::string name, std::int32_t value);

// One control point of a speed map. The Time and Value are written as
// rationals unless raw bytes replace them.
struct SpeedPoint {
    SpeedPoint(Ratio t, Ratio v, std::vector<PointProperty> props = {})
        : time(t), value(v), properties(std::move(props)) {}
    // Damage: the stored Time bytes, or the stored indirect Value bytes.
    SpeedPoint &withRawTime(Bytes bytes) {
        rawTime = std::move(bytes);
        return *this;
    }
    SpeedPoint &withRawValue(Bytes indirectBytes) {
        rawIndirectValue = std::move(indirectBytes);
        return *this;
    }

    Ratio time;
    Ratio value;
    std::vector<PointProperty> properties;
    std::optional<Bytes> rawTime;          // stored Time 0x1A03 bytes instead of the rational
    std::optional<Bytes> rawIndirectValue; // stored Value 0x1A02 indirect bytes instead of the rational
};

class VideoBuilder {
  public:
    explicit VideoBuilder(AafFileBuilder &file);

    AafFileBuilder &file;
    AUID pictureDef;  // data definition named "Picture"
    AUID soundDef;    // "Sound"
    AUID timecodeDef; // "Timecode"

    // A further data definition (for name tests).
    AUID dataDef(std::string_view name);

    // A timeline slot with SlotID, optional SlotName and edit rate, and a
    // segment of the given class, data definition and Length.
    AafObject slot(AafObject mob, std::uint32_t slotID, std::optional<std::string> name = std::nullopt,
                   Ratio editRate = {25, 1});
    AafObject segment(AafObject slot, std::string_view className, std::int64_t length,
                      std::optional<AUID> dataDefinition = std::nullopt);
    // Shorthand: a picture slot whose segment is a Sequence of that Length.
    AafObject pictureSequence(AafObject mob, std::uint32_t slotID, std::int64_t length = 0,
                              std::optional<std::string> name = std::nullopt);

    // Components appended to a Sequence (Components), an OperationGroup
    // (InputSegments) or a NestedScope (Slots), each with picture data
    // definition and Length.
    AafObject component(AafObject sequence, std::string_view className, std::int64_t length);
    AafObject input(AafObject group, std::string_view className, std::int64_t length);
    AafObject layer(AafObject scope, std::string_view className, std::int64_t length);
    // Turns a SourceClip storage into a clip of source (mob, slot) from start.
    AafObject clip(AafObject clip, const MobID &source, std::uint32_t sourceSlot = 1, std::int64_t start = 0);
    // Appends a SourceClip of that Length to a sequence.
    AafObject addClip(AafObject sequence, std::int64_t length, const MobID &source,
                      std::uint32_t sourceSlot = 1, std::int64_t start = 0);

    // The group's Operation, an operation definition of that name.
    void operation(AafObject group, std::string_view name);
    // A ConstantValue with a rational Value under that parameter name.
    AafObject constantRatio(AafObject group, std::string_view parameterName, Ratio value);
    // A VaryingValue under that parameter name with an interpolation
    // definition (absent: none) and its control points.
    AafObject varying(AafObject group, std::string_view parameterName,
                      std::optional<std::string_view> interpolationName,
                      const std::vector<SpeedPoint> &points);

    // A motion effect over one clip: an OperationGroup "Motion Control" of
    // that Length appended to the sequence, with a "SpeedRatio" constant.
    AafObject speedChange(AafObject sequence, std::int64_t length, Ratio ratio, const MobID &source);
    // A time warp: the same with a "PARAM_SPEED_MAP_U" curve as well.
    AafObject timeWarp(AafObject sequence, std::int64_t length, Ratio ratio, const MobID &source,
                       const std::vector<SpeedPoint> &speedMap,
                       std::string_view interpolationName = "AvidCubicInterpolator");

    AUID parameterDef(std::string_view name);

  private:
    AUID definitionID(std::map<std::string, AUID> &table, std::string_view name, int kind);
    AafObject withPicture(AafObject component, std::int64_t length);

    std::map<std::string, AUID> dataDefs_, operationDefs_, parameterDefs_, interpolationDefs_;
    std::uint32_t nextDefinition_ = 0x56000;
    bool pointPropertiesDefined_ = false;
};

} // namespace velloc::test
