#pragma once
// The header-metadata objects of an MXF file: one object per local set whose
// key names a class, its known local tags decoded into named properties, and
// references to other sets resolved through the scanned file.
#include "Corvane/mxf/MXFKLV.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

struct MXFRational {
    std::uint32_t num = 0;
    std::uint32_t den = 0;
    friend bool operator==(const MXFRational &, const MXFRational &) = default;
};

// A data definition: its name, none when the label is not a known one.
struct MXFDataDef {
    std::optional<std::string> name;
    friend bool operator==(const MXFDataDef &, const MXFDataDef &) = default;
};

struct MXFIndirect {
    MXFIndirectValue value;
    friend bool operator==(const MXFIndirect &, const MXFIndirect &) = default;
};

using MXFValue = std::variant<AUID, MobID, std::string, MXFDataDef, MXFTimestamp, MXFRef, std::vector<MXFRef>,
                              std::int64_t, std::uint64_t, bool, MXFRational, std::vector<std::int32_t>,
                              std::vector<MXFPixelLayoutEntry>, MXFIndirect>;

// Exact classes, in the order of their set keys' table.
enum class MXFClass {
    preface,
    contentStorage,
    materialPackage,
    sourcePackage,
    track,
    staticTrack,
    eventTrack,
    sequence,
    sourceClip,
    timecode,
    pulldown,
    filler,
    scopeReference,
    essenceGroup,
    multipleDescriptor,
    cdciDescriptor,
    rgbaDescriptor,
    ancDataDescriptor,
    mpeg2VideoDescriptor,
    pcmDescriptor,
    aes3AudioDescriptor,
    soundDescriptor,
    importDescriptor,
    tapeDescriptor,
    networkLocator,
    essenceData,
    taggedValue,
};

// The kind a class belongs to, which also picks its decoder.
enum class MXFKind {
    preface,
    contentStorage,
    package,
    track,
    component,
    descriptor,
    locator,
    essenceData,
    taggedValue
};

MXFKind kindOf(MXFClass cls);
// The class's name, such as "MXFSourceClip".
std::string_view className(MXFClass cls);

class MXFObject {
  public:
    explicit MXFObject(MXFClass cls) : class_(cls) {}

    MXFClass mxfClass() const { return class_; }
    MXFKind kind() const { return kindOf(class_); }

    std::optional<AUID> instanceID;
    std::map<std::string, MXFValue> data;
    std::weak_ptr<const MXFFile> root;

    void decodeLocal(std::uint16_t tag, ByteView value);
    void decodeDynamicTag(const AUID &label, ByteView value);

    // The objects of a reference-list property in list order; references
    // that find no object are left out.
    std::vector<std::shared_ptr<MXFObject>> refs(const std::string &name) const;
    std::shared_ptr<MXFObject> ref(const std::string &name) const;
    // An int property, or a uint one capped at 2^63-1.
    std::optional<std::int64_t> intValue(const std::string &name) const;

  private:
    MXFClass class_;
};

// The class whose set key equals this key exactly, as a new empty object.
std::shared_ptr<MXFObject> mxfClass(const AUID &setKey);
// The set key of a class, as a label.
AUID setKey(MXFClass cls);

// Decodes every entry of one local set into the object (see walkLocalSet).
LocalSetWalk decodeLocalSet(ByteView file, std::int64_t valueOffset, std::int64_t length, MXFObject &object,
                            const std::map<std::uint16_t, AUID> &primer);

} // namespace corvane
