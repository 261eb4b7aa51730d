// The built-in type tables: property catalog, typedef registry, enumerations
// and extendible enumerations.
#include "Corvane/storage/types/EnumTypedefs.h"
#include "Corvane/storage/types/ExtEnumDecoder.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "Corvane/storage/types/Typedefs.h"

#include <gtest/gtest.h>

using namespace corvane;

// The 32-bit code becomes the first group of the identifier, and the other groups are the same for
// both codes. Tests elsewhere can therefore name a typedef by its code alone.
TEST(TypeTables, TypedefAUIDsFromCodes) {
    EXPECT_EQ(typedefAUID(0x01100200), auidConstant("01100200-0000-0000-060e-2b3401040101"));
    EXPECT_EQ(typedefAUID(0x0201010e).description(), "0201010e-0000-0000-060e-2b3401040101");
}

TEST(TypeTables, BuiltinCatalog) {
    PropertyCatalog c;
    buildPropertyCatalog(c);
    // Pins the number of entries, so an entry lost or added by accident shows even if its pid
    // isn't among those checked below.
    EXPECT_EQ(c.table.size(), 312u);
    const std::pair<std::uint16_t, const char *> known[] = {
        {0x3B03, "05020100-0000-0000-060e-2b3401040101"},
        {0x4408, "02020104-0000-0000-060e-2b3401040101"},
        {0x0003, "05050100-0000-0000-060e-2b3401040101"},
        {0x6103, "04030200-0000-0000-060e-2b3401040101"},
    };
    for (const auto &[pid, text] : known)
        EXPECT_EQ(c.typedefFor(pid), auidConstant(text)) << pid;
    // A pid without an entry gives an empty result. The caller has to handle that, and in the
    // properties stream such a value stays raw.
    for (std::uint16_t pid : {0x0002, 0x0021, 0x3D0E, 0x3D14, 0x3402, 0xFFFF})
        EXPECT_FALSE(c.typedefFor(pid)) << pid;

    // Each document has its own catalog.
    PropertyCatalog other;
    buildPropertyCatalog(other);
    EXPECT_EQ(other.table, c.table);
    // Changes only the second catalog. If the two shared a table, the pid would turn up in c as
    // well.
    other.table[0x8001] = typedefAUID(0x01010100);
    EXPECT_FALSE(c.typedefFor(0x8001));
}

TEST(TypeTables, BuiltinRegistry) {
    TypedefRegistry r;
    buildTypedefRegistry(r);
    EXPECT_EQ(r.table.size(), 77u);
    // The conditions below are added as 0 or 1, so the totals reach 28 and 6 only if size and name
    // are right for each entry.
    int enums = 0, extEnums = 0;
    for (const auto &e : enumTypedefs()) {
        const auto *entry = r.find(e.auid);
        ASSERT_TRUE(entry);
        enums += entry->byteSize == 1 && entry->typeName == e.typeName;
    }
    for (const auto &x : ExtEnumDecoder::extEnumEntries()) {
        // The entries must be reachable by their own identifier. The check stops the test because
        // the pointer is used next.
        const auto *entry = r.find(x.auid);
        ASSERT_TRUE(entry);
        extEnums += entry->byteSize == 16 && entry->typeName == x.typeName;
    }
    EXPECT_EQ(enums, 28);
    EXPECT_EQ(extEnums, 6);
    for (const auto &[code, name] : std::vector<std::pair<std::uint32_t, const char *>>{
             {0x01100200, "aafString"}, {0x04010500, "aafStringArray"}, {0x04100300, "aafIndirect"}}) {
        const auto *entry = r.find(typedefAUID(code));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->typeName, name);
        // No byte size marks a type of variable length, unlike the enumerations with 1 byte and
        // the extendible ones with 16.
        EXPECT_FALSE(entry->byteSize) << name;
    }
    // Every registry entry is named and decodes.
    for (const auto &[auid, entry] : r.table) {
        EXPECT_TRUE(entry.typeName) << auid.description();
        EXPECT_TRUE(entry.decode) << auid.description();
    }

    // Each document has its own registry; entering replaces.
    TypedefRegistry other;
    buildTypedefRegistry(other);
    // This code is already in the table, so the entry is replaced, while the next one is new: 77 +
    // 1 = 78. Both have a null decoder and may only be looked up, not run.
    other.table[typedefAUID(0x01010100)] = TypedefRegistry::Entry{nullptr, 3, "replaced"};
    other.table[typedefAUID(0x7F000000)] = TypedefRegistry::Entry{nullptr, 1, "new"};
    EXPECT_EQ(other.table.size(), 78u);
    EXPECT_EQ(other.find(typedefAUID(0x01010100))->typeName, "replaced");
    // The first registry still has its own name for the code, so the replacement stayed in the
    // copy.
    EXPECT_EQ(r.find(typedefAUID(0x01010100))->typeName, "aafUInt8");
    EXPECT_FALSE(r.find(typedefAUID(0x7F000000)));
}

TEST(TypeTables, Enumerations) {
    const auto &enums = enumTypedefs();
    // Stops the test on a wrong count, because the list is indexed by position below. A new
    // enumeration put in the middle moves those positions.
    ASSERT_EQ(enums.size(), 28u);
    EXPECT_EQ(enums.front().typeName, "ProductReleaseType");
    EXPECT_EQ(enums.back().typeName, "MPEG4VisualCodedContentType");
    std::size_t values = 0;
    for (const auto &e : enums) {
        values += e.elements.size();
        // All of them are stored as the one-byte unsigned type, which matches the byte size of 1
        // in the registry.
        EXPECT_EQ(e.baseTypedef, typedefAUID(0x01010100));
    }
    EXPECT_EQ(values, 183u);
    const auto &userData = enums[21];
    EXPECT_EQ(userData.typeName, "UserDataModeType");
    EXPECT_EQ(userData.elements.size(), 16u);
    // Looked up by stored value: with 16 elements starting at 0, the last is 15.
    EXPECT_EQ(userData.elements.at(15), "UserDataMode_Reserved9");
    EXPECT_EQ(enums[13].elements.size(), 27u); // RGBAComponentKind

    const auto &ext = ExtEnumDecoder::extEnumEntries();
    ASSERT_EQ(ext.size(), 6u);
    std::size_t elements = 0;
    for (const auto &x : ext)
        elements += x.elements.size();
    // The total over the six lists, so a dropped label is noticed in whichever list it was.
    EXPECT_EQ(elements, 32u);
    EXPECT_EQ(ext[3].typeName, "UsageType");
}
