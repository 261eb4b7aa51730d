/*
 * Assembles AAF test files in memory and writes them out. The little-endian encoders turn values
 * into bytes, AafObject handles store those bytes in a table of nodes owned by AafWriter, and
 * build() walks the table once to hand storages and streams to CfbWriter. A handle is just a
 * writer pointer and a node index, so it must not outlive its writer. Nothing is serialized before
 * build(), so properties can be changed up to then, but a parent must exist before its child.
 * Overrides and omissions replace or drop single streams, which lets a test produce malformed
 * files. AafFileBuilder sets up the common skeleton on top, and TempAafFile keeps given bytes on
 * disk for as long as it lives.
 */
#include "support/AafWriter.h"

#include "Corvane/storage/model/AAFClassRegistry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unistd.h>

namespace velloc::test {

namespace enc {
namespace {
// Emits the low n bytes of v, least significant first: little(0x3B03, 2) gives 03 3B. n must not
// exceed 8, as a shift by 64 or more is undefined.
template <typename T> Bytes little(T v, int n) {
    Bytes out(static_cast<std::size_t>(n));
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
    return out;
}
} // namespace

Bytes u8(std::uint8_t v) {
    return {v};
}
Bytes u16(std::uint16_t v) {
    return little(v, 2);
}
Bytes u32(std::uint32_t v) {
    return little(v, 4);
}
Bytes u64(std::uint64_t v) {
    return little(v, 8);
}
Bytes i16(std::int16_t v) {
    return little(static_cast<std::uint16_t>(v), 2);
}
Bytes i32(std::int32_t v) {
    return little(static_cast<std::uint32_t>(v), 4);
}
Bytes i64(std::int64_t v) {
    return little(static_cast<std::uint64_t>(v), 8);
}
Bytes boolean(bool v) {
    return {static_cast<std::uint8_t>(v ? 1 : 0)};
}

// Converts UTF-8 to little-endian UTF-16 with a terminating zero unit. The input is expected to be
// well formed: a stray continuation byte passes through as its own value, and a sequence cut off
// by the end of the text yields whatever bits were there.
Bytes string(std::string_view utf8) {
    Bytes out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        // The lead byte tells how many continuation bytes follow. For C3 A9, extra is 1, the mask
        // 0x1F leaves 0x03, and adding the low six bits of A9 gives 0xE9, written as E9 00.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        auto unit = [&](std::uint16_t u) {
            out.push_back(static_cast<std::uint8_t>(u));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        // Code points past 16 bits need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            unit(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(static_cast<std::uint16_t>(cp));
        }
    }
    // The terminator is part of the value, so even an empty string takes two bytes.
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes auid(const AUID &v) {
    auto b = v.bytesLE();
    return Bytes(b.begin(), b.end());
}

Bytes mobID(const MobID &v) {
    return Bytes(v.bytesLE().begin(), v.bytesLE().end());
}

// Eight bytes, numerator first: 25/1 becomes 19 00 00 00 01 00 00 00.
Bytes rational(std::int32_t numerator, std::int32_t denominator) {
    return concat({i32(numerator), i32(denominator)});
}

// Eight bytes: only the year takes two, low byte first, so 2024 starts with E8 07. The fields are
// not range checked.
Bytes timestamp(std::int16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                std::uint8_t minute, std::uint8_t second, std::uint8_t fraction) {
    return concat({i16(year), {month, day, hour, minute, second, fraction}});
}

// The payload follows the one-byte prefix and the type id unchanged, so the caller must already
// have encoded it to suit that type.
Bytes indirect(const AUID &typedefAUID, const Bytes &payload) {
    return concat({{0x4C}, auid(typedefAUID), payload});
}

// The tag is an index returned by addReferencedPath(), and keyPID names the property of the target
// that holds the key. The key length is one byte, so a key can have at most 255 bytes; a 16-byte
// AUID gives 21 bytes in total.
Bytes weakRef(std::uint16_t tag, std::uint16_t keyPID, const Bytes &key) {
    return concat({u16(tag), u16(keyPID), {static_cast<std::uint8_t>(key.size())}, key});
}

// Joins the parts in order; an empty part adds nothing. In the calls, an inner {0x4C} is a list of
// one byte with that value, not a buffer of 76 bytes.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace enc

// The code fills the first group of the textual id, so it must be eight hex digits.
AUID typedefID(std::string_view code) {
    return AUID::fromString(std::string(code) + "-0000-0000-060e-2b3401040101");
}

// Aborts on a name the registry does not know, so a misspelt class stops the run at once instead
// of yielding a file with a wrong id.
AUID classID(std::string_view className) {
    auto id = corvane::builtinClassID(className);
    if (!id) {
        // A string_view need not end in a zero byte, so the length is passed as the precision.
        std::fprintf(stderr, "AafWriter: unknown class %.*s\n", static_cast<int>(className.size()),
                     className.data());
        std::abort();
    }
    return *id;
}

namespace usage {
AUID topLevel() {
    return AUID::fromString("0d010102-0101-0700-060e-2b3404010101");
}
AUID subClip() {
    return AUID::fromString("0d010102-0101-0500-060e-2b3404010101");
}
AUID lowerLevel() {
    return AUID::fromString("0d010102-0101-0800-060e-2b3404010101");
}
} // namespace usage

// Builds 32 bytes: 16 fixed, then a0 to ab, then n in little-endian order. Different n therefore
// give different ids, and the same n gives the same id on every run.
MobID testMobID(std::uint32_t n) {
    // SMPTE UMID label, length 0x13, instance 0, then material number bytes.
    Bytes b = {0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01,
               0x01, 0x01, 0x0f, 0x00, 0x13, 0x00, 0x00, 0x00};
    for (int i = 0; i < 12; ++i)
        b.push_back(static_cast<std::uint8_t>(0xa0 + i));
    Bytes tail = enc::u32(n);
    b.insert(b.end(), tail.begin(), tail.end());
    return MobID::fromBytes(b);
}

// Only the first four bytes depend on n, which is enough to keep ids for different n apart.
AUID testAUID(std::uint32_t n) {
    Bytes b =
        enc::concat({enc::u32(n), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc}});
    return AUID::fromData(b);
}

// Writes a 4-byte header, one 6-byte entry per property, then all values without padding. Values
// of 4 and 16 bytes thus start at offsets 16 and 20, and the stream is 36 bytes long. The count
// and each value's size are stored in 16 bits, so both must stay below 65536. byteOrder only fills
// the first byte; the fields are little-endian whatever it says.
Bytes propertyStreamBytes(const std::vector<AafProperty> &properties, std::uint8_t byteOrder,
                          std::uint8_t version) {
    Bytes out = {byteOrder, version};
    Bytes count = enc::u16(static_cast<std::uint16_t>(properties.size()));
    out.insert(out.end(), count.begin(), count.end());
    for (const auto &p : properties) {
        Bytes entry = enc::concat(
            {enc::u16(p.pid), enc::u16(p.format), enc::u16(static_cast<std::uint16_t>(p.value.size()))});
        out.insert(out.end(), entry.begin(), entry.end());
    }
    // The entries carry sizes but no offsets, so the values must follow in exactly the order of
    // the entries.
    for (const auto &p : properties)
        out.insert(out.end(), p.value.begin(), p.value.end());
    return out;
}

// The high-water key is the element count, which is one past the last key when the keys run from 0
// without gaps, as build() passes them. Two keys make 12 + 8 = 20 bytes.
Bytes vectorIndexBytes(const std::vector<std::uint32_t> &localKeys) {
    // Count, then the high-water local key and a reserved word (not read), then the keys.
    Bytes out = enc::concat({enc::u32(static_cast<std::uint32_t>(localKeys.size())),
                             enc::u32(static_cast<std::uint32_t>(localKeys.size())), enc::u32(0)});
    for (auto k : localKeys) {
        Bytes b = enc::u32(k);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The key size is written once in the 15-byte header, and nothing marks where a key ends, so every
// key must be keySize bytes long. This is not checked. One entry with a 16-byte key makes 15 + 24
// = 39 bytes.
Bytes setIndexBytes(const std::vector<std::pair<std::uint32_t, Bytes>> &entries, std::uint8_t keySize) {
    // Count, high-water key, reserved word, key pid (0x0000 unused here), key size.
    Bytes out = enc::concat({enc::u32(static_cast<std::uint32_t>(entries.size())),
                             enc::u32(static_cast<std::uint32_t>(entries.size())),
                             enc::u32(0),
                             enc::u16(0),
                             {keySize}});
    for (const auto &[localKey, key] : entries) {
        Bytes b = enc::concat({enc::u32(localKey), enc::u32(1), key});
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A 9-byte header, then the keys back to back. The tag and key pid are shared by the whole array,
// so all targets must lie in the same referenced set, and each key must be keySize bytes long.
Bytes weakRefArrayIndexBytes(std::uint16_t tag, std::uint16_t keyPID, const std::vector<Bytes> &keys,
                             std::uint8_t keySize) {
    Bytes out = enc::concat(
        {enc::u32(static_cast<std::uint32_t>(keys.size())), enc::u16(tag), enc::u16(keyPID), {keySize}});
    for (const auto &k : keys)
        out.insert(out.end(), k.begin(), k.end());
    return out;
}

// Paths are stored end to end, each closed by a zero pid, so a path cannot itself contain pid 0.
Bytes referencedPropertiesBytes(const std::vector<std::vector<std::uint16_t>> &paths) {
    // The total includes the closing zeros: five paths of three pids count as 5 * (3 + 1) = 20,
    // and the stream is 7 + 40 = 47 bytes long.
    std::uint32_t pidCount = 0;
    for (const auto &p : paths)
        pidCount += static_cast<std::uint32_t>(p.size()) + 1;
    Bytes out = enc::concat({{0x4C}, enc::u16(static_cast<std::uint16_t>(paths.size())), enc::u32(pidCount)});
    for (const auto &p : paths) {
        for (auto pid : p) {
            Bytes b = enc::u16(pid);
            out.insert(out.end(), b.begin(), b.end());
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// ---------------------------------------------------------------------------

struct AafWriter::Collection {
    // Serves as the value of the owner's property, the prefix of the element storages and the
    // prefix of the index stream, so that all three agree.
    std::string name;
    std::uint16_t format = form::strongRefVector;
    std::vector<std::pair<std::uint32_t, Bytes>> elements; // local key, set key
    std::optional<Bytes> indexOverride;
    // Checked before indexOverride in build(), so omission wins if both are set.
    bool omitIndex = false;
};

// One storage of the future file. Nodes refer to each other by index into nodes_, and only the
// root has parent -1.
struct AafWriter::Node {
    int parent = -1;
    std::string name;
    AUID classID;
    // Kept in the order of first setting, which is also the order in the stream.
    std::vector<AafProperty> properties;
    std::vector<int> children;
    std::vector<std::pair<std::string, Bytes>> streams;
    std::map<std::uint16_t, Collection> collections;
    // Unlike with an index stream, the override wins here over omitProperties if both are set.
    std::optional<Bytes> propertiesOverride;
    bool omitProperties = false;
};

// The root is node 0 and exists from the start; root(), path() and build() rely on that index.
AafWriter::AafWriter(CfbWriter::Options options) : options_(options) {
    auto rootNode = std::make_unique<Node>();
    rootNode->name = "";
    rootNode->classID = corvane::rootClassID();
    nodes_.push_back(std::move(rootNode));
}

// Defined here because Node is only complete in this file, and destroying the owned nodes needs
// the full type.
AafWriter::~AafWriter() = default;

// Throws std::out_of_range for an unknown id; a negative one turns into a huge index and fails the
// same way. Each node is allocated on its own, so the reference stays valid when nodes_ grows.
AafWriter::Node &AafWriter::node(int id) {
    return *nodes_.at(static_cast<std::size_t>(id));
}

// The id is the position in nodes_ and nodes are only appended, so a parent's id is smaller than
// its child's. build() depends on this.
int AafWriter::addNode(int parent, const std::string &name, const AUID &classID) {
    auto n = std::make_unique<Node>();
    n->parent = parent;
    n->name = name;
    n->classID = classID;
    nodes_.push_back(std::move(n));
    int id = static_cast<int>(nodes_.size()) - 1;
    node(parent).children.push_back(id);
    return id;
}

AafObject AafWriter::root() {
    return AafObject(this, 0);
}

// The returned index is the tag that weak references must carry; the first path gets 0. Paths are
// not compared, so adding the same one twice gives two tags.
std::uint16_t AafWriter::addReferencedPath(std::vector<std::uint16_t> pids) {
    referencedPaths_.push_back(std::move(pids));
    return static_cast<std::uint16_t>(referencedPaths_.size() - 1);
}

// Takes precedence over every path from addReferencedPath(), though the tags already handed out
// keep their values.
void AafWriter::setReferencedPropertiesStream(Bytes bytes) {
    referencedPropertiesOverride_ = std::move(bytes);
}

void AafWriter::addRootStream(const std::string &name, Bytes data) {
    rootStreams_.emplace_back(name, std::move(data));
}

// Adds one element to the collection that the owner holds under pid. Local keys count up from 0
// and appear in hex in the storage name, so the first slot is "Slots-4403{0}" and the eleventh
// "Slots-4403{a}".
AafObject AafWriter::collectionElement(int owner, std::uint16_t pid, std::uint16_t format,
                                       const std::string &name, const AUID &elementClassID,
                                       const Bytes &key) {
    Node &n = node(owner);
    auto [it, fresh] = n.collections.try_emplace(pid);
    Collection &c = it->second;
    // Only the first element sets the name, the format and the owner's property. Later calls for
    // the same pid keep these, whatever name and format they pass.
    if (fresh) {
        c.name = name;
        c.format = format;
        AafObject(this, owner).set(pid, enc::string(name), format);
    }
    auto localKey = static_cast<std::uint32_t>(c.elements.size());
    c.elements.emplace_back(localKey, key);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "{%x}", localKey);
    return AafObject(this, addNode(owner, c.name + suffix, elementClassID));
}

// Created on first use, so files that define no classes or types carry no meta dictionary. Later
// calls return the same node.
AafObject AafWriter::metaDictionary() {
    if (metaDictionary_ < 0) {
        metaDictionary_ = root().strongRef(0x0001, "MetaDictionary-1", "AAFObject").node_;
        // strongRef() was given "AAFObject" and left the class id zero, so the real one is put in
        // afterwards.
        node(metaDictionary_).classID = AUID::fromString("0d010101-0225-0000-060e-2b3402060101");
    }
    return AafObject(this, metaDictionary_);
}

AafObject AafWriter::addClassDefinition(const AUID &id, std::optional<std::string> name,
                                        std::optional<AUID> parent, bool isConcrete) {
    AafObject md = metaDictionary();
    // The id goes in both as the set key and as property 0x0005. The two must match, because the
    // parent reference below finds its target through that property's pid and value.
    AafObject def = md.insert(0x0003, "ClassDefinitions", "AAFObject", enc::auid(id));
    def.setClassID(AUID::fromString("0d010101-0201-0000-060e-2b3402060101"));
    def.setAUID(0x0005, id);
    if (name)
        def.setString(0x0006, *name);
    if (parent)
        def.setWeakRef(0x0008, 0, 0x0005, enc::auid(*parent));
    def.setBool(0x000A, isConcrete);
    return def;
}

// pid is the number being defined and is stored as a value in 0x000D. It has no bearing on the
// pids under which the definition's own properties are stored.
AafObject AafWriter::addPropertyDefinition(AafObject classDefinition, const AUID &id, std::string_view name,
                                           std::uint16_t pid, const AUID &typedefAUID, bool isOptional) {
    AafObject def = classDefinition.insert(0x0009, "Properties", "AAFObject", enc::auid(id));
    def.setClassID(AUID::fromString("0d010101-0202-0000-060e-2b3402060101"));
    def.setAUID(0x0005, id);
    def.setString(0x0006, name);
    def.setWeakRef(0x000B, 0, 0x0005, enc::auid(typedefAUID));
    def.setBool(0x000C, isOptional);
    def.setUInt16(0x000D, pid);
    return def;
}

AafObject AafWriter::addTypeDefinition(const AUID &id, std::string_view name, std::string_view) {
    AafObject md = metaDictionary();
    AafObject def = md.insert(0x0004, "TypeDefinitions", "AAFObject", enc::auid(id));
    def.setClassID(AUID::fromString("0d010101-0203-0000-060e-2b3402060101"));
    def.setAUID(0x0005, id);
    def.setString(0x0006, name);
    return def;
}

// Leaves the tree untouched, so it can be called again after more edits.
CfbImage AafWriter::build() const {
    CfbWriter cfb(options_);
    // Maps node ids to CfbWriter's own ids; an entry is filled when its node is reached.
    std::vector<int> cfbNode(nodes_.size(), -1);
    cfbNode[0] = CfbWriter::root;
    auto bytesOf = [](const AUID &id) { return id.bytesLE(); };
    cfb.setClassID(CfbWriter::root, bytesOf(nodes_[0]->classID));
    // Parents are always created before their children, so one pass in order works.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node &n = *nodes_[i];
        if (i != 0)
            cfbNode[i] =
                cfb.addStorage(cfbNode[static_cast<std::size_t>(n.parent)], n.name, bytesOf(n.classID));
        int here = cfbNode[i];
        // A node without properties still gets a stream, holding just the 4-byte header with a
        // count of 0. Only omitProperties leaves it out.
        if (n.propertiesOverride)
            cfb.addStream(here, "properties", *n.propertiesOverride);
        else if (!n.omitProperties)
            cfb.addStream(here, "properties", propertyStreamBytes(n.properties));
        for (const auto &[pid, c] : n.collections) {
            if (c.omitIndex)
                continue;
            Bytes index;
            if (c.indexOverride) {
                index = *c.indexOverride;
            } else if (c.format == form::strongRefVector) {
                std::vector<std::uint32_t> keys;
                for (const auto &e : c.elements)
                    keys.push_back(e.first);
                index = vectorIndexBytes(keys);
            } else {
                // The first element's key sets the size for the whole set, so keys of mixed length
                // must not be inserted under one pid.
                std::uint8_t keySize =
                    c.elements.empty() ? 16 : static_cast<std::uint8_t>(c.elements[0].second.size());
                index = setIndexBytes(c.elements, keySize);
            }
            cfb.addStream(here, c.name + " index", index);
        }
        for (const auto &[name, data] : n.streams)
            cfb.addStream(here, name, data);
    }
    // With neither an override nor any path, the stream is left out entirely rather than written
    // empty.
    if (referencedPropertiesOverride_)
        cfb.addStream(CfbWriter::root, "referenced properties", *referencedPropertiesOverride_);
    else if (!referencedPaths_.empty())
        cfb.addStream(CfbWriter::root, "referenced properties", referencedPropertiesBytes(referencedPaths_));
    for (const auto &[name, data] : rootStreams_)
        cfb.addStream(CfbWriter::root, name, data);
    return cfb.build();
}

void AafWriter::write(const std::filesystem::path &path) const {
    Bytes b = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// ---------------------------------------------------------------------------

AafObject &AafObject::set(std::uint16_t pid, Bytes value, std::uint16_t format) {
    // A pid occurs at most once: setting it again replaces format and value in place, so its
    // position in the stream does not change.
    auto &props = writer_->node(node_).properties;
    for (auto &p : props) {
        if (p.pid == pid) {
            p.format = format;
            p.value = std::move(value);
            return *this;
        }
    }
    props.push_back({pid, format, std::move(value)});
    return *this;
}

// Drops the collection along with the property, otherwise build() would still write its index
// stream. Element storages already created stay in the tree.
AafObject &AafObject::remove(std::uint16_t pid) {
    auto &props = writer_->node(node_).properties;
    std::erase_if(props, [pid](const AafProperty &p) { return p.pid == pid; });
    writer_->node(node_).collections.erase(pid);
    return *this;
}

namespace {
// "AAFObject" stands for a storage without a class id of the table.
AUID classIDOrZero(std::string_view className) {
    // Any other name goes through classID(), which aborts if it is unknown.
    return className == "AAFObject" ? AUID{} : classID(className);
}
} // namespace

AafObject AafObject::strongRef(std::uint16_t pid, const std::string &name, std::string_view className) {
    set(pid, enc::string(name), form::strongRef);
    // The storage gets the same name as the property value, which is how the reference finds it.
    // Call this once per pid: a second call redirects the property but leaves the first storage in
    // place.
    return AafObject(writer_, writer_->addNode(node_, name, classIDOrZero(className)));
}

// The key is empty because a vector index lists local keys only.
AafObject AafObject::append(std::uint16_t pid, const std::string &name, std::string_view className) {
    return writer_->collectionElement(node_, pid, form::strongRefVector, name, classIDOrZero(className), {});
}

// The key must be the encoded identifying value of the element, with the same length as the other
// keys of this set.
AafObject AafObject::insert(std::uint16_t pid, const std::string &name, std::string_view className,
                            const Bytes &key) {
    return writer_->collectionElement(node_, pid, form::strongRefSet, name, classIDOrZero(className), key);
}

// Creates a storage that no property of the parent refers to; use strongRef() for a linked one.
AafObject AafObject::addStorage(const std::string &name, const AUID &classID) {
    return AafObject(writer_, writer_->addNode(node_, name, classID));
}

AafObject &AafObject::addStream(const std::string &name, Bytes data) {
    writer_->node(node_).streams.emplace_back(name, std::move(data));
    return *this;
}

// The bytes are written as given. Properties set before or after are kept in the node but do not
// reach the file.
AafObject &AafObject::setPropertiesStream(Bytes bytes) {
    writer_->node(node_).propertiesOverride = std::move(bytes);
    return *this;
}

AafObject &AafObject::omitPropertiesStream() {
    writer_->node(node_).omitProperties = true;
    return *this;
}

// Call this after the first append() or insert() for pid. The lookup creates a missing collection,
// and collectionElement() would then take it as existing and set neither its name nor the owner's
// property.
AafObject &AafObject::setIndexStream(std::uint16_t pid, Bytes bytes) {
    writer_->node(node_).collections[pid].indexOverride = std::move(bytes);
    return *this;
}

// Also needs the collection to exist already, for the same reason as setIndexStream(). The
// elements and the owner's property are still written.
AafObject &AafObject::omitIndexStream(std::uint16_t pid) {
    writer_->node(node_).collections[pid].omitIndex = true;
    return *this;
}

AafObject &AafObject::setClassID(const AUID &classID) {
    writer_->node(node_).classID = classID;
    return *this;
}

std::string AafObject::path() const {
    // The loop below stops before node 0, so the root would otherwise come out as an empty string.
    if (node_ == 0)
        return "/";
    std::vector<std::string> names;
    // Names are gathered from the object upwards and then joined in reverse, giving for example
    // "/Header-2/Content-3b03".
    for (int n = node_; n > 0; n = writer_->node(n).parent)
        names.push_back(writer_->node(n).name);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        out += "/" + *it;
    return out;
}

// ---------------------------------------------------------------------------

AafFileBuilder::AafFileBuilder(CfbWriter::Options options) : writer(options) {
    header = writer.root().strongRef(0x0002, "Header-2", "AAFHeader");
    header.setUInt32(0x3B07, 1);
    content = header.strongRef(0x3B03, "Content-3b03", "ContentStorage");
    dictionary = header.strongRef(0x3B04, "Dictionary-3b04", "AAFDictionary");
    // Each path lists the pids from the root down to a set: 0x0002 leads to the header, 0x3B03 to
    // the content storage, 0x1901 to the mobs. The tags follow the order of these calls, 0 to 4,
    // so a new path belongs at the end if the existing tags are to stay the same.
    mobTag = writer.addReferencedPath({0x0002, 0x3B03, 0x1901});
    dataDefTag = writer.addReferencedPath({0x0002, 0x3B04, 0x2605});
    operationDefTag = writer.addReferencedPath({0x0002, 0x3B04, 0x2603});
    parameterDefTag = writer.addReferencedPath({0x0002, 0x3B04, 0x2604});
    interpolationDefTag = writer.addReferencedPath({0x0002, 0x3B04, 0x2609});
}

// The mob id is both the set key and property 0x4401, so changing one later without the other
// makes the index disagree with the mob.
AafObject AafFileBuilder::addMob(std::string_view className, const MobID &mobID,
                                 std::optional<std::string> name) {
    AafObject mob = content.insert(0x1901, "Mobs-1901", className, enc::mobID(mobID));
    mob.setMobID(0x4401, mobID);
    if (name)
        mob.setString(0x4402, *name);
    return mob;
}

AafObject AafFileBuilder::addCompositionMob(const MobID &mobID, std::optional<std::string> name,
                                            std::optional<AUID> usageCode) {
    AafObject mob = addMob("CompositionMob", mobID, std::move(name));
    if (usageCode)
        mob.setAUID(0x4408, *usageCode);
    return mob;
}

AafObject AafFileBuilder::addMasterMob(const MobID &mobID, std::optional<std::string> name) {
    return addMob("MasterMob", mobID, std::move(name));
}

AafObject AafFileBuilder::addSourceMob(const MobID &mobID, std::optional<std::string> name) {
    return addMob("SourceMob", mobID, std::move(name));
}

// Only a TimelineMobSlot gets 0x4B01, preset to 25/1; a test can set the property again to replace
// it. Slot ids are not checked for duplicates.
AafObject AafFileBuilder::addSlot(AafObject mob, std::uint32_t slotID, std::string_view className) {
    AafObject slot = mob.append(0x4403, "Slots-4403", className);
    slot.setUInt32(0x4801, slotID);
    if (className == "TimelineMobSlot")
        slot.setRational(0x4B01, 25, 1);
    return slot;
}

AafObject AafFileBuilder::setSegment(AafObject slot, std::string_view className, std::int64_t length) {
    AafObject segment = slot.strongRef(0x4803, "Segment-4803", className);
    segment.setInt64(0x0202, length);
    return segment;
}

// setPID must be the last pid of a path registered in the constructor if refer() is to reach the
// definition, and setName must be the same in every call for that pid.
AafObject AafFileBuilder::addDefinition(std::uint16_t setPID, const std::string &setName,
                                        std::string_view className, const AUID &id, std::string_view name) {
    AafObject def = dictionary.insert(setPID, setName, className, enc::auid(id));
    def.setAUID(0x1B01, id);
    def.setString(0x1B02, name);
    return def;
}

AafObject AafFileBuilder::addDataDef(const AUID &id, std::string_view name) {
    return addDefinition(0x2605, "DataDefinitions-2605", "DataDef", id, name);
}
AafObject AafFileBuilder::addOperationDef(const AUID &id, std::string_view name) {
    return addDefinition(0x2603, "OperationDefinitions-2603", "OperationDef", id, name);
}
AafObject AafFileBuilder::addParameterDef(const AUID &id, std::string_view name) {
    return addDefinition(0x2604, "ParameterDefinitions-2604", "ParameterDef", id, name);
}
AafObject AafFileBuilder::addInterpolationDef(const AUID &id, std::string_view name) {
    return addDefinition(0x2609, "InterpolationDefinitions-2609", "InterpolationDef", id, name);
}

// The key is matched against 0x1B01, where addDefinition() stores the id. The tag must belong to
// the set that holds the definition, such as dataDefTag for a data definition. The target is not
// looked up, so it can be added later or left out to make a dangling reference.
void AafFileBuilder::refer(AafObject object, std::uint16_t pid, std::uint16_t tag, const AUID &definition) {
    object.setWeakRef(pid, tag, 0x1B01, enc::auid(definition));
}

// ---------------------------------------------------------------------------

TempAafFile::TempAafFile(const Bytes &bytes) {
    // The process id separates test processes running at the same time, and the atomic counter
    // separates files within one process, even across threads.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("velloc-aaf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".aaf");
    // The stream is closed when the constructor returns, so the data is flushed before a test
    // opens the path.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempAafFile::~TempAafFile() {
    // The overload with an error code does not throw on a failed removal, such as when a test has
    // already deleted the file; an exception leaving a destructor would end the process.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

} // namespace velloc::test
