/*
 * Builds the mobs, slots, segments, effects and attributes of a test composition as objects in one
 * shared `file`, which `bytes()` serialises. A segment method gets its object from `place()`, lets
 * `component()` write the data definition and length, then adds the properties of its own class.
 * Parameter, operation and interpolation definitions are created the first time a name is used and
 * found by that name afterwards. The objects returned are the owners for later calls, so a tree is
 * built from the mob downwards.
 */
#include "support/CompositionBuilder.h"

namespace velloc::test {

// Type id and payload are stored as a pair and nothing compares them, so each factory must encode
// exactly the type its id names.
IndirectValue IndirectValue::int32(std::int32_t v) {
    return {typedefID("01010700"), enc::i32(v)};
}
IndirectValue IndirectValue::int64(std::int64_t v) {
    return {typedefID("01010800"), enc::i64(v)};
}
IndirectValue IndirectValue::uint16(std::uint16_t v) {
    return {typedefID("01010200"), enc::u16(v)};
}
IndirectValue IndirectValue::rational(std::int32_t n, std::int32_t d) {
    return {typedefID("03010100"), enc::rational(n, d)};
}

// The fixed definitions use test numbers 1 to 3 and 900 to 903, while generated ones start at
// `nextAUID_` = 1000, so the ranges stay apart. Keep new fixed numbers below 1000.
CompositionBuilder::CompositionBuilder(bool withMetaDictionary) {
    soundDef = testAUID(1);
    pictureDef = testAUID(2);
    timecodeDef = testAUID(3);
    file.addDataDef(soundDef, "DataDef_Sound");
    file.addDataDef(pictureDef, "DataDef_Picture");
    file.addDataDef(timecodeDef, "DataDef_Timecode");
    if (!withMetaDictionary)
        return;
    // The extension properties editors declare in the file's own meta-dictionary.
    auto &w = file.writer;
    // Declared on the base class Component, so that derived classes such as SourceClip and
    // Sequence inherit the attribute list. The pid here must be the one `componentAttribute`
    // writes with.
    AafObject component = w.addClassDefinition(classID("Component"), "Component");
    w.addPropertyDefinition(component, AUID::fromString("60958184-47b1-11d4-a01c-0004ac969f50"),
                            "ComponentAttributeList", kComponentAttributesPID, testAUID(900));
    AafObject slot = w.addClassDefinition(classID("MobSlot"), "MobSlot");
    w.addPropertyDefinition(slot, AUID::fromString("107f8331-1914-4234-b2c4-5a3eb755b7ca"),
                            "MobSlotAttributeList", kSlotAttributesPID, testAUID(901));
    AafObject point = w.addClassDefinition(classID("ControlPoint"), "ControlPoint");
    w.addPropertyDefinition(point, testAUID(902), "ControlPointPointProperties", kPointPropertiesPID,
                            testAUID(903));
}

AafObject CompositionBuilder::composition(const MobID &id, std::optional<std::string> name,
                                          std::optional<AUID> usage) {
    return file.addCompositionMob(id, std::move(name), usage);
}

AafObject CompositionBuilder::masterMob(const MobID &id, std::optional<std::string> name) {
    return file.addMasterMob(id, std::move(name));
}

AafObject CompositionBuilder::sourceMob(const MobID &id, std::optional<std::string> name) {
    return file.addSourceMob(id, std::move(name));
}

// The rate is kept as a fraction, so 30000/1001 is stored exactly.
AafObject CompositionBuilder::slot(AafObject mob, std::uint32_t slotID, std::int32_t rateNum,
                                   std::int32_t rateDen) {
    AafObject s = file.addSlot(mob, slotID, "TimelineMobSlot");
    s.setRational(0x4B01, rateNum, rateDen);
    return s;
}

// With `vector` set, each call adds another element at the end, so call order is element order.
// Otherwise the object becomes the single target of the reference.
AafObject CompositionBuilder::place(const Place &where, std::string_view className) {
    AafObject owner = where.owner;
    return where.vector ? owner.append(where.pid, where.name, className)
                        : owner.strongRef(where.pid, where.name, className);
}

// A missing length leaves property 0x0202 out instead of writing 0. A missing data definition
// means sound, so picture or timecode components have to pass theirs. The length is taken as given
// and not added up from any children.
AafObject CompositionBuilder::component(const Place &where, std::string_view className,
                                        std::optional<std::int64_t> length, std::optional<AUID> dataDef) {
    AafObject c = place(where, className);
    file.refer(c, 0x0201, file.dataDefTag, dataDef.value_or(soundDef));
    if (length)
        c.setInt64(0x0202, *length);
    return c;
}

// Without a cut point the property is absent, which a reader can tell from a stored 0.
AafObject CompositionBuilder::transition(const Place &where, std::int64_t length,
                                         std::optional<std::int64_t> cutPoint) {
    AafObject t = component(where, "Transition", length);
    if (cutPoint)
        t.setInt64(0x1802, *cutPoint);
    return t;
}

// The source slot and start time are written even when there is no source mob, with 1 and 0 as
// defaults.
AafObject CompositionBuilder::sourceClip(const Place &where, std::int64_t length, std::optional<MobID> source,
                                         std::uint32_t sourceSlot, std::int64_t startTime) {
    AafObject c = component(where, "SourceClip", length);
    if (source)
        c.setMobID(0x1101, *source);
    c.setUInt32(0x1102, sourceSlot);
    c.setInt64(0x1201, startTime);
    return c;
}

// Groups that name the same operation share one definition, which the first of them creates.
AafObject CompositionBuilder::operationGroup(const Place &where, std::int64_t length,
                                             const std::string &operation) {
    AafObject g = component(where, "OperationGroup", length);
    if (!operation.empty())
        file.refer(g, 0x0B01, file.operationDefTag, operationDef(operation));
    return g;
}

namespace {

// Returns the id known for a name, or takes the next number, records it and calls `add` to write
// the definition. The counter is shared by all three kinds: if parameter "A" gets 1000, a new
// operation "A" gets 1001, and asking for parameter "A" again returns 1000 without writing
// anything.
AUID definitionFor(std::map<std::string, AUID> &known, std::uint32_t &next, const std::string &name,
                   const std::function<void(const AUID &)> &add) {
    auto it = known.find(name);
    if (it != known.end())
        return it->second;
    AUID id = testAUID(next++);
    known.emplace(name, id);
    add(id);
    return id;
}

} // namespace

AUID CompositionBuilder::parameterDef(const std::string &name) {
    return definitionFor(parameterDefs_, nextAUID_, name,
                         [&](const AUID &id) { file.addParameterDef(id, name); });
}

// Makes no lookup: each call writes a definition and rebinds the name. Call it before the name is
// first used, since parameters already written keep the id they were given.
AUID CompositionBuilder::parameterDef(const std::string &name, const AUID &id) {
    file.addParameterDef(id, name);
    parameterDefs_[name] = id;
    return id;
}

AUID CompositionBuilder::operationDef(const std::string &name) {
    return definitionFor(operationDefs_, nextAUID_, name,
                         [&](const AUID &id) { file.addOperationDef(id, name); });
}

// The callback runs the overload below, which stores the same id under the name once more and so
// changes nothing in the map.
AUID CompositionBuilder::interpolationDef(const std::string &name) {
    return definitionFor(interpolationDefs_, nextAUID_, name,
                         [&](const AUID &id) { interpolationDef(name, id); });
}

AUID CompositionBuilder::interpolationDef(const std::string &name, const AUID &id) {
    // Written here rather than through the file builder: its set name with
    // " index" appended is longer than a directory name may be.
    AafObject def = file.dictionary.insert(0x2609, "Interpolations-2609", "InterpolationDef", enc::auid(id));
    // The same id is also the key of the set entry above, and the two must agree.
    def.setAUID(0x1B01, id);
    def.setString(0x1B02, name);
    interpolationDefs_[name] = id;
    return id;
}

// The definition is created if the name is new, and the parameter stores its AUID as a plain
// value. Constant and varying parameters go into the same vector, in call order.
void CompositionBuilder::constantParameter(AafObject group, const std::string &parameterName,
                                           const IndirectValue &value) {
    AafObject p = group.append(0x0B03, "Parameters-b03", "ConstantValue");
    p.setAUID(0x4C01, parameterDef(parameterName));
    p.setIndirect(0x4D01, value.typedefAUID, value.payload);
}

AafObject CompositionBuilder::varyingParameter(AafObject group, const std::string &parameterName,
                                               const std::string &interpolation,
                                               const std::vector<PointSpec> &points) {
    AafObject p = group.append(0x0B03, "Parameters-b03", "VaryingValue");
    p.setAUID(0x4C01, parameterDef(parameterName));
    if (!interpolation.empty())
        file.refer(p, 0x4E01, file.interpolationDefTag, interpolationDef(interpolation));
    // Points are written in the order given, without sorting by time. Each carries its own value
    // type, so one parameter can mix types.
    for (const auto &pointDef : points) {
        AafObject point = p.append(0x4E02, "PointList-4e02", "ControlPoint");
        point.setRational(0x1A03, pointDef.timeNum, pointDef.timeDen);
        point.setIndirect(0x1A02, pointDef.value.typedefAUID, pointDef.value.payload);
        // These use an extension pid that is declared only if the builder was made with its
        // meta-dictionary; they are written either way.
        for (const auto &[name, value] : pointDef.properties) {
            AafObject tagged = point.append(kPointPropertiesPID, "PointProps-ffe2", "TaggedValue");
            tagged.setString(0x5001, name);
            tagged.setIndirect(0x5003, value.typedefAUID, value.payload);
        }
    }
    return p;
}

// Appends without looking for the name, so a repeated name gives two tagged values and not a
// replacement.
void CompositionBuilder::componentAttribute(AafObject component, const std::string &name,
                                            const IndirectValue &value) {
    AafObject tagged = component.append(kComponentAttributesPID, "Attributes-ffe0", "TaggedValue");
    tagged.setString(0x5001, name);
    tagged.setIndirect(0x5003, value.typedefAUID, value.payload);
}

// Works like `componentAttribute`, but the list hangs on the slot itself and not on its segment.
void CompositionBuilder::slotAttribute(AafObject slot, const std::string &name, const IndirectValue &value) {
    AafObject tagged = slot.append(kSlotAttributesPID, "SlotAttributes-ffe1", "TaggedValue");
    tagged.setString(0x5001, name);
    tagged.setIndirect(0x5003, value.typedefAUID, value.payload);
}

} // namespace velloc::test
