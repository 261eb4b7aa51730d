#pragma once
// Test-only builders of compositions on top of the AAF writer: composition,
// master and source mobs with timeline slots, sequences, source clips,
// fillers, transitions, operation groups with constant and varying
// parameters, selectors, essence groups, nested scopes, sub-clip
// compositions, channel combiners and component or slot attributes.
//
// Segments are placed through a Place: a single strong reference (a slot's
// Segment, a selector's Selected) or the end of a strong-reference vector
// (a sequence's Components, an operation group's InputSegments).
#include "support/AafWriter.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velloc::test {

// Pids of the extension properties this builder declares in the meta-dictionary.
constexpr std::uint16_t kComponentAttributesPID = 0xFFE0;
constexpr std::uint16_t kSlotAttributesPID = 0xFFE1;
constexpr std::uint16_t kPointPropertiesPID = 0xFFE2;

struct Place {
    AafObject owner;
    std::uint16_t pid = 0;
    std::string name;
    bool vector = false;
};

// A stored value of an indirect property (tagged values, parameter values).
struct IndirectValue {
    AUID typedefAUID;
    Bytes payload;
    static IndirectValue int32(std::int32_t v);
    static IndirectValue int64(std::int64_t v);
    static IndirectValue uint16(std::uint16_t v);
    static IndirectValue rational(std::int32_t n, std::int32_t d);
};

struct PointSpec {
    std::int32_t timeNum = 0, timeDen = 1;
    IndirectValue value;
    // (name, value) point properties, such as "PP_IN_TANGENT_VAL_U".
    std::vector<std::pair<std::string, IndirectValue>> properties;
};

class CompositionBuilder {
  public:
    // withMetaDictionary false: no extension properties (no attributes can be read).
    explicit CompositionBuilder(bool withMetaDictionary = true);

    AafFileBuilder file;
    AUID soundDef, pictureDef, timecodeDef;

    AafObject composition(const MobID &id, std::optional<std::string> name = std::nullopt,
                          std::optional<AUID> usage = std::nullopt);
    AafObject masterMob(const MobID &id, std::optional<std::string> name = std::nullopt);
    AafObject sourceMob(const MobID &id, std::optional<std::string> name = std::nullopt);
    // A TimelineMobSlot with that id and edit rate.
    AafObject slot(AafObject mob, std::uint32_t slotID, std::int32_t rateNum = 25, std::int32_t rateDen = 1);

    static Place segmentOf(AafObject slot) { return {slot, 0x4803, "Segment-4803", false}; }
    static Place componentsOf(AafObject sequence) { return {sequence, 0x1001, "Components-1001", true}; }
    static Place inputsOf(AafObject group) { return {group, 0x0B02, "InputSegments-b02", true}; }
    static Place renderingOf(AafObject group) { return {group, 0x0B05, "Rendering-b05", false}; }
    static Place slotsOf(AafObject nestedScope) { return {nestedScope, 0x0C01, "Slots-c01", true}; }
    static Place selectedOf(AafObject selector) { return {selector, 0x0F01, "Selected-f01", false}; }
    static Place alternatesOf(AafObject selector) { return {selector, 0x0F02, "Alternates-f02", true}; }
    static Place choicesOf(AafObject essenceGroup) { return {essenceGroup, 0x0501, "Choices-501", true}; }
    static Place groupOf(AafObject transition) { return {transition, 0x1801, "OperationGroup-1801", false}; }

    // A component of any class with Length and the data definition (sound unless given).
    AafObject component(const Place &place, std::string_view className, std::optional<std::int64_t> length,
                        std::optional<AUID> dataDef = std::nullopt);
    AafObject sequence(const Place &place, std::int64_t length) {
        return component(place, "Sequence", length);
    }
    AafObject filler(const Place &place, std::int64_t length) { return component(place, "Filler", length); }
    AafObject selector(const Place &place, std::int64_t length) {
        return component(place, "Selector", length);
    }
    AafObject nestedScope(const Place &place, std::int64_t length) {
        return component(place, "NestedScope", length);
    }
    AafObject essenceGroup(const Place &place, std::int64_t length) {
        return component(place, "EssenceGroup", length);
    }
    AafObject transition(const Place &place, std::int64_t length,
                         std::optional<std::int64_t> cutPoint = std::nullopt);
    // A SourceClip; without a source no SourceID is written.
    AafObject sourceClip(const Place &place, std::int64_t length, std::optional<MobID> source = std::nullopt,
                         std::uint32_t sourceSlot = 1, std::int64_t startTime = 0);
    // An OperationGroup whose operation definition has that name (empty: no definition).
    AafObject operationGroup(const Place &place, std::int64_t length, const std::string &operation);

    void constantParameter(AafObject group, const std::string &parameterName, const IndirectValue &value);
    // A VaryingValue; an empty interpolation name writes no interpolation definition.
    AafObject varyingParameter(AafObject group, const std::string &parameterName,
                               const std::string &interpolation, const std::vector<PointSpec> &points);

    // A TaggedValue in the component's (or slot's) attribute list.
    void componentAttribute(AafObject component, const std::string &name, const IndirectValue &value);
    void slotAttribute(AafObject slot, const std::string &name, const IndirectValue &value);

    AUID parameterDef(const std::string &name);
    AUID operationDef(const std::string &name);
    AUID interpolationDef(const std::string &name);
    // The same with a given AUID (a standard one) instead of a test AUID; the
    // parameter helpers then use it for that name, which may be empty.
    AUID parameterDef(const std::string &name, const AUID &id);
    AUID interpolationDef(const std::string &name, const AUID &id);

    Bytes bytes() const { return file.bytes(); }

  private:
    AafObject place(const Place &where, std::string_view className);
    std::map<std::string, AUID> parameterDefs_, operationDefs_, interpolationDefs_;
    std::uint32_t nextAUID_ = 1000;
};

} // namespace velloc::test
