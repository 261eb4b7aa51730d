// The test writer's AAF layer against the stored layouts themselves, so that
// writer and reader cannot share a misreading.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/AafWriter.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

TEST(AafWriter, PropertyStreamIsHeaderEntriesThenPackedValues) {
    Bytes stream =
        propertyStreamBytes({{0x4801, form::data, enc::u32(7)}, {0x4802, form::data, enc::string("A")}});
    // Entries carry a size but no offset, so a value is found by adding up the sizes before it.
    // Here the values begin at byte 16, after a 4-byte header and two 6-byte entries, and the
    // second one at 16 + 4 = 20.
    const Bytes expected = {
        0x4C, 0x01,                         // byte order 'L', version
        0x02, 0x00,                         // two entries
        0x01, 0x48, 0x82, 0x00, 0x04, 0x00, // pid 0x4801, data, 4 bytes
        0x02, 0x48, 0x82, 0x00, 0x04, 0x00, // pid 0x4802, data, 4 bytes
        0x07, 0x00, 0x00, 0x00,             // 7
        0x41, 0x00, 0x00, 0x00,             // "A" and its terminator in UTF-16LE
    };
    EXPECT_EQ(stream, expected);
}

TEST(AafWriter, IndexStreamsAndReferencedProperties) {
    EXPECT_EQ(vectorIndexBytes({0, 26}),
              (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0}));
    Bytes set = setIndexBytes({{3, Bytes(16, 0xAB)}}, 16);
    // The one entry starts at byte 15 with its local key, and its 16-byte identifying key starts 8
    // bytes later, at 23, for 39 bytes in all.
    ASSERT_EQ(set.size(), 15u + 8 + 16);
    EXPECT_EQ(set[0], 1);   // count
    EXPECT_EQ(set[14], 16); // key size
    EXPECT_EQ(set[15], 3);  // local key
    EXPECT_EQ(set[23], 0xAB);
    EXPECT_EQ(weakRefArrayIndexBytes(2, 0x1B01, {Bytes(16, 1)}, 16).size(), 9u + 16);
    // The 3 counts the path's two pids and the zero that ends it.
    EXPECT_EQ(referencedPropertiesBytes({{0x0002, 0x3B04}}),
              (Bytes{0x4C, 1, 0, 3, 0, 0, 0, 0x02, 0x00, 0x04, 0x3B, 0x00, 0x00}));
    EXPECT_EQ(enc::weakRef(1, 0x1B01, Bytes(16, 9)).size(), 5u + 16);
    // Only the year takes two bytes, low byte first: 2024 is 0x07E8.
    EXPECT_EQ(enc::timestamp(2024, 2, 29, 13, 5, 6, 0), (Bytes{0xE8, 0x07, 2, 29, 13, 5, 6, 0}));
}

TEST(AafWriter, ObjectsBecomeStoragesWithClassIdsAndIndexStreams) {
    AafFileBuilder b;
    auto mob = b.addMasterMob(testMobID(1), "M");
    b.addSlot(mob, 1);
    b.addSlot(mob, 2);
    auto cfb = CompoundFile::openBytes(b.bytes());
    auto header = cfb->find("/Header-2");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->classID(), classID("AAFHeader"));
    EXPECT_EQ(cfb->find("/")->classID().description(), "b3b398a5-1c90-11d4-8053-080036210804");
    EXPECT_EQ(mob.path(), "/Header-2/Content-3b03/Mobs-1901{0}");
    EXPECT_EQ(cfb->find(mob.path())->classID(), classID("MasterMob"));
    EXPECT_TRUE(cfb->find("/Header-2/Content-3b03/Mobs-1901 index"));
    auto slotIndex = cfb->openStream(mob.path() + "/Slots-4403 index").readAll();
    // The index holds local keys, counted from 0 in the order of adding, not the slot IDs 1 and 2.
    // The same key stands in braces in the element's storage name, so slot 2 is found under {1}.
    EXPECT_EQ(slotIndex, vectorIndexBytes({0, 1}));
    EXPECT_TRUE(cfb->find(mob.path() + "/Slots-4403{1}/properties"));
    EXPECT_TRUE(cfb->find("/referenced properties"));
}
