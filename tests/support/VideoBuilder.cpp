/*
 * Builds picture tracks by adding objects through one shared AafFileBuilder and handing them back,
 * so calls nest from slot to segment to component to clip or effect. Definitions are written when
 * a name is first used and found again by name after that. The id counter, the name tables and the
 * point property flag live in the builder, so a file needs a single builder: a second one would
 * start again at the same ids. speedChange and timeWarp are put together from the smaller calls.
 */
#include "support/VideoBuilder.h"

namespace velloc::test {

namespace {
constexpr char kRationalTypedef[] = "03010100";
constexpr char kInt32Typedef[] = "01010700";
} // namespace

// The returned bytes already carry the type id in front of the number, because varying() stores
// them as they are.
PointProperty rationalProperty(std::string name, std::int32_t num, std::int32_t den) {
    return {std::move(name), enc::indirect(typedefID(kRationalTypedef), enc::rational(num, den))};
}

PointProperty int32Property(std::string name, std::int32_t value) {
    return {std::move(name), enc::indirect(typedefID(kInt32Typedef), enc::i32(value))};
}

// The definitions are made in the body, not in the initializer list: pictureDef is declared before
// the tables and the counter that dataDef() uses, which would not yet be initialized there.
// Picture takes testAUID(0x56000), Sound 0x56001 and Timecode 0x56002.
VideoBuilder::VideoBuilder(AafFileBuilder &f) : file(f) {
    pictureDef = dataDef("Picture");
    soundDef = dataDef("Sound");
    timecodeDef = dataDef("Timecode");
}

// Looks the name up in the table and writes a definition just on a miss, so repeated names share
// one id. The table and the kind must match: 0 data, 1 operation, 2 parameter, 3 interpolation.
// The same name in two tables gives two definitions with different ids, since one counter serves
// all kinds.
AUID VideoBuilder::definitionID(std::map<std::string, AUID> &table, std::string_view name, int kind) {
    auto found = table.find(std::string(name));
    if (found != table.end())
        return found->second;
    AUID id = testAUID(nextDefinition_++);
    table.emplace(std::string(name), id);
    switch (kind) {
    case 0:
        file.addDataDef(id, name);
        break;
    case 1:
        file.addOperationDef(id, name);
        break;
    case 2:
        file.addParameterDef(id, name);
        break;
    default: {
        // Named like the definitions that editors write; a compound-file name
        // holds at most 31 UTF-16 units, with the element key appended.
        AafObject def =
            file.dictionary.insert(0x2609, "Interpol-nitions-2609", "InterpolationDef", enc::auid(id));
        def.setAUID(0x1B01, id);
        def.setString(0x1B02, name);
        break;
    }
    }
    return id;
}

AUID VideoBuilder::dataDef(std::string_view name) {
    return definitionID(dataDefs_, name, 0);
}
AUID VideoBuilder::parameterDef(std::string_view name) {
    return definitionID(parameterDefs_, name, 2);
}

AafObject VideoBuilder::slot(AafObject mob, std::uint32_t slotID, std::optional<std::string> name,
                             Ratio editRate) {
    AafObject s = file.addSlot(mob, slotID, "TimelineMobSlot");
    s.setRational(0x4B01, editRate.num, editRate.den);
    if (name)
        s.setString(0x4802, *name);
    return s;
}

AafObject VideoBuilder::segment(AafObject slot, std::string_view className, std::int64_t length,
                                std::optional<AUID> dataDefinition) {
    AafObject seg = file.setSegment(slot, className, length);
    // Without a data definition the segment counts as picture, so a sound or timecode segment must
    // pass its own.
    file.refer(seg, 0x0201, file.dataDefTag, dataDefinition.value_or(pictureDef));
    return seg;
}

AafObject VideoBuilder::pictureSequence(AafObject mob, std::uint32_t slotID, std::int64_t length,
                                        std::optional<std::string> name) {
    // The Sequence keeps the length given here; component() sets the Length of the new component,
    // not that of its parent.
    return segment(slot(mob, slotID, std::move(name)), "Sequence", length);
}

AafObject VideoBuilder::withPicture(AafObject component, std::int64_t length) {
    component.setInt64(0x0202, length);
    file.refer(component, 0x0201, file.dataDefTag, pictureDef);
    return component;
}

AafObject VideoBuilder::component(AafObject sequence, std::string_view className, std::int64_t length) {
    return withPicture(sequence.append(0x1001, "Components-1001", className), length);
}

AafObject VideoBuilder::input(AafObject group, std::string_view className, std::int64_t length) {
    return withPicture(group.append(0x0B02, "InputSegments-b02", className), length);
}

AafObject VideoBuilder::layer(AafObject scope, std::string_view className, std::int64_t length) {
    return withPicture(scope.append(0x0C01, "Slots-c01", className), length);
}

// Sets just the source reference. The Length and data definition must come from the call that made
// the object, such as component() or input().
AafObject VideoBuilder::clip(AafObject c, const MobID &source, std::uint32_t sourceSlot, std::int64_t start) {
    c.setMobID(0x1101, source);
    c.setUInt32(0x1102, sourceSlot);
    c.setInt64(0x1201, start);
    return c;
}

AafObject VideoBuilder::addClip(AafObject sequence, std::int64_t length, const MobID &source,
                                std::uint32_t sourceSlot, std::int64_t start) {
    return clip(component(sequence, "SourceClip", length), source, sourceSlot, start);
}

void VideoBuilder::operation(AafObject group, std::string_view name) {
    file.refer(group, 0x0B01, file.operationDefTag, definitionID(operationDefs_, name, 1));
}

AafObject VideoBuilder::constantRatio(AafObject group, std::string_view parameterName, Ratio value) {
    AafObject p = group.append(0x0B03, "Parameters-b03", "ConstantValue");
    // The parameter is tied to its definition by a plain id, while the group's operation goes
    // through file.refer.
    p.setAUID(0x4C01, parameterDef(parameterName));
    p.setIndirect(0x4D01, typedefID(kRationalTypedef), enc::rational(value.num, value.den));
    return p;
}

// Control points are written in the order given, neither sorted nor checked, so a test can store
// an odd curve on purpose.
AafObject VideoBuilder::varying(AafObject group, std::string_view parameterName,
                                std::optional<std::string_view> interpolationName,
                                const std::vector<SpeedPoint> &points) {
    AafObject p = group.append(0x0B03, "Parameters-b03", "VaryingValue");
    p.setAUID(0x4C01, parameterDef(parameterName));
    if (interpolationName)
        file.refer(p, 0x4E01, file.interpolationDefTag,
                   definitionID(interpolationDefs_, *interpolationName, 3));
    for (const SpeedPoint &point : points) {
        AafObject cp = p.append(0x4E02, "PointList-4e02", "ControlPoint");
        // Raw bytes replace the whole stored value, type id included. The test is whether the
        // optional is set, so empty bytes are written too and do not fall back to the rational.
        if (point.rawIndirectValue)
            cp.set(0x1A02, *point.rawIndirectValue);
        else
            cp.setIndirect(0x1A02, typedefID(kRationalTypedef),
                           enc::rational(point.value.num, point.value.den));
        if (point.rawTime)
            cp.set(0x1A03, *point.rawTime);
        else
            cp.setRational(0x1A03, point.time.num, point.time.den);
        // Leaving early here keeps the extension property out of the meta-dictionary of files
        // whose points carry no properties.
        if (point.properties.empty())
            continue;
        // The class and property definitions must go in once per file, however many points and
        // curves use them.
        if (!pointPropertiesDefined_) {
            // Point properties are an extension property that the file's
            // meta-dictionary names; the reader finds its pid by that name.
            pointPropertiesDefined_ = true;
            AafObject controlPoint = file.writer.addClassDefinition(classID("ControlPoint"), "ControlPoint");
            file.writer.addPropertyDefinition(controlPoint, testAUID(0x55FFBD), "ControlPointPointProperties",
                                              kPointPropertiesPID, testAUID(0x55FFBE));
        }
        for (const PointProperty &property : point.properties) {
            AafObject v = cp.append(kPointPropertiesPID, "ControlPointProps-ffbd", "ConstantValue");
            v.setAUID(0x4C01, parameterDef(property.name));
            v.set(0x4D01, property.indirectValue);
        }
    }
    return p;
}

// The group and its input clip get the same length; the ratio is stored but does not scale either.
// A length of 100 at 2/1 gives a group of 100 over a clip of 100, which starts at 0 in source slot
// 1.
AafObject VideoBuilder::speedChange(AafObject sequence, std::int64_t length, Ratio ratio,
                                    const MobID &source) {
    AafObject group = component(sequence, "OperationGroup", length);
    operation(group, "Motion Control");
    constantRatio(group, "SpeedRatio", ratio);
    clip(input(group, "SourceClip", length), source);
    return group;
}

AafObject VideoBuilder::timeWarp(AafObject sequence, std::int64_t length, Ratio ratio, const MobID &source,
                                 const std::vector<SpeedPoint> &speedMap,
                                 std::string_view interpolationName) {
    // The constant SpeedRatio is appended first, so the group's parameters hold it ahead of the
    // curve.
    AafObject group = speedChange(sequence, length, ratio, source);
    varying(group, "PARAM_SPEED_MAP_U", interpolationName, speedMap);
    return group;
}

} // namespace velloc::test
