/*
 * Maps a 16-bit property identifier to the AUID that says how the property's bytes are typed, and
 * names the identifiers that code refers to directly. buildPropertyCatalog fills the table, and
 * typedefFor then answers lookups from it. The AUID it returns is the kind of key that a typedef
 * registry is searched with, so decoding a property takes two steps: pid to AUID here, then AUID
 * to decoder there. The constants are plain numbers and work without a filled catalog.
 */
#pragma once
// The property catalog: for each property's local identifier (pid), the AUID
// of its typedef, so that a property stored as a data value can be decoded.
#include "Corvane/storage/base/AUID.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace corvane {

// Holds the rows in a hash map, so walking the table gives no particular pid order. Code that
// needs the rows sorted has to sort them itself. The table is public and can be extended after the
// built-in rows are in; the last AUID entered for a pid is the one that typedefFor reports.
struct PropertyCatalog {
    // Entering a pid that is present replaces its AUID.
    std::unordered_map<std::uint16_t, AUID> table;

    // Looks the pid up without inserting, which operator[] would do, so the method can be const
    // and an unknown pid leaves the table unchanged.
    std::optional<AUID> typedefFor(std::uint16_t pid) const {
        auto it = table.find(pid);
        // An unknown pid gives an absent result rather than a default AUID, so the caller can tell
        // "not in the catalog" from a typedef that merely has no decoder.
        if (it == table.end())
            return std::nullopt;
        // The AUID is copied out, so the result stays valid when the table is later changed or
        // destroyed.
        return it->second;
    }
};

// The pids of the built-in properties that the library reads directly, each
// named after the class that defines it and its own name, in pid order. All
// but the root object's Header (0x0002) are rows of the built-in catalog.
namespace property_ids {
// These values identify properties in stored data, so changing one makes lookups miss the property
// it names. As inline constexpr variables they can sit in a header included by many source files
// and still be one object each.
inline constexpr std::uint16_t RootHeader = 0x0002;
inline constexpr std::uint16_t MetaDictionaryClassDefinitions = 0x0003;
inline constexpr std::uint16_t MetaDictionaryTypeDefinitions = 0x0004;
// MetaDefinition and DefinitionObject (0x1B01, 0x1B02) each have an Identification and a Name
// under separate pids. Reading one kind of definition with the other's pids would miss both
// properties.
inline constexpr std::uint16_t MetaDefinitionIdentification = 0x0005;
inline constexpr std::uint16_t MetaDefinitionName = 0x0006;
inline constexpr std::uint16_t ClassDefinitionParentClass = 0x0008;
inline constexpr std::uint16_t ClassDefinitionProperties = 0x0009;
inline constexpr std::uint16_t ClassDefinitionIsConcrete = 0x000A;
// Read the name as class PropertyDefinition, property Type. The same split applies below:
// ParameterDefinition (0x4C01) is the property Definition of class Parameter.
inline constexpr std::uint16_t PropertyDefinitionType = 0x000B;
inline constexpr std::uint16_t PropertyDefinitionIsOptional = 0x000C;
inline constexpr std::uint16_t PropertyDefinitionLocalIdentification = 0x000D;
inline constexpr std::uint16_t PropertyDefinitionIsUniqueIdentifier = 0x000E;
// From here on the high byte goes with the class prefix and the low byte tells its properties
// apart: 0x0201 and 0x0202 both belong to Component, 0x0401 to 0x0404 to EdgeCode.
inline constexpr std::uint16_t ComponentDataDefinition = 0x0201;
inline constexpr std::uint16_t ComponentLength = 0x0202;
inline constexpr std::uint16_t EdgeCodeStart = 0x0401;
inline constexpr std::uint16_t EdgeCodeFilmKind = 0x0402;
inline constexpr std::uint16_t EdgeCodeCodeFormat = 0x0403;
inline constexpr std::uint16_t EdgeCodeHeader = 0x0404;
inline constexpr std::uint16_t EventPosition = 0x0601;
inline constexpr std::uint16_t EventComment = 0x0602;
inline constexpr std::uint16_t OperationGroupOperation = 0x0B01;
inline constexpr std::uint16_t OperationGroupInputSegments = 0x0B02;
inline constexpr std::uint16_t OperationGroupParameters = 0x0B03;
// The low bytes have gaps, here from 0x0B03 to 0x0B05, so a pid cannot be worked out by counting
// on from its neighbour.
inline constexpr std::uint16_t OperationGroupRendering = 0x0B05;
inline constexpr std::uint16_t NestedScopeSlots = 0x0C01;
inline constexpr std::uint16_t SelectorSelected = 0x0F01;
inline constexpr std::uint16_t SelectorAlternates = 0x0F02;
inline constexpr std::uint16_t SequenceComponents = 0x1001;
inline constexpr std::uint16_t SourceReferenceSourceID = 0x1101;
inline constexpr std::uint16_t SourceReferenceSourceMobSlotID = 0x1102;
inline constexpr std::uint16_t SourceClipStartTime = 0x1201;
inline constexpr std::uint16_t TimecodeStart = 0x1501;
inline constexpr std::uint16_t TimecodeFPS = 0x1502;
inline constexpr std::uint16_t TimecodeDrop = 0x1503;
inline constexpr std::uint16_t TransitionOperationGroup = 0x1801;
inline constexpr std::uint16_t TransitionCutPoint = 0x1802;
inline constexpr std::uint16_t ContentStorageMobs = 0x1901;
inline constexpr std::uint16_t ContentStorageEssenceData = 0x1902;
inline constexpr std::uint16_t ControlPointValue = 0x1A02;
inline constexpr std::uint16_t ControlPointTime = 0x1A03;
inline constexpr std::uint16_t DefinitionObjectIdentification = 0x1B01;
inline constexpr std::uint16_t DefinitionObjectName = 0x1B02;
inline constexpr std::uint16_t DictionaryParameterDefinitions = 0x2604;
inline constexpr std::uint16_t EssenceDataMobID = 0x2701;
inline constexpr std::uint16_t EssenceDataData = 0x2702;
inline constexpr std::uint16_t EssenceDescriptorLocator = 0x2F01;
inline constexpr std::uint16_t FileDescriptorSampleRate = 0x3001;
// A different property from ComponentLength (0x0202), although both end in Length; the prefix
// decides which object it is read from.
inline constexpr std::uint16_t FileDescriptorLength = 0x3002;
inline constexpr std::uint16_t AIFCDescriptorSummary = 0x3101;
inline constexpr std::uint16_t DigitalImageDescriptorCompression = 0x3201;
inline constexpr std::uint16_t DigitalImageDescriptorStoredHeight = 0x3202;
inline constexpr std::uint16_t DigitalImageDescriptorStoredWidth = 0x3203;
inline constexpr std::uint16_t DigitalImageDescriptorFrameLayout = 0x320C;
inline constexpr std::uint16_t DigitalImageDescriptorImageAspectRatio = 0x320E;
// The AIFC descriptor keeps its Summary under 0x3101, so code that handles both descriptors has to
// choose the pid by class.
inline constexpr std::uint16_t WAVEDescriptorSummary = 0x3801;
inline constexpr std::uint16_t HeaderLastModified = 0x3B02;
inline constexpr std::uint16_t HeaderContent = 0x3B03;
inline constexpr std::uint16_t HeaderDictionary = 0x3B04;
inline constexpr std::uint16_t HeaderVersion = 0x3B05;
inline constexpr std::uint16_t HeaderIdentificationList = 0x3B06;
inline constexpr std::uint16_t HeaderObjectModelVersion = 0x3B07;
inline constexpr std::uint16_t HeaderOperationalPattern = 0x3B09;
inline constexpr std::uint16_t IdentificationCompanyName = 0x3C01;
inline constexpr std::uint16_t IdentificationProductName = 0x3C02;
inline constexpr std::uint16_t IdentificationProductVersionString = 0x3C04;
inline constexpr std::uint16_t IdentificationProductID = 0x3C05;
inline constexpr std::uint16_t IdentificationDate = 0x3C06;
inline constexpr std::uint16_t IdentificationPlatform = 0x3C08;
inline constexpr std::uint16_t IdentificationGenerationAUID = 0x3C09;
inline constexpr std::uint16_t SoundDescriptorQuantizationBits = 0x3D01;
inline constexpr std::uint16_t SoundDescriptorChannels = 0x3D07;
inline constexpr std::uint16_t MultipleDescriptorFileDescriptors = 0x3F01;
inline constexpr std::uint16_t NetworkLocatorURLString = 0x4001;
inline constexpr std::uint16_t MobMobID = 0x4401;
inline constexpr std::uint16_t MobName = 0x4402;
inline constexpr std::uint16_t MobSlots = 0x4403;
inline constexpr std::uint16_t MobUserComments = 0x4406;
inline constexpr std::uint16_t MobUsageCode = 0x4408;
inline constexpr std::uint16_t SourceMobEssenceDescription = 0x4701;
inline constexpr std::uint16_t MobSlotSlotID = 0x4801;
inline constexpr std::uint16_t MobSlotSlotName = 0x4802;
inline constexpr std::uint16_t MobSlotSegment = 0x4803;
inline constexpr std::uint16_t MobSlotPhysicalTrackNumber = 0x4804;
// Event slots and timeline slots store their edit rate under different pids, 0x4901 and 0x4B01.
// Code that wants the edit rate of either kind of slot has to pick the pid that matches the slot's
// class.
inline constexpr std::uint16_t EventMobSlotEditRate = 0x4901;
inline constexpr std::uint16_t TimelineMobSlotEditRate = 0x4B01;
inline constexpr std::uint16_t TimelineMobSlotOrigin = 0x4B02;
inline constexpr std::uint16_t ParameterDefinition = 0x4C01;
inline constexpr std::uint16_t ConstantValueValue = 0x4D01;
inline constexpr std::uint16_t VaryingValueInterpolation = 0x4E01;
inline constexpr std::uint16_t VaryingValuePointList = 0x4E02;
inline constexpr std::uint16_t TaggedValueName = 0x5001;
inline constexpr std::uint16_t TaggedValueValue = 0x5003;
inline constexpr std::uint16_t DescriptiveMarkerDescribedSlots = 0x6102;
} // namespace property_ids

// Enters the 312 built-in rows (pids 0x0003 to 0x6103). Never fails.
void buildPropertyCatalog(PropertyCatalog &catalog);

} // namespace corvane
