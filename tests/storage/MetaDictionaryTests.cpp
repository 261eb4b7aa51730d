// The file's own meta-dictionary: class, property and type definitions, the
// catalog entries of extension properties, and the damage that skips a
// definition or the whole meta-dictionary.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "support/AafWriter.h"
#include "support/HostileModelShapes.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// The container and the document get the same sink, so a test that finds doc->diagnostics() empty
// knows that neither layer recorded anything.
std::shared_ptr<AAFDocument> openBytes(const Bytes &bytes) {
    auto sink = std::make_shared<DiagnosticsSink>();
    return AAFDocument::create("memory.aaf", CompoundFile::openBytes(bytes, sink), sink);
}

const AUID int32Type = typedefID("01010700");
// Also the type the catalog gives the built-in pid 0x4402, which the catalog test below depends
// on.
const AUID stringType = typedefID("01100200");
const AUID mobClass = AUID::fromString("0d010101-0101-3400-060e-2b3402060101");

} // namespace

TEST(MetaDictionary, ExtensionPropertyDecodesThroughItsDefinition) {
    AafFileBuilder b;
    auto cls = b.writer.addClassDefinition(mobClass, "Mob");
    b.writer.addPropertyDefinition(cls, testAUID(0xE0), "AppCounter", 0xFFE0, int32Type);
    b.writer.addTypeDefinition(int32Type, "Int32");
    // The object stores only the pid and the bytes; that they are an Int32 is known from the
    // definition above.
    b.addMasterMob(testMobID(1), "M").setInt32(0xFFE0, -7);
    auto doc = openBytes(b.bytes());

    ASSERT_TRUE(doc->metaDictionary());
    const auto &md = *doc->metaDictionary();
    // A pid is found by the property's name or by its own AUID, and an unknown name gives an empty
    // result.
    EXPECT_EQ(md.pid(std::string("AppCounter")), 0xFFE0);
    EXPECT_EQ(md.pid(testAUID(0xE0)), 0xFFE0);
    EXPECT_FALSE(md.pid(std::string("Other")));
    EXPECT_EQ(md.classDefs.at(mobClass).name, "Mob");
    EXPECT_TRUE(md.classDefs.at(mobClass).isConcrete);
    EXPECT_EQ(md.typeDefs.at(int32Type).name, "Int32");
    const auto &defs = md.propertyDefsByClass.at(mobClass);
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].typedefAUID, int32Type);
    // The catalog must have taken over the file's definition, since it is what links the pid to a
    // type for the decoded -7 below.
    EXPECT_EQ(doc->propertyCatalog().typedefFor(0xFFE0), int32Type);
    EXPECT_EQ(*doc->masterMobs().at(0)->value(0xFFE0), AAFValue(std::int32_t{-7}));
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
}

TEST(MetaDictionary, FileWithoutMetaDictionaryKeepsExtensionsRaw) {
    AafFileBuilder b;
    b.addMasterMob(testMobID(1), "M").setInt32(0xFFE0, 5);
    // Written without the builder, so it has no referenced-properties stream and, at the end, no
    // meta-dictionary at all.
    AafWriter plain;
    auto doc = openBytes(b.bytes());
    // The builder's referenced-properties stream makes an otherwise empty record.
    ASSERT_TRUE(doc->metaDictionary());
    EXPECT_TRUE(doc->metaDictionary()->classDefs.empty());
    EXPECT_FALSE(doc->metaDictionary()->pid(std::string("AppCounter")));
    // The same pid as in the test before, but with no definition to give it a type: the four
    // stored bytes come back untouched, and this is not reported.
    EXPECT_EQ(*doc->masterMobs().at(0)->value(0xFFE0), AAFValue(aafv::Raw{enc::i32(5)}));
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
    EXPECT_FALSE(openBytes(plain.bytes())->metaDictionary());
}

TEST(MetaDictionary, ClassWithoutNameIsReportedAndSkipped) {
    AafWriter w;
    w.addClassDefinition(testAUID(1), "Good");
    // Elements are numbered from 0 in the order they are added, so this second class is stored as
    // ClassDefinitions{1}.
    auto bad = w.addClassDefinition(testAUID(2), std::nullopt);
    auto doc = openBytes(w.bytes());
    const auto &entries = doc->diagnostics()->entries();
    ASSERT_EQ(entries.size(), 1u);
    std::string path = bad.path();
    EXPECT_EQ(path, "/MetaDictionary-1/ClassDefinitions{1}");
    EXPECT_EQ(entries[0].code, "dictionary.definition_unreadable");
    EXPECT_EQ(entries[0].layer, "dictionary");
    EXPECT_EQ(entries[0].at, path);
    EXPECT_EQ(entries[0].message, "ClassDefinition unreadable: stream not found or not readable: " + path);
    EXPECT_EQ(entries[0].detail, (DiagnosticDetail{{"path", path}}));
    // Only the nameless class is lost; the one before it is still read.
    EXPECT_EQ(doc->metaDictionary()->classDefs.size(), 1u);
}

TEST(MetaDictionary, UnreadableTypeDefinitionIsReported) {
    AafWriter w;
    // The definition is still listed, but the stream that should hold its properties is missing.
    // The message therefore names that stream, while for the nameless class it names the
    // definition itself.
    w.addTypeDefinition(testAUID(1), "T").omitPropertiesStream();
    auto doc = openBytes(w.bytes());
    const auto &entries = doc->diagnostics()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "TypeDefinition unreadable: Path not found: "
                                  "/MetaDictionary-1/TypeDefinitions{0}/properties");
}

TEST(MetaDictionary, UnreadableMetaDictionaryStreamLeavesItAbsent) {
    AafWriter w;
    // A sound definition, there to show that it is lost too once the meta-dictionary's own stream
    // cannot be read.
    w.addClassDefinition(testAUID(1), "Good");
    w.metaDictionary().omitPropertiesStream();
    auto doc = openBytes(w.bytes());
    EXPECT_FALSE(doc->metaDictionary());
    const auto &entries = doc->diagnostics()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, "dictionary.definition_unreadable");
    // The entry is placed at the storage, while its message names the stream inside it that was
    // not found.
    EXPECT_EQ(entries[0].at, "/MetaDictionary-1");
    EXPECT_EQ(entries[0].message,
              "MetaDictionary bootstrap failed: Path not found: /MetaDictionary-1/properties");
    EXPECT_EQ(entries[0].detail, (DiagnosticDetail{{"path", "/MetaDictionary-1"}}));
}

TEST(MetaDictionary, IncompletePropertyDefinitionIsDroppedSilently) {
    AafWriter w;
    auto cls = w.addClassDefinition(testAUID(1), "C");
    w.addPropertyDefinition(cls, testAUID(11), "First", 0xFFF1, int32Type);
    // Without property 0x000D the definition is incomplete. It is left out and its neighbours keep
    // their order, with no diagnostic, unlike a class without a name.
    w.addPropertyDefinition(cls, testAUID(12), "NoPid", 0xFFF2, int32Type).remove(0x000D);
    w.addPropertyDefinition(cls, testAUID(13), "Third", 0xFFF3, stringType);
    auto doc = openBytes(w.bytes());
    const auto &defs = doc->metaDictionary()->propertyDefsByClass.at(testAUID(1));
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, "First");
    EXPECT_EQ(defs[1].name, "Third");
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
}

TEST(MetaDictionary, CatalogTakesTheFirstClassInTextOrderAndKeepsBuiltIns) {
    AafWriter w;
    // Inserted in the opposite order of their texts: 0000000b... sorts after 0000000a...
    auto later = w.addClassDefinition(testAUID(0xb), "Later");
    auto first = w.addClassDefinition(testAUID(0xa), "First");
    // Both classes claim 0xFFE0 with different types. Taking the first class written would give
    // stringType; the order of the AUID texts gives int32Type.
    w.addPropertyDefinition(later, testAUID(21), "X", 0xFFE0, stringType);
    w.addPropertyDefinition(first, testAUID(22), "Y", 0xFFE0, int32Type);
    // 0x4402 is built in, so the type the file claims for it must not replace the catalog's own.
    w.addPropertyDefinition(first, testAUID(23), "MobName", 0x4402, int32Type);
    auto doc = openBytes(w.bytes());
    EXPECT_EQ(doc->propertyCatalog().typedefFor(0xFFE0), int32Type);
    EXPECT_EQ(doc->propertyCatalog().typedefFor(0x4402), stringType);
}

TEST(MetaDictionary, EmptyOrMissingPropertiesSetMeansNoProperties) {
    AafWriter w;
    auto emptySet = w.addClassDefinition(testAUID(1), "EmptySet");
    w.addPropertyDefinition(emptySet, testAUID(11), "Hidden", 0xFFF1, int32Type);
    // Replaces the index of the class's property set with one that has no entries, so the
    // definition just added is no longer listed.
    emptySet.setIndexStream(0x0009, setIndexBytes({}, 16));
    auto missing = w.addClassDefinition(testAUID(2), "Missing");
    w.addPropertyDefinition(missing, testAUID(12), "Hidden2", 0xFFF2, int32Type);
    // Here the set itself is gone from the class, not merely empty.
    missing.remove(0x0009);
    auto doc = openBytes(w.bytes());
    // at() throws for an absent key, so both classes must still have an entry, with an empty list.
    EXPECT_TRUE(doc->metaDictionary()->propertyDefsByClass.at(testAUID(1)).empty());
    EXPECT_TRUE(doc->metaDictionary()->propertyDefsByClass.at(testAUID(2)).empty());
    EXPECT_FALSE(doc->propertyCatalog().typedefFor(0xFFF1));
}

TEST(MetaDictionary, ParentClassKeyedByMobIDIsIgnored) {
    AafWriter w;
    // No class with this parent id is defined in the file; the id is still kept as stored.
    w.addClassDefinition(testAUID(1), "ByAUID", testAUID(9));
    // Overwrites the parent reference with one whose key is a 32-byte MobID, which cannot name a
    // class. The class itself is kept and only its parent is left unset.
    w.addClassDefinition(testAUID(2), "ByMobID").setWeakRef(0x0008, 0, 0x0005, enc::mobID(testMobID(3)));
    auto doc = openBytes(w.bytes());
    const auto &classes = doc->metaDictionary()->classDefs;
    EXPECT_EQ(classes.at(testAUID(1)).parentAUID, testAUID(9));
    EXPECT_FALSE(classes.at(testAUID(2)).parentAUID);
}

// A definition that stores a pid twice is read by its last entry, as an
// object is, and the repeat is recorded at the definition.
TEST(MetaDictionary, RepeatedPidInADefinitionTakesTheLastEntry) {
    AafWriter w;
    // The name never reaches the document, because the whole properties stream is replaced next.
    auto cls = w.addClassDefinition(testAUID(1), "Unused");
    cls.setPropertiesStream(propertyStreamBytes({{0x0005, form::data, enc::auid(testAUID(1))},
                                                 {0x0006, form::data, enc::string("First")},
                                                 {0x000A, form::data, enc::boolean(true)},
                                                 {0x0006, form::data, enc::string("Second")}}));
    auto doc = openBytes(w.bytes());
    EXPECT_EQ(doc->metaDictionary()->classDefs.at(testAUID(1)).name, "Second");
    const auto &entries = doc->diagnostics()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, "property.pid_repeated");
    EXPECT_EQ(entries[0].at, cls.path());
    // The repeated pid is listed once, in hex, next to the kind of definition that held it.
    EXPECT_EQ(entries[0].detail, (DiagnosticDetail{{"class", "ClassDefinition"}, {"pids", "0x0006"}}));
}

// A ClassDefinitions index that names one element over and over reads it
// once: the same meta-dictionary as a single mention, and nothing recorded.
TEST(MetaDictionary, ElementNamedManyTimesIsReadOnce) {
    // The single mention is the reference that the repeated one is compared with below.
    auto once = openBytes(classDefinitionsNamingOneElement(1));
    auto many = openBytes(classDefinitionsNamingOneElement(100000));
    // Both are dereferenced below, so the test stops here if either is absent.
    ASSERT_TRUE(once->metaDictionary() && many->metaDictionary());
    const auto &md = *many->metaDictionary();
    EXPECT_EQ(md.classDefs.size(), 1u);
    ASSERT_EQ(md.propertyDefsByClass.size(), 1u);
    // Reading the element again for each mention and appending would give 16 * 100000 definitions
    // instead of 16.
    EXPECT_EQ(md.propertyDefsByClass.begin()->second.size(), 16u);
    EXPECT_EQ(md.propertyDefsByClass, once->metaDictionary()->propertyDefsByClass);
    EXPECT_EQ(md.classDefs, once->metaDictionary()->classDefs);
    // A repeated mention in an index is not recorded, whereas a repeated pid inside a definition
    // is.
    EXPECT_TRUE(many->diagnostics()->entries().empty());
}
