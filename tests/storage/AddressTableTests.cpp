// The address table answers as a map of its keys would, across the growths
// that move every slot, for addresses spaced as heap blocks are.
#include "Corvane/storage/tree/AddressTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

using corvane::AddressTable;

TEST(AddressTable, AnswersAsAMapAcrossGrowth) {
    // Blocks of one size sit at a regular stride, as the heap lays them out:
    // the spacing that a hash of the low bits alone would crowd together.
    std::vector<std::unique_ptr<char[]>> owners;
    std::vector<const void *> blocks;
    for (int i = 0; i < 1000; ++i) {
        owners.push_back(std::make_unique<char[]>(48));
        blocks.push_back(owners.back().get());
    }
    const int tagA = 0, tagB = 0;

    AddressTable<int> table;
    std::map<std::pair<const void *, const void *>, int> expected;
    EXPECT_EQ(table.find({blocks[0]}), nullptr); // nothing yet
    for (int i = 0; i < 1000; ++i) {
        table.emplace({blocks[i], &tagA}, i);
        expected[{blocks[i], &tagA}] = i;
        if (i % 3 == 0) { // one address under two tags: two keys
            table.emplace({blocks[i], &tagB}, -i);
            expected[{blocks[i], &tagB}] = -i;
        }
    }
    EXPECT_EQ(table.size(), expected.size());
    for (const auto &[key, value] : expected) {
        const int *found = table.find({key.first, key.second});
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(table.find({blocks[1], &tagB}), nullptr);
    EXPECT_EQ(table.find({blocks[0]}), nullptr); // untagged: another key
    const int outside = 0;
    EXPECT_EQ(table.find({&outside, &tagA}), nullptr);

    // A key already there keeps its value; a new one is added.
    const auto [kept, keptAdded] = table.tryEmplace({blocks[7], &tagA}, 99);
    EXPECT_FALSE(keptAdded);
    EXPECT_EQ(*kept, 7);
    const auto [added, wasAdded] = table.tryEmplace({&outside}, 5);
    EXPECT_TRUE(wasAdded);
    EXPECT_EQ(*added, 5);
    EXPECT_EQ(*table.find({&outside}), 5);
    EXPECT_EQ(table.size(), expected.size() + 1);
}
