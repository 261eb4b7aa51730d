#include "Corvane/storage/model/AAFClassRegistry.h"

#include "Corvane/storage/model/AAFClasses.h"

#include <array>

namespace corvane {

namespace {

template <typename T> std::shared_ptr<AAFObject> make(std::string path, AUID auid, AAFDocument *document) {
    return std::make_shared<T>(std::move(path), auid, document);
}

struct ClassRow {
    std::string_view name;
    std::string_view parent;
    std::string_view code; // XXYY of 0d010101-0101-XXYY-060e-2b3402060101; empty for the root
    AAFObjectFactory factory;
};

// The classes in registration order (the order of the AAF class table).
constexpr std::array<ClassRow, 63> classRows{{
    {"CompositionMob", "Mob", "3500", make<CompositionMob>},
    {"MasterMob", "Mob", "3600", make<MasterMob>},
    {"SourceMob", "Mob", "3700", make<SourceMob>},
    {"Mob", "AAFObject", "3400", make<Mob>},
    {"MobSlot", "AAFObject", "3800", make<MobSlot>},
    {"TimelineMobSlot", "MobSlot", "3b00", make<TimelineMobSlot>},
    {"EventMobSlot", "MobSlot", "3900", make<EventMobSlot>},
    {"StaticMobSlot", "MobSlot", "3a00", make<StaticMobSlot>},
    {"Component", "AAFObject", "0200", make<Component>},
    {"Segment", "Component", "0300", make<Segment>},
    {"Sequence", "Segment", "0f00", make<Sequence>},
    {"SourceReference", "Segment", "1000", make<SourceReference>},
    {"SourceClip", "SourceReference", "1100", make<SourceClip>},
    {"Transition", "Component", "1700", make<Transition>},
    {"Filler", "Segment", "0900", make<Filler>},
    {"OperationGroup", "Segment", "0a00", make<OperationGroup>},
    {"Selector", "Segment", "0e00", make<Selector>},
    {"NestedScope", "Segment", "0b00", make<NestedScope>},
    {"Pulldown", "Segment", "0c00", make<Pulldown>},
    {"ScopeReference", "Segment", "0d00", make<ScopeReference>},
    {"EssenceGroup", "Segment", "0500", make<EssenceGroup>},
    {"Timecode", "Segment", "1400", make<Timecode>},
    {"EdgeCode", "Segment", "0400", make<EdgeCode>},
    {"Event", "Segment", "0600", make<Event>},
    {"CommentMarker", "Event", "0800", make<CommentMarker>},
    {"DescriptiveMarker", "CommentMarker", "4100", make<DescriptiveMarker>},
    {"EssenceData", "AAFObject", "2300", make<EssenceData>},
    {"EssenceDescriptor", "AAFObject", "2400", make<EssenceDescriptor>},
    {"FileDescriptor", "EssenceDescriptor", "2500", make<FileDescriptor>},
    {"DigitalImageDescriptor", "FileDescriptor", "2700", make<DigitalImageDescriptor>},
    {"CDCIDescriptor", "DigitalImageDescriptor", "2800", make<CDCIDescriptor>},
    {"RGBADescriptor", "DigitalImageDescriptor", "2900", make<RGBADescriptor>},
    {"TapeDescriptor", "EssenceDescriptor", "2e00", make<TapeDescriptor>},
    {"SoundDescriptor", "FileDescriptor", "4200", make<SoundDescriptor>},
    {"WAVEDescriptor", "FileDescriptor", "2c00", make<WAVEDescriptor>},
    {"AIFCDescriptor", "FileDescriptor", "2600", make<AIFCDescriptor>},
    {"PCMDescriptor", "SoundDescriptor", "4800", make<PCMDescriptor>},
    {"DataEssenceDescriptor", "FileDescriptor", "4300", make<DataEssenceDescriptor>},
    {"MultipleDescriptor", "FileDescriptor", "4400", make<MultipleDescriptor>},
    {"PhysicalDescriptor", "EssenceDescriptor", "4900", make<PhysicalDescriptor>},
    {"ImportDescriptor", "PhysicalDescriptor", "4a00", make<ImportDescriptor>},
    {"Locator", "AAFObject", "3100", make<Locator>},
    {"NetworkLocator", "Locator", "3200", make<NetworkLocator>},
    {"TextLocator", "Locator", "3300", make<TextLocator>},
    {"AAFRootObject", "AAFObject", "", make<AAFRootObject>},
    {"AAFHeader", "AAFObject", "2f00", make<AAFHeader>},
    {"ContentStorage", "AAFObject", "1800", make<ContentStorage>},
    {"Identification", "AAFObject", "3000", make<Identification>},
    {"DefinitionObject", "AAFObject", "1a00", make<DefinitionObject>},
    {"DataDef", "DefinitionObject", "1b00", make<DataDef>},
    {"OperationDef", "DefinitionObject", "1c00", make<OperationDef>},
    {"ParameterDef", "DefinitionObject", "1d00", make<ParameterDef>},
    {"InterpolationDef", "DefinitionObject", "2100", make<InterpolationDef>},
    {"ContainerDef", "DefinitionObject", "2000", make<ContainerDef>},
    {"CodecDef", "DefinitionObject", "1f00", make<CodecDef>},
    {"PluginDef", "DefinitionObject", "1e00", make<PluginDef>},
    {"TaggedValueDef", "DefinitionObject", "4c00", make<TaggedValueDef>},
    {"AAFDictionary", "AAFObject", "2200", make<AAFDictionary>},
    {"Parameter", "AAFObject", "3c00", make<Parameter>},
    {"ConstantValue", "Parameter", "3d00", make<ConstantValue>},
    {"VaryingValue", "Parameter", "3e00", make<VaryingValue>},
    {"ControlPoint", "AAFObject", "1900", make<ControlPoint>},
    {"TaggedValue", "AAFObject", "3f00", make<TaggedValue>},
}};

constexpr std::string_view rootClassText = "b3b398a5-1c90-11d4-8053-080036210804";

} // namespace

AUID rootClassID() {
    static const AUID id = auidConstant(rootClassText);
    return id;
}

const std::vector<BuiltinClass> &builtinClasses() {
    static const std::vector<BuiltinClass> classes = [] {
        std::vector<BuiltinClass> out;
        out.reserve(classRows.size());
        for (const auto &row : classRows) {
            AUID id = row.code.empty()
                          ? rootClassID()
                          : auidConstant("0d010101-0101-" + std::string(row.code) + "-060e-2b3402060101");
            out.push_back({row.name, row.parent, id, row.factory});
        }
        return out;
    }();
    return classes;
}

std::optional<AUID> builtinClassID(std::string_view name) {
    for (const auto &c : builtinClasses())
        if (c.name == name)
            return c.auid;
    return std::nullopt;
}

void AAFClassRegistry::registerBuiltinClasses() {
    for (const auto &c : builtinClasses())
        table[c.auid] = c.factory;
}

std::shared_ptr<AAFObject> AAFClassRegistry::makeObject(const AUID &classAUID, std::string storagePath,
                                                        AAFDocument *document) const {
    auto it = table.find(classAUID);
    if (it != table.end())
        return it->second(std::move(storagePath), classAUID, document);
    return std::make_shared<AAFObject>(std::move(storagePath), classAUID, document);
}

} // namespace corvane
