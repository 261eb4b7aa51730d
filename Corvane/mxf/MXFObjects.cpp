/*
 * Turns the local sets of MXF header metadata into objects with named properties. A set key picks
 * the class through mxfClass; decodeLocalSet then passes each tag and value to decodeLocal, where
 * the kind of the class decides what the tag means, and a tag that the primer maps to a label goes
 * to decodeDynamicTag as well. Both write to the object's data map, so a later entry for the same
 * property replaces an earlier one. References are stored as bare identifiers and looked up when
 * refs or ref is called, which needs root to point to a live file whose objects are already filled
 * in.
 */
#include "Corvane/mxf/MXFObjects.h"

#include <array>
#include <limits>
#include <utility>

namespace corvane {

namespace {

// Ties a class to the one byte that tells its set key from the others; the remaining fifteen bytes
// are common to all rows and come from keyFor.
struct ClassKey {
    MXFClass cls;
    std::uint8_t keyByte; // byte 14 of the set key
};

// Serves both directions: classByKey builds its lookup map from these rows, and setKey scans them
// for a class. A new class needs a row and a higher count; a count above the number of rows would
// add zero-filled rows, which read as preface with byte 0. Key bytes must differ, because emplace
// keeps the first row for a key and silently drops a later one.
constexpr std::array<ClassKey, 27> classKeys = {{
    {MXFClass::preface, 0x2f},
    {MXFClass::contentStorage, 0x18},
    {MXFClass::materialPackage, 0x36},
    {MXFClass::sourcePackage, 0x37},
    {MXFClass::track, 0x3b},
    {MXFClass::staticTrack, 0x3a},
    {MXFClass::eventTrack, 0x39},
    {MXFClass::sequence, 0x0f},
    {MXFClass::sourceClip, 0x11},
    {MXFClass::timecode, 0x14},
    {MXFClass::pulldown, 0x0c},
    {MXFClass::filler, 0x09},
    {MXFClass::scopeReference, 0x0d},
    {MXFClass::essenceGroup, 0x05},
    {MXFClass::multipleDescriptor, 0x44},
    {MXFClass::cdciDescriptor, 0x28},
    {MXFClass::rgbaDescriptor, 0x29},
    {MXFClass::ancDataDescriptor, 0x5c},
    {MXFClass::mpeg2VideoDescriptor, 0x51},
    {MXFClass::pcmDescriptor, 0x48},
    {MXFClass::aes3AudioDescriptor, 0x47},
    {MXFClass::soundDescriptor, 0x42},
    {MXFClass::importDescriptor, 0x4a},
    {MXFClass::tapeDescriptor, 0x2e},
    {MXFClass::networkLocator, 0x32},
    {MXFClass::essenceData, 0x23},
    {MXFClass::taggedValue, 0x3f},
}};

// The byte goes to index 14 counted from zero, so the preface's 0x2f gives a key that ends in 2f
// 00. Keys passed to mxfClass must be in the same form that labelAUID gives here, or no row
// matches.
AUID keyFor(std::uint8_t keyByte) {
    std::uint8_t b[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01,    0x01,
                          0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, keyByte, 0x00};
    return labelAUID(b);
}

// Built on the first call and constant from then on. The language runs the initialiser of a local
// static once even when threads race to it, so callers need no lock of their own.
const std::map<AUID, MXFClass> &classByKey() {
    static const std::map<AUID, MXFClass> map = [] {
        std::map<AUID, MXFClass> m;
        for (const auto &k : classKeys)
            m.emplace(keyFor(k.keyByte), k.cls);
        return m;
    }();
    return map;
}

// The SMPTE labels in this table have their 060e2b34 prefix in the second half. That is why
// decodeLocal swaps the halves of a data definition label before it searches here; an unswapped
// label would miss those rows.
const std::map<AUID, std::string> &dataDefNames() {
    static const std::map<AUID, std::string> names = [] {
        const std::pair<const char *, const char *> table[] = {
            {"01030202-0100-0000-060e-2b3404010101", "DataDef_Picture"},
            {"01030202-0200-0000-060e-2b3404010101", "DataDef_Sound"},
            {"01030202-0300-0000-060e-2b3404010101", "DataDef_Data"},
            {"6f3c8ce1-6cef-11d2-807d-006008143e6f", "DataDef_LegacyPicture"},
            {"05cba731-1daa-11d3-80ad-006008143e6f", "DataDef_Matte"},
            {"05cba732-1daa-11d3-80ad-006008143e6f", "DataDef_PictureWithMatte"},
            {"78e1ebe1-6cef-11d2-807d-006008143e6f", "DataDef_LegacySound"},
            {"01030201-0100-0000-060e-2b3404010101", "DataDef_Timecode"},
            {"7f275e81-77e5-11d2-807f-006008143e6f", "DataDef_LegacyTimecode"},
            {"d2bb2af0-d234-11d2-89ee-006097116212", "DataDef_Edgecode"},
            {"01030201-1000-0000-060e-2b3404010101", "DataDef_DescriptiveMetadata"},
            {"01030203-0100-0000-060e-2b3404010105", "DataDef_Auxiliary"},
            {"851419d0-2e4f-11d3-8a5b-0050040ef7d2", "DataDef_Unknown"},
        };
        std::map<AUID, std::string> m;
        for (const auto &[text, name] : table)
            m.emplace(labelConstant(text), name);
        return m;
    }();
    return names;
}

// The cast to 32 signed bits must come before the widening to 64: ff ff ff ff gives -1 here, while
// u32 gives 4294967295 for the same bytes.
std::int64_t s32(ByteView v) {
    MXFCursor c(v);
    return static_cast<std::int32_t>(c.u32be());
}
std::int64_t u32(ByteView v) {
    MXFCursor c(v);
    return c.u32be();
}
// Stays unsigned so that the caller picks the stored type. Origin and a descriptor's Length are
// cast to signed, while a component's Length, StartTime and Start are stored unsigned and capped
// later by intValue.
std::uint64_t u64(ByteView v) {
    MXFCursor c(v);
    return c.u64be();
}
// Both reads share one cursor, so their order matters: the numerator comes first and the
// denominator follows it. A zero denominator is passed on unchanged, so check it before dividing.
MXFRational rational(ByteView v) {
    MXFCursor c(v);
    MXFRational r;
    r.num = c.u32be();
    r.den = c.u32be();
    return r;
}
// Widens the byte to 64 bits so that it lands in the signed integer alternative of MXFValue, the
// one intValue looks for first.
std::int64_t byteValue(ByteView v) {
    MXFCursor c(v);
    return c.u8();
}

} // namespace

// The result selects the branch in decodeLocal, so moving a class to another kind changes which of
// its tags are understood.
MXFKind kindOf(MXFClass cls) {
    switch (cls) {
    case MXFClass::preface:
        return MXFKind::preface;
    case MXFClass::contentStorage:
        return MXFKind::contentStorage;
    case MXFClass::materialPackage:
    case MXFClass::sourcePackage:
        return MXFKind::package;
    case MXFClass::track:
    case MXFClass::staticTrack:
    case MXFClass::eventTrack:
        return MXFKind::track;
    case MXFClass::sequence:
    case MXFClass::sourceClip:
    case MXFClass::timecode:
    case MXFClass::pulldown:
    case MXFClass::filler:
    case MXFClass::scopeReference:
    case MXFClass::essenceGroup:
        return MXFKind::component;
    case MXFClass::networkLocator:
        return MXFKind::locator;
    case MXFClass::essenceData:
        return MXFKind::essenceData;
    case MXFClass::taggedValue:
        return MXFKind::taggedValue;
    // Takes in the classes from multipleDescriptor to tapeDescriptor. A class added to the enum
    // without a case above also ends up here and is decoded with the descriptor tags, with no
    // compiler warning because of the default.
    default:
        return MXFKind::descriptor;
    }
}

// The enum value is the index, so the names must stay in the order of MXFClass; a class inserted
// in the enum but not here shifts the names of those after it. The views point to string literals
// and stay valid for the whole run.
std::string_view className(MXFClass cls) {
    static constexpr std::string_view names[] = {
        "MXFPreface",
        "MXFContentStorage",
        "MXFMaterialPackage",
        "MXFSourcePackage",
        "MXFTrack",
        "MXFStaticTrack",
        "MXFEventTrack",
        "MXFSequence",
        "MXFSourceClip",
        "MXFTimecode",
        "MXFPulldown",
        "MXFFiller",
        "MXFScopeReference",
        "MXFEssenceGroup",
        "MXFMultipleDescriptor",
        "MXFCDCIDescriptor",
        "MXFRGBADescriptor",
        "MXFANCDataDescriptor",
        "MXFMPEG2VideoDescriptor",
        "MXFPCMDescriptor",
        "MXFAES3AudioDescriptor",
        "MXFSoundDescriptor",
        "MXFImportDescriptor",
        "MXFTapeDescriptor",
        "MXFNetworkLocator",
        "MXFEssenceData",
        "MXFTaggedValue",
    };
    return names[static_cast<std::size_t>(cls)];
}

// Null means that the key belongs to none of the known classes. A new object has no root yet, and
// until one is set refs gives an empty list and ref gives null.
std::shared_ptr<MXFObject> mxfClass(const AUID &key) {
    auto it = classByKey().find(key);
    if (it == classByKey().end())
        return nullptr;
    return std::make_shared<MXFObject>(it->second);
}

// The inverse of mxfClass: passing the result to it gives an object of the same class.
AUID setKey(MXFClass cls) {
    for (const auto &k : classKeys)
        if (k.cls == cls)
            return keyFor(k.keyByte);
    // Each enumerator has a row in classKeys, so this is reached only when a new class was added
    // without one.
    return AUID{};
}

// A tag is judged within the kind of the object, and one that the kind does not list is ignored
// without an error. Property names can repeat across kinds with other types: Length is unsigned in
// a component and signed in a descriptor.
void MXFObject::decodeLocal(std::uint16_t tag, ByteView v) {
    // This tag is read alike for every kind, so it is handled before the switch, and it goes to
    // its own member instead of the data map.
    if (tag == 0x3C0A) {
        instanceID = readAUID(v);
        return;
    }
    // The C++ type of the value picks the variant alternative, and refs, ref and intValue ask for
    // exact alternatives. Changing the type of a stored value therefore makes its getter find
    // nothing, though the property is there.
    auto set = [&](const char *name, MXFValue value) { data.insert_or_assign(name, std::move(value)); };
    auto label = [&] { return readAUID(v); };
    // For labels that name definitions, such as codecs and data definitions. References use the
    // plain form instead, the same one in which instanceID is read.
    auto swappedLabel = [&] { return swapLabelHalves(readAUID(v)); };
    // An unreadable timestamp leaves the property as it was, normally missing, so a reader must
    // expect that.
    auto timestampInto = [&](const char *name) {
        if (auto t = readMXFTimestamp(v))
            set(name, *t);
    };
    switch (kind()) {
    case MXFKind::preface:
        // MXFRef marks a reference that ref can follow. The operational pattern is a plain label,
        // for which ref gives null.
        if (tag == 0x3B03)
            set("ContentStorage", MXFRef{label()});
        else if (tag == 0x3B09)
            set("OperationalPattern", label());
        break;
    case MXFKind::contentStorage:
        if (tag == 0x1901)
            set("Packages", readStrongRefArray(v));
        else if (tag == 0x1902)
            set("EssenceContainerData", readStrongRefArray(v));
        break;
    case MXFKind::package:
        switch (tag) {
        case 0x4401:
            set("MobID", readMobID(v));
            break;
        case 0x4402:
            set("Name", readUTF16BEString(v));
            break;
        case 0x4403:
            set("Slots", readStrongRefArray(v));
            break;
        case 0x4404:
            timestampInto("LastModified");
            break;
        case 0x4405:
            timestampInto("CreationTime");
            break;
        case 0x4406:
            set("UserComments", readStrongRefArray(v));
            break;
        case 0x4408:
            set("UsageCode", label());
            break;
        case 0x4701:
            set("Descriptor", MXFRef{label()});
            break;
        }
        break;
    case MXFKind::track:
        switch (tag) {
        case 0x4801:
            set("SlotID", u32(v));
            break;
        case 0x4802:
            set("SlotName", readUTF16BEString(v));
            break;
        case 0x4803:
            set("Segment", MXFRef{label()});
            break;
        case 0x4804:
            set("PhysicalTrackNumber", u32(v));
            break;
        case 0x4B01:
            set("EditRate", rational(v));
            break;
        // Kept signed, so eight ff bytes give an origin of -1 and not a huge position.
        case 0x4B02:
            set("Origin", static_cast<std::int64_t>(u64(v)));
            break;
        }
        break;
    case MXFKind::component:
        // One list serves all component classes, and the class is not compared with the tag: a
        // filler that carries 0x1201 would get a StartTime too.
        switch (tag) {
        // An unknown label still stores a DataDef, but without a name, so a reader can tell an
        // unknown definition from a missing property.
        case 0x0201: {
            auto it = dataDefNames().find(swappedLabel());
            set("DataDef", MXFDataDef{it == dataDefNames().end() ? std::nullopt : std::optional(it->second)});
            break;
        }
        // Stored unsigned, as are StartTime and Start: eight ff bytes come out of intValue as
        // 2^63-1, not as -1.
        case 0x0202:
            set("Length", u64(v));
            break;
        case 0x0501:
            set("Choices", readStrongRefArray(v));
            break;
        case 0x0502:
            set("StillFrame", MXFRef{label()});
            break;
        case 0x0D01:
            set("InputSegment", MXFRef{label()});
            break;
        case 0x0D02:
            set("PulldownKind", byteValue(v));
            break;
        case 0x0D03:
            set("PulldownDirection", byteValue(v));
            break;
        case 0x0D04:
            set("PhaseFrame", s32(v));
            break;
        case 0x0E01:
            set("RelativeScope", s32(v));
            break;
        case 0x0E02:
            set("RelativeSlot", s32(v));
            break;
        case 0x1001:
            set("Components", readStrongRefArray(v));
            break;
        case 0x1101:
            set("SourceID", readMobID(v));
            break;
        case 0x1102:
            set("SourceMobSlotID", u32(v));
            break;
        case 0x1201:
            set("StartTime", u64(v));
            break;
        case 0x1501:
            set("Start", u64(v));
            break;
        // The cast is needed because a bare 16-bit value converts equally well to the signed and
        // the unsigned 64-bit alternative, and the call would not compile.
        case 0x1502:
            set("FPS", static_cast<std::int64_t>(MXFCursor(v).u16be()));
            break;
        // Exactly 1 counts as true; a byte of 2 gives false. Locked below follows the same rule.
        // Both are stored as bool, which intValue does not return.
        case 0x1503:
            set("Drop", byteValue(v) == 1);
            break;
        }
        break;
    case MXFKind::descriptor:
        switch (tag) {
        case 0x2F01:
            set("Locator", readStrongRefArray(v));
            break;
        case 0x3001:
            set("SampleRate", rational(v));
            break;
        case 0x3002:
            set("Length", static_cast<std::int64_t>(u64(v)));
            break;
        case 0x3004:
            set("ContainerFormat", swappedLabel());
            break;
        case 0x3005:
            set("CodecDefinition", swappedLabel());
            break;
        case 0x3006:
            set("LinkedSlotID", u32(v));
            break;
        case 0x3201:
            set("Compression", swappedLabel());
            break;
        case 0x3202:
            set("StoredHeight", u32(v));
            break;
        case 0x3203:
            set("StoredWidth", u32(v));
            break;
        case 0x3208:
            set("SampledHeight", u32(v));
            break;
        case 0x3209:
            set("SampledWidth", u32(v));
            break;
        case 0x320C:
            set("FrameLayout", byteValue(v));
            break;
        case 0x320D:
            set("VideoLineMap", readVideoLineMap(v));
            break;
        case 0x320E:
            set("ImageAspectRatio", rational(v));
            break;
        case 0x3211:
            set("ImageAlignmentOffset", u32(v));
            break;
        case 0x3301:
            set("ComponentWidth", u32(v));
            break;
        case 0x3302:
            set("HorizontalSubsampling", u32(v));
            break;
        case 0x3308:
            set("VerticalSubsampling", u32(v));
            break;
        case 0x3401:
            set("PixelLayout", readPixelLayout(v));
            break;
        case 0x3D01:
            set("QuantizationBits", u32(v));
            break;
        case 0x3D02:
            set("Locked", byteValue(v) == 1);
            break;
        case 0x3D03:
            set("AudioSamplingRate", rational(v));
            break;
        case 0x3D06:
            set("SoundCompression", swappedLabel());
            break;
        case 0x3D07:
            set("Channels", u32(v));
            break;
        case 0x3D09:
            set("AverageBPS", u32(v));
            break;
        case 0x3D0A:
            set("BlockAlign", static_cast<std::int64_t>(MXFCursor(v).u16be()));
            break;
        case 0x3F01:
            set("FileDescriptors", readStrongRefArray(v));
            break;
        }
        break;
    case MXFKind::locator:
        if (tag == 0x4001)
            set("URLString", readUTF16BEString(v));
        break;
    case MXFKind::essenceData:
        if (tag == 0x2701)
            set("MobID", readMobID(v));
        break;
    case MXFKind::taggedValue:
        // A value that decodeIndirectValue cannot read leaves Value unset while Name is kept, so a
        // tagged value may have a name alone.
        if (tag == 0x5001)
            set("Name", readUTF16BEString(v));
        else if (tag == 0x5003)
            if (auto iv = decodeIndirectValue(v))
                set("Value", MXFIndirect{*iv});
        break;
    }
}

// These properties are known by label because their tag numbers come from the file's primer. The
// kind of the object is not checked, so a matching label is stored on whatever object carries it;
// other labels are ignored.
void MXFObject::decodeDynamicTag(const AUID &label, ByteView v) {
    static const AUID frameSampleSize = labelConstant("a0240060-94eb-75cb-ce2a-ca5051ab11d3");
    static const AUID resolutionID = labelConstant("a0240060-94eb-75cb-ce2a-ca4d51ab11d3");
    static const AUID appCode = labelConstant("a0220060-94eb-75cb-96c4-69924f6211d3");
    static const AUID subDescriptors = labelConstant("060e2b34-0101-0109-0601-010406100000");
    static const AUID mobAttributeList = labelConstant("a01c0004-ac96-9f50-6095-818347b111d4");
    static const AUID taggedValueAttributeList = labelConstant("a01c0004-ac96-9f50-6095-818547b111d4");
    if (label == frameSampleSize)
        data.insert_or_assign("FrameSampleSize", s32(v));
    else if (label == resolutionID)
        data.insert_or_assign("ResolutionID", s32(v));
    else if (label == appCode)
        data.insert_or_assign("AppCode", s32(v));
    else if (label == subDescriptors)
        data.insert_or_assign("SubDescriptors", readStrongRefArray(v));
    else if (label == mobAttributeList)
        data.insert_or_assign("MobAttributeList", readStrongRefArray(v));
    else if (label == taggedValueAttributeList)
        data.insert_or_assign("TaggedValueAttributeList", readStrongRefArray(v));
}

// An empty result can mean a missing property, a property that is not a reference list, a file
// that is gone, or a list in which nothing was found.
std::vector<std::shared_ptr<MXFObject>> MXFObject::refs(const std::string &name) const {
    std::vector<std::shared_ptr<MXFObject>> out;
    auto it = data.find(name);
    // The lock keeps the file alive until the call returns. The link is weak because the file owns
    // its objects, and a strong pointer back would keep both alive for good.
    auto file = root.lock();
    if (it == data.end() || !file)
        return out;
    const auto *list = std::get_if<std::vector<MXFRef>>(&it->second);
    if (!list)
        return out;
    // A list of A, X and B with X unknown gives A and B, so positions in the result need not match
    // positions in the list. Repeated references stay repeated.
    for (const auto &r : *list)
        if (auto found = file->objects.find(r.auid); found != file->objects.end())
            out.push_back(found->second);
    return out;
}

// Serves single references such as Segment or Descriptor. A property that holds a list, such as
// Components, gives null here even if it has one element.
std::shared_ptr<MXFObject> MXFObject::ref(const std::string &name) const {
    auto it = data.find(name);
    auto file = root.lock();
    if (it == data.end() || !file)
        return nullptr;
    const auto *r = std::get_if<MXFRef>(&it->second);
    if (!r)
        return nullptr;
    auto found = file->objects.find(r->auid);
    return found == file->objects.end() ? nullptr : found->second;
}

std::optional<std::int64_t> MXFObject::intValue(const std::string &name) const {
    auto it = data.find(name);
    if (it == data.end())
        return std::nullopt;
    if (const auto *i = std::get_if<std::int64_t>(&it->second))
        return *i;
    // Compared before the cast, which would turn 2^63 into a negative number.
    if (const auto *u = std::get_if<std::uint64_t>(&it->second))
        return *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(*u);
    return std::nullopt;
}

// Each entry is tried as a fixed tag first and then through the primer, and a tag the primer lacks
// still gets the first try. The two decoders write different property names, so neither overwrites
// the other's results.
LocalSetWalk decodeLocalSet(ByteView file, std::int64_t valueOffset, std::int64_t length, MXFObject &object,
                            const std::map<std::uint16_t, AUID> &primer) {
    return walkLocalSet(file, valueOffset, length, [&](const LocalSetEntry &entry) {
        object.decodeLocal(entry.tag, entry.value);
        if (auto it = primer.find(entry.tag); it != primer.end())
            object.decodeDynamicTag(it->second, entry.value);
    });
}

} // namespace corvane
