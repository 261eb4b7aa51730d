// The id index behaves alike whether its directory lies inside the file
// (flat) or claims more entries than the file could hold (hashed).
#include "Corvane/storage/cfb/DirIDIndex.h"

#include <gtest/gtest.h>

using corvane::DirIDIndex;

TEST(DirIDIndex, FlatAndSparseAgree) {
    struct Case {
        const char *label;
        std::uint64_t idCount;
        std::uint64_t fileSize;
    };
    for (const Case &c : {Case{"flat", 64, 64 * 128}, Case{"sparse", 1u << 20, 4096}, Case{"empty", 0, 0}}) {
        DirIDIndex index(c.idCount, c.fileSize);
        EXPECT_EQ(index.find(0), DirIDIndex::none) << c.label;
        index.set(0, 7);
        index.set(5, 0);
        index.set(5, 9);                                     // a later position replaces the earlier one
        index.set(static_cast<std::uint32_t>(c.idCount), 3); // beyond the directory: ignored
        const bool any = c.idCount > 5;
        EXPECT_EQ(index.find(0), any ? 7u : DirIDIndex::none) << c.label;
        EXPECT_EQ(index.find(5), any ? 9u : DirIDIndex::none) << c.label;
        EXPECT_EQ(index.find(1), DirIDIndex::none) << c.label;
        EXPECT_EQ(index.find(static_cast<std::uint32_t>(c.idCount)), DirIDIndex::none) << c.label;
        EXPECT_EQ(index.find(0xFFFFFFFEu), DirIDIndex::none) << c.label;
        index.set(0, DirIDIndex::none); // cleared, as a released object's entry is
        EXPECT_EQ(index.find(0), DirIDIndex::none) << c.label;
        EXPECT_EQ(index.find(5), any ? 9u : DirIDIndex::none) << c.label;
    }
}

// A flat index keeps its ids in pages of slots: ids on either side of a
// page's edge, on the directory's last page and on pages never set each
// keep their own answer, and clearing an id that was never set sets nothing.
TEST(DirIDIndex, FlatIdsKeepTheirPositionsAcrossPages) {
    constexpr std::uint32_t count = 5000;
    DirIDIndex index(count, std::uint64_t{count} * 128);
    const std::uint32_t ids[] = {1023, 1024, 2047, 4999};
    for (const std::uint32_t id : ids)
        index.set(id, id * 3);
    index.set(3000, DirIDIndex::none); // its page was never set
    for (const std::uint32_t id : ids)
        EXPECT_EQ(index.find(id), id * 3) << id;
    for (const std::uint32_t id : {0u, 1022u, 1025u, 2048u, 3000u, 4998u, count})
        EXPECT_EQ(index.find(id), DirIDIndex::none) << id;
    index.set(1024, DirIDIndex::none);
    EXPECT_EQ(index.find(1024), DirIDIndex::none);
    EXPECT_EQ(index.find(1023), 1023u * 3);
}
