// The document: objects by path and by child name, the mob lists and the MobID
// index, weak references through the referenced-properties table, and damaged
// directory trees.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/AafWriter.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// Container and document report to the same sink, so a test that finds doc->diagnostics() empty
// has checked both layers. Without a sink from the caller, a fresh one is made for each document.
std::shared_ptr<AAFDocument> openBytes(const Bytes &bytes, std::shared_ptr<DiagnosticsSink> sink = nullptr) {
    if (!sink)
        sink = std::make_shared<DiagnosticsSink>();
    return AAFDocument::create("memory.aaf", CompoundFile::openBytes(bytes, sink), sink);
}

// Keeps the order of the list, so comparing the result also checks the stored order; a mob without
// a name shows up as "?" instead of being dropped.
std::vector<std::string> names(const std::vector<std::shared_ptr<Mob>> &mobs) {
    std::vector<std::string> out;
    for (const auto &m : mobs)
        out.push_back(m->name().value_or("?"));
    return out;
}

// Vectors of shared pointers to different classes don't convert into each other, so the elements
// are converted one by one through the iterator-range constructor.
template <typename T> std::vector<std::shared_ptr<Mob>> asMobs(const std::vector<std::shared_ptr<T>> &in) {
    return {in.begin(), in.end()};
}

} // namespace

TEST(AAFDocument, MobListsKeepExactClassesInStoredOrder) {
    AafFileBuilder b;
    b.addCompositionMob(testMobID(1), "Edit", usage::topLevel());
    b.addMasterMob(testMobID(2), "Master");
    b.addSourceMob(testMobID(3), "Source");
    b.addCompositionMob(testMobID(4), "Sub");
    // A mob of the base class belongs to none of the three lists checked below, yet the MobID
    // index must still find it.
    b.addMob("Mob", testMobID(5), "Plain");
    auto doc = openBytes(b.bytes());

    EXPECT_EQ(names(asMobs(doc->compositionMobs())), (std::vector<std::string>{"Edit", "Sub"}));
    EXPECT_EQ(names(asMobs(doc->masterMobs())), (std::vector<std::string>{"Master"}));
    EXPECT_EQ(names(asMobs(doc->sourceMobs())), (std::vector<std::string>{"Source"}));
    ASSERT_TRUE(doc->mob(testMobID(5)));
    EXPECT_EQ(doc->mob(testMobID(5))->name(), "Plain");
    EXPECT_EQ(doc->mob(testMobID(3))->className(), std::string("SourceMob"));
    EXPECT_FALSE(doc->mob(testMobID(9)));
    EXPECT_EQ(doc->compositionMobs()[0]->usageCode(), "Usage_TopLevel");
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
}

// Both mobs are stored under one MobID; the index keeps a single entry for it, and the one added
// last must answer.
TEST(AAFDocument, LaterMobWithTheSameMobIDWins) {
    AafFileBuilder b;
    b.addMasterMob(testMobID(7), "first");
    b.addMasterMob(testMobID(7), "second");
    auto doc = openBytes(b.bytes());
    ASSERT_TRUE(doc->mob(testMobID(7)));
    EXPECT_EQ(doc->mob(testMobID(7))->name(), "second");
}

// Enough mobs that lookups probe past one another in the MobID index.
TEST(AAFDocument, ManyMobsAreFoundByMobID) {
    AafFileBuilder b;
    for (std::uint32_t i = 0; i < 200; ++i)
        b.addMasterMob(testMobID(100 + i), "m" + std::to_string(i));
    // Repeats the MobID of i = 50 (100 + 50), so in the loop below that one lookup must give
    // "again" while its 199 neighbours keep their own names.
    b.addMasterMob(testMobID(150), "again");
    auto doc = openBytes(b.bytes());
    for (std::uint32_t i = 0; i < 200; ++i) {
        auto mob = doc->mob(testMobID(100 + i));
        ASSERT_TRUE(mob) << i;
        EXPECT_EQ(mob->name(), i == 50 ? "again" : "m" + std::to_string(i));
    }
    // The stored MobIDs run from 100 to 299, so 99 and 300 sit just outside each end. A miss must
    // end the probing and return nothing even in a well-filled index.
    for (std::uint32_t i : {0u, 99u, 300u, 1000100u})
        EXPECT_FALSE(doc->mob(testMobID(i))) << i;
}

TEST(AAFDocument, ObjectsAreCreatedOncePerPathAndMissingPathsAreNotCached) {
    AafFileBuilder b;
    auto doc = openBytes(b.bytes());
    auto header = doc->object("/Header-2");
    ASSERT_TRUE(header);
    // Compares pointers, not contents: both calls must hand out the same object.
    EXPECT_EQ(header, doc->object("/Header-2"));
    EXPECT_TRUE(isExactly<AAFHeader>(header));
    EXPECT_TRUE(isExactly<AAFRootObject>(doc->object("/")));
    EXPECT_FALSE(doc->object("/Nothing"));
    EXPECT_FALSE(doc->object("/Nothing"));
    // Children of the root and of a storage get their paths joined with one "/".
    auto root = doc->object("/");
    // Going through the parent must reach the object already made for that path, not a second copy
    // of it.
    EXPECT_EQ(doc->child(*root, "Header-2"), header);
    EXPECT_EQ(doc->child(*header, "Content-3b03")->storagePath(), "/Header-2/Content-3b03");
}

// A collection's index stream is the one its owner's path leads to. An
// owner reached by a name holding "/" ("a/b", one storage) has a path that
// leads elsewhere ("/a/b": storage "b" in storage "a"), and its index is
// read there; every other owner's path leads to its own storage.
TEST(AAFDocument, CollectionIndexesAreReadWhereTheOwnersPathLeads) {
    AafWriter w;
    auto root = w.root();
    auto slashed = root.strongRef(0x7F01, "a/b", "Sequence");
    // Two elements here, but three keys in the index placed at "/a/b" below. The differing counts
    // and values show which of the two index streams was read.
    slashed.append(0x1001, "Components-1001", "Filler");
    slashed.append(0x1001, "Components-1001", "Filler");
    auto b = root.addStorage("a", AUID{}).addStorage("b", AUID{});
    b.addStream("Components-1001 index", vectorIndexBytes({5, 7, 9}));
    auto plain = root.strongRef(0x7F02, "Plain", "Sequence");
    plain.append(0x1001, "Components-1001", "Filler");
    auto inner = plain.strongRef(0x7F03, "Inner", "Sequence");
    inner.append(0x1001, "Components-1001", "Filler");
    inner.append(0x1001, "Components-1001", "Filler");
    auto doc = openBytes(w.bytes());

    // Gives the local keys of the collection in property 0x1001, in order. A missing property or
    // one of another type gives an empty list, so the comparison fails cleanly instead of reading
    // through a null pointer.
    const auto localKeys = [](const std::shared_ptr<AAFObject> &object) {
        std::vector<std::optional<std::uint32_t>> keys;
        const AAFValue *value = nullptr;
        if (auto it = object->properties().find(0x1001); it != object->properties().end())
            value = &it->second;
        if (const auto *vector = value ? value->get<aafv::StrongRefVector>() : nullptr)
            for (const auto &ref : vector->refs)
                keys.push_back(ref.localKey);
        return keys;
    };
    using Keys = std::vector<std::optional<std::uint32_t>>;
    auto top = doc->object("/");
    ASSERT_TRUE(top);
    // child() takes "a/b" as one name and so reaches the single storage, while the same text
    // inside a path is split at the slash.
    auto slashedObject = doc->child(*top, "a/b");
    ASSERT_TRUE(slashedObject);
    EXPECT_EQ(localKeys(slashedObject), (Keys{5, 7, 9}));
    auto plainObject = doc->child(*top, "Plain");
    ASSERT_TRUE(plainObject);
    // Appended elements are keyed from 0, so one filler gives {0} and two give {0, 1}. The value 5
    // here would mean the planted index had been read for the wrong owner.
    EXPECT_EQ(localKeys(plainObject), (Keys{0}));
    auto innerObject = doc->child(*plainObject, "Inner");
    ASSERT_TRUE(innerObject);
    EXPECT_EQ(localKeys(innerObject), (Keys{0, 1}));
    // An object made from a path alone reads its index there too.
    auto byPath = doc->object("/Plain/Inner");
    EXPECT_EQ(byPath, innerObject);
    // A second document, in which neither "/" nor "/Plain" has been asked for, so the inner object
    // has to be made from its path and not through its parents.
    auto releasedFirst = openBytes(w.bytes());
    EXPECT_EQ(localKeys(releasedFirst->object("/Plain/Inner")), (Keys{0, 1}));
}

// A weak reference is a tag, which picks a path in the referenced-properties table, plus the AUID
// to look up in the collection at that path. The three slots cover a hit, a target of the wrong
// class and a tag with no table entry.
TEST(AAFDocument, WeakReferencesResolveThroughTheReferencedProperties) {
    AafFileBuilder b;
    AUID sound = testAUID(0x51), dissolve = testAUID(0x52);
    b.addDataDef(sound, "DataDef_Sound");
    b.addOperationDef(dissolve, "Dissolve");
    auto mob = b.addCompositionMob(testMobID(1), "Edit");
    auto slot = b.addSlot(mob, 1);
    auto clip = b.setSegment(slot, "SourceClip", 10);
    b.refer(clip, 0x0201, b.dataDefTag, sound);
    auto filler = b.addSlot(mob, 2);
    auto f = b.setSegment(filler, "Filler", 5);
    b.refer(f, 0x0201, b.operationDefTag, dissolve); // resolves to an OperationDef
    auto g = b.setSegment(b.addSlot(mob, 3), "Filler", 5);
    b.refer(g, 0x0201, 40, sound); // tag beyond the table
    auto doc = openBytes(b.bytes());

    auto slots = doc->compositionMobs().at(0)->slots();
    ASSERT_EQ(slots.size(), 3u);
    auto def = slots[0]->segment()->dataDefinition();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->name(), "DataDef_Sound");
    EXPECT_EQ(def->shortName(), "Sound");
    // The AUID does resolve here, but to an operation definition, which must not be passed off as
    // a data definition.
    EXPECT_FALSE(slots[1]->segment()->dataDefinition());
    EXPECT_FALSE(slots[2]->segment()->dataDefinition());
}

// The streams start with a 7-byte header: a byte-order mark of 0x4C, a 16-bit path count and a
// 32-bit pid count. The 16-bit pids follow, with a 0 closing each path. The pid count includes
// those zeros: in the first case 5 covers three pids, one 0 and the trailing 0x0001. That last pid
// has no closing 0, so one path comes out although the header announces two.
TEST(AAFDocument, ReferencedPropertiesStreamLayouts) {
    struct Case {
        const char *what;
        Bytes stream;
        // The paths expected from the stream; an empty list means the stream was rejected as a
        // whole.
        std::vector<std::vector<std::uint16_t>> paths;
    };
    const Case cases[] = {
        {"trailing pid without terminator is dropped",
         enc::concat({{0x4C},
                      enc::u16(2),
                      enc::u32(5),
                      enc::u16(0x0002),
                      enc::u16(0x3B04),
                      enc::u16(0x2605),
                      enc::u16(0),
                      enc::u16(0x0001)}),
         {{0x0002, 0x3B04, 0x2605}}},
        {"pid count beyond the stream stops at the last whole pid",
         enc::concat({{0x4C}, enc::u16(1), enc::u32(1000), enc::u16(0x0002), enc::u16(0), {0x07}}),
         {{0x0002}}},
        {"two terminators in a row give an empty path",
         enc::concat({{0x4C}, enc::u16(2), enc::u32(3), enc::u16(0x0002), enc::u16(0), enc::u16(0)}),
         {{0x0002}, {}}},
        {"wrong byte order", enc::concat({{0x4D}, enc::u16(1), enc::u32(2), enc::u16(2), enc::u16(0)}), {}},
        {"shorter than 7 bytes", Bytes{0x4C, 1, 0, 2, 0, 0}, {}},
    };
    for (const auto &c : cases) {
        AafWriter w;
        w.setReferencedPropertiesStream(c.stream);
        auto doc = openBytes(w.bytes());
        std::vector<std::vector<std::uint16_t>> got;
        for (const auto &p : doc->referencedPropertiesTable())
            got.push_back(p.pids);
        EXPECT_EQ(got, c.paths) << c.what;
        // The map lives in a meta-dictionary created for it, only when the stream was read.
        EXPECT_EQ(doc->metaDictionary().has_value(), !c.paths.empty()) << c.what;
        // Even the damaged layouts are handled silently, without a diagnostic.
        EXPECT_TRUE(doc->diagnostics()->entries().empty()) << c.what;
    }
}

// Both tags are present in the table, unlike a tag beyond its end, so these lookups get as far as
// the path itself. They must then fail there, even though the AUID belongs to a definition that
// exists.
TEST(AAFDocument, WeakReferenceToAnEmptyPathResolvesToNothing) {
    AafFileBuilder b;
    AUID sound = testAUID(0x51);
    b.addDataDef(sound, "DataDef_Sound");
    auto empty = b.writer.addReferencedPath({});
    auto single = b.writer.addReferencedPath({0x0002, 0x3B04}); // a single strong reference, not a collection
    auto mob = b.addCompositionMob(testMobID(1), "Edit");
    b.refer(b.setSegment(b.addSlot(mob, 1), "Filler", 1), 0x0201, empty, sound);
    b.refer(b.setSegment(b.addSlot(mob, 2), "Filler", 1), 0x0201, single, sound);
    auto doc = openBytes(b.bytes());
    for (const auto &slot : doc->compositionMobs().at(0)->slots())
        EXPECT_FALSE(slot->segment()->dataDefinition()) << slot->storagePath();
}

TEST(AAFDocument, OnlyTheFirst65536ReferencedPathsGetKeys) {
    std::vector<std::vector<std::uint16_t>> paths;
    // The pids cycle through 1 to 7 and avoid 0, which would end a path early. Positions 0 to
    // 0x10000 are filled here, already one more than a 16-bit key can name.
    for (std::uint32_t i = 0; i < 0x10001; ++i)
        paths.push_back({static_cast<std::uint16_t>(1 + i % 7)});
    paths.push_back({0x0002, 0x1234}); // position 0x10001 would wrap onto key 1
    AafWriter w;
    w.setReferencedPropertiesStream(referencedPropertiesBytes(paths));
    auto doc = openBytes(w.bytes());
    // Paths no 16-bit index can name are not kept at all.
    ASSERT_EQ(doc->referencedPropertiesTable().size(), 0x10000u);
    const auto &map = doc->metaDictionary()->weakRefIndexToPidPath;
    EXPECT_EQ(map.size(), 0x10000u);
    // These catch wrapping. Position 0x10000 holds pid 3 and would replace pid 1 at key 0;
    // position 0x10001 would replace pid 2 at key 1 with the two-pid path.
    EXPECT_EQ(map.at(0).pids, paths[0]);
    EXPECT_EQ(map.at(1).pids, paths[1]);
    EXPECT_EQ(map.at(0xFFFF).pids, paths[0xFFFF]);
}

TEST(AAFDocument, ForeignRootClassGivesAPlainObjectAndEmptyAnswers) {
    AafFileBuilder b;
    AUID param = testAUID(0x77);
    b.addParameterDef(param, "Level");
    b.addCompositionMob(testMobID(1), "Edit");
    // The class is changed after the definitions and mobs were written, so the content is still in
    // the file. Empty answers below therefore come from the root's class and not from missing
    // data.
    b.writer.root().setClassID(testAUID(0x99));
    auto doc = openBytes(b.bytes());
    auto root = doc->object("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(isExactly<AAFObject>(root));
    // The plain object still reports the class ID found in the file, so the foreign class is not
    // lost.
    EXPECT_EQ(root->classAUID(), testAUID(0x99));
    EXPECT_TRUE(doc->compositionMobs().empty());
    EXPECT_FALSE(doc->mob(testMobID(1)));
    EXPECT_FALSE(doc->parameterDefName(param));
}

TEST(AAFDocument, ParameterDefinitionNamesByAUID) {
    AafFileBuilder b;
    b.addParameterDef(testAUID(1), "Level");
    // Without its name property the definition gives the same answer as testAUID(3), which was
    // never added.
    b.addParameterDef(testAUID(2), "Pan").remove(0x1B02); // no name: skipped
    auto doc = openBytes(b.bytes());
    EXPECT_EQ(doc->parameterDefName(testAUID(1)), "Level");
    EXPECT_FALSE(doc->parameterDefName(testAUID(2)));
    EXPECT_FALSE(doc->parameterDefName(testAUID(3)));
}

TEST(AAFDocument, ZeroClassIdGivesAPlainObjectWithoutDiagnostic) {
    AafFileBuilder b;
    // A default AUID is all zeros, which marks a storage without a class. Its properties must be
    // read all the same, so the value 3 is checked as well.
    b.header.addStorage("Extra", AUID{}).setUInt32(0x4801, 3);
    auto doc = openBytes(b.bytes());
    auto extra = doc->object("/Header-2/Extra");
    ASSERT_TRUE(extra);
    EXPECT_TRUE(isExactly<AAFObject>(extra));
    EXPECT_EQ(int64Value(*extra->value(0x4801)), 3);
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
}

// A storage whose child link leads back to an ancestor: the ancestor is its
// own parent's child, and reached again through the loop it is damage, not
// a child, so walks never go round the loop.
TEST(AAFDocument, ChildLinkBackToAnAncestorIsNoChild) {
    AafFileBuilder b;
    auto mob = b.addCompositionMob(testMobID(1), "Loop");
    auto slot = b.addSlot(mob, 1);
    auto seq = b.setSegment(slot, "Sequence", 0);
    seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, 1);
    AafWriter &w = b.writer;
    // Build, then point the sequence's storage child link at the slot storage,
    // whose name then appears as the sequence's only child.
    CfbImage image = w.build();
    (void)image;
    // Opened on the undamaged image just to learn the directory IDs of the two storages, since the
    // links in the container are such IDs and not names.
    auto doc0 = openBytes(image.bytes);
    auto seqObj = doc0->object(seq.path());
    auto slotObj = doc0->object(slot.path());
    ASSERT_TRUE(seqObj && slotObj);
    std::uint32_t slotDir = slotObj->storageEntry()->dirID;
    std::uint32_t seqDir = seqObj->storageEntry()->dirID;
    // Offset 76 of a compound-file directory entry holds the ID of its child. The sequence's own
    // child, the filler, is cut off by this, and the slot becomes its child and its ancestor at
    // once.
    image.putU32(image.entryOffset(seqDir) + 76, slotDir);
    auto doc = openBytes(image.bytes);
    auto s1 = doc->object(slot.path());
    ASSERT_TRUE(s1);
    // The last part of the slot's path, which is the name the loop would make visible under the
    // sequence.
    std::string name = slot.path().substr(slot.path().rfind('/') + 1);
    // The loop is tried by path here and through the parent object below, because both ways of
    // reaching a child must refuse it.
    EXPECT_FALSE(doc->object(seq.path() + "/" + name));
    auto seg = std::dynamic_pointer_cast<MobSlot>(s1)->segment();
    // The damage stays local: the slot still leads to its sequence, and the loop alone is refused.
    ASSERT_TRUE(seg);
    EXPECT_FALSE(doc->child(*seg, name));
    // The refused link has to leave a diagnostic, so the damage is reported and not just hidden.
    EXPECT_GT(doc->diagnostics()->countForCode("container.entry_shared"), 0);
}
