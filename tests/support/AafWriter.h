#pragma once
// Test-only writer of AAF structured storage on top of the compound-file
// writer: property streams, strong-reference vectors and sets with their index
// streams, weak references and the "referenced properties" stream, typed value
// encoders, and "/MetaDictionary-1" with class and property definitions.
// Everything is laid out from the AAF storage format itself (property stream:
// byte order, version, count, 6-byte entries, packed values), not through the
// library's readers. AafFileBuilder on top gives a header, a content storage,
// a dictionary and the three mob kinds in a few lines.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/Bytes.h"
#include "support/CfbWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::test {

using corvane::AUID;
using corvane::Bytes;
using corvane::MobID;

// Stored forms of a property.
namespace form {
constexpr std::uint16_t data = 0x82;
constexpr std::uint16_t dataStream = 0x42;
constexpr std::uint16_t strongRef = 0x22;
constexpr std::uint16_t strongRefVector = 0x32;
constexpr std::uint16_t strongRefSet = 0x3A;
constexpr std::uint16_t weakRef = 0x02;
constexpr std::uint16_t weakRefVector = 0x12;
constexpr std::uint16_t weakRefSet = 0x1A;
} // namespace form

// Encoders of stored value bytes (little-endian, as the AAF storage keeps them).
namespace enc {
Bytes u8(std::uint8_t v);
Bytes u16(std::uint16_t v);
Bytes u32(std::uint32_t v);
Bytes u64(std::uint64_t v);
Bytes i16(std::int16_t v);
Bytes i32(std::int32_t v);
Bytes i64(std::int64_t v);
Bytes boolean(bool v);
// UTF-8 text as UTF-16LE with a terminating NUL.
Bytes string(std::string_view utf8);
Bytes auid(const AUID &v);
Bytes mobID(const MobID &v);
Bytes rational(std::int32_t numerator, std::int32_t denominator);
// TimeStamp: year (int16), month, day, hour, minute, second, fraction.
Bytes timestamp(std::int16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                std::uint8_t minute, std::uint8_t second, std::uint8_t fraction = 0);
// Indirect value: byte order 'L', the typedef AUID, then the payload.
Bytes indirect(const AUID &typedefAUID, const Bytes &payload);
// Weak reference value: referenced-properties tag, key pid, key size, key.
Bytes weakRef(std::uint16_t tag, std::uint16_t keyPID, const Bytes &key);
Bytes concat(std::initializer_list<Bytes> parts);
} // namespace enc

// Built-in typedef AUID from its eight-digit code ("01100200" -> aafString).
AUID typedefID(std::string_view code);
// A built-in class id by class name; aborts on an unknown name.
AUID classID(std::string_view className);
// UsageType values of the AAF dictionary.
namespace usage {
AUID topLevel();   // Usage_TopLevel
AUID subClip();    // Usage_SubClip
AUID lowerLevel(); // Usage_LowerLevel
} // namespace usage

// A distinct MobID per number (a SMPTE UMID with the number in its last bytes).
MobID testMobID(std::uint32_t n);
// A distinct AUID per number.
AUID testAUID(std::uint32_t n);

// Whole streams, byte for byte.
struct AafProperty {
    std::uint16_t pid;
    std::uint16_t format;
    Bytes value;
};
Bytes propertyStreamBytes(const std::vector<AafProperty> &properties, std::uint8_t byteOrder = 0x4C,
                          std::uint8_t version = 0x01);
Bytes vectorIndexBytes(const std::vector<std::uint32_t> &localKeys);
// Set index entries: local key and key bytes (16 or 32 bytes, all of one size).
Bytes setIndexBytes(const std::vector<std::pair<std::uint32_t, Bytes>> &entries, std::uint8_t keySize);
Bytes weakRefArrayIndexBytes(std::uint16_t tag, std::uint16_t keyPID, const std::vector<Bytes> &keys,
                             std::uint8_t keySize);
// "L", path count, pid count (terminators included), pids with a 0 after each path.
Bytes referencedPropertiesBytes(const std::vector<std::vector<std::uint16_t>> &paths);

class AafWriter;

// A handle on one object storage of the writer. Properties are written in the
// order they are set; setting a pid again replaces its value in place.
class AafObject {
  public:
    AafObject() = default;

    // Any property, as stored bytes and stored form.
    AafObject &set(std::uint16_t pid, Bytes value, std::uint16_t format = form::data);
    AafObject &setString(std::uint16_t pid, std::string_view text) { return set(pid, enc::string(text)); }
    AafObject &setAUID(std::uint16_t pid, const AUID &v) { return set(pid, enc::auid(v)); }
    AafObject &setMobID(std::uint16_t pid, const MobID &v) { return set(pid, enc::mobID(v)); }
    AafObject &setUInt16(std::uint16_t pid, std::uint16_t v) { return set(pid, enc::u16(v)); }
    AafObject &setUInt32(std::uint16_t pid, std::uint32_t v) { return set(pid, enc::u32(v)); }
    AafObject &setInt32(std::uint16_t pid, std::int32_t v) { return set(pid, enc::i32(v)); }
    AafObject &setInt64(std::uint16_t pid, std::int64_t v) { return set(pid, enc::i64(v)); }
    AafObject &setBool(std::uint16_t pid, bool v) { return set(pid, enc::boolean(v)); }
    AafObject &setRational(std::uint16_t pid, std::int32_t n, std::int32_t d) {
        return set(pid, enc::rational(n, d));
    }
    AafObject &setIndirect(std::uint16_t pid, const AUID &typedefAUID, const Bytes &payload) {
        return set(pid, enc::indirect(typedefAUID, payload));
    }
    // A weak reference through the referenced-properties tag to the target's key.
    AafObject &setWeakRef(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPID, const Bytes &key) {
        return set(pid, enc::weakRef(tag, keyPID, key), form::weakRef);
    }
    AafObject &remove(std::uint16_t pid);

    // A single strong reference: a child storage named `name` (files name
    // them "<Property>-<pid hex>", like "Segment-4803"). The class name
    // "AAFObject" gives a storage with a zero class id.
    AafObject strongRef(std::uint16_t pid, const std::string &name, std::string_view className);
    // Appends an element to a strong-reference vector named `name`; the
    // element storage is name{localKey}, local keys counting from 0.
    AafObject append(std::uint16_t pid, const std::string &name, std::string_view className);
    // Adds an element to a strong-reference set keyed by AUID or MobID bytes.
    AafObject insert(std::uint16_t pid, const std::string &name, std::string_view className,
                     const Bytes &key);
    // A plain child storage with any class id (no property refers to it).
    AafObject addStorage(const std::string &name, const AUID &classID);
    AafObject &addStream(const std::string &name, Bytes data);

    // Damage: the "properties" stream is replaced by these bytes, or left out.
    AafObject &setPropertiesStream(Bytes bytes);
    AafObject &omitPropertiesStream();
    // Damage: a collection's index stream is replaced by these bytes, or left out.
    AafObject &setIndexStream(std::uint16_t pid, Bytes bytes);
    AafObject &omitIndexStream(std::uint16_t pid);
    // Changes the class id stored for this storage.
    AafObject &setClassID(const AUID &classID);

    std::string path() const;
    bool valid() const { return writer_ != nullptr; }

  private:
    friend class AafWriter;
    AafObject(AafWriter *writer, int node) : writer_(writer), node_(node) {}
    AafWriter *writer_ = nullptr;
    int node_ = -1;
};

class AafWriter {
  public:
    explicit AafWriter(CfbWriter::Options options = {});
    ~AafWriter();
    AafWriter(const AafWriter &) = delete;
    AafWriter &operator=(const AafWriter &) = delete;

    // The root storage "/", with the AAF root class id.
    AafObject root();

    // The referenced-properties table: each call adds a path and returns its tag.
    std::uint16_t addReferencedPath(std::vector<std::uint16_t> pids);
    // Damage: the "/referenced properties" stream replaced by these bytes.
    void setReferencedPropertiesStream(Bytes bytes);
    // Any stream in the root storage.
    void addRootStream(const std::string &name, Bytes data);

    // "/MetaDictionary-1" and its definitions (created on first use; the root's
    // MetaDictionary property 0x0001 refers to it).
    AafObject metaDictionary();
    // A class definition in the ClassDefinitions set (pid 0x0003), keyed by its AUID.
    AafObject addClassDefinition(const AUID &id, std::optional<std::string> name,
                                 std::optional<AUID> parent = std::nullopt, bool isConcrete = true);
    // A property definition of that class (its Properties set, pid 0x0009).
    AafObject addPropertyDefinition(AafObject classDefinition, const AUID &id, std::string_view name,
                                    std::uint16_t pid, const AUID &typedefAUID, bool isOptional = true);
    // A type definition in the TypeDefinitions set (pid 0x0004).
    AafObject addTypeDefinition(const AUID &id, std::string_view name, std::string_view className = "");

    CfbImage build() const;
    Bytes bytes() const { return build().bytes; }
    void write(const std::filesystem::path &path) const;

  private:
    friend class AafObject;
    struct Node;
    struct Collection;
    Node &node(int id);
    int addNode(int parent, const std::string &name, const AUID &classID);
    AafObject collectionElement(int owner, std::uint16_t pid, std::uint16_t format, const std::string &name,
                                const AUID &elementClassID, const Bytes &key);

    CfbWriter::Options options_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<std::vector<std::uint16_t>> referencedPaths_;
    std::optional<Bytes> referencedPropertiesOverride_;
    std::vector<std::pair<std::string, Bytes>> rootStreams_;
    int metaDictionary_ = -1;
};

// A small AAF file: root, "/Header-2", its content storage and dictionary,
// with the referenced-properties paths the dictionary's definitions need.
class AafFileBuilder {
  public:
    explicit AafFileBuilder(CfbWriter::Options options = {});

    AafWriter writer;
    AafObject header;     // /Header-2
    AafObject content;    // ContentStorage, Header's Content 0x3B03
    AafObject dictionary; // AAFDictionary, Header's Dictionary 0x3B04

    // Referenced-properties tags of the dictionary's definition sets.
    std::uint16_t dataDefTag = 0;          // [Header, Dictionary, DataDefinitions 0x2605]
    std::uint16_t operationDefTag = 0;     // [Header, Dictionary, OperationDefinitions 0x2603]
    std::uint16_t parameterDefTag = 0;     // [Header, Dictionary, ParameterDefinitions 0x2604]
    std::uint16_t interpolationDefTag = 0; // [Header, Dictionary, InterpolationDefinitions 0x2609]
    std::uint16_t mobTag = 0;              // [Header, Content, Mobs 0x1901]

    // A mob of that class in the Mobs set, keyed by its MobID, with MobID and Name.
    AafObject addMob(std::string_view className, const MobID &mobID,
                     std::optional<std::string> name = std::nullopt);
    // UsageCode 0x4408 is written when given (see the usage constants below).
    AafObject addCompositionMob(const MobID &mobID, std::optional<std::string> name = std::nullopt,
                                std::optional<AUID> usageCode = std::nullopt);
    AafObject addMasterMob(const MobID &mobID, std::optional<std::string> name = std::nullopt);
    AafObject addSourceMob(const MobID &mobID, std::optional<std::string> name = std::nullopt);
    // A slot appended to the mob's Slots vector, with SlotID (and EditRate for timeline slots).
    AafObject addSlot(AafObject mob, std::uint32_t slotID, std::string_view className = "TimelineMobSlot");
    // A segment as the slot's Segment (strong reference).
    AafObject setSegment(AafObject slot, std::string_view className, std::int64_t length);
    // Definitions in the dictionary, keyed by AUID, with Identification and Name.
    AafObject addDataDef(const AUID &id, std::string_view name);
    AafObject addOperationDef(const AUID &id, std::string_view name);
    AafObject addParameterDef(const AUID &id, std::string_view name);
    AafObject addInterpolationDef(const AUID &id, std::string_view name);
    // A weak reference from `object` to a definition added above.
    void refer(AafObject object, std::uint16_t pid, std::uint16_t tag, const AUID &definition);

    Bytes bytes() const { return writer.bytes(); }
    void write(const std::filesystem::path &path) const { writer.write(path); }

  private:
    AafObject addDefinition(std::uint16_t setPID, const std::string &setName, std::string_view className,
                            const AUID &id, std::string_view name);
};

// A fresh path in the temporary directory for a written test file; the
// file is removed when the object goes.
class TempAafFile {
  public:
    explicit TempAafFile(const Bytes &bytes);
    ~TempAafFile();
    TempAafFile(const TempAafFile &) = delete;
    TempAafFile &operator=(const TempAafFile &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string string() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

} // namespace velloc::test
