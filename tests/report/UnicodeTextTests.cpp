// Text rules of the report: text order with canonical equivalence, case
// mapping, and the stable orders of the report's lists.
#include "Velloc/report/projection/ReportSortOrders.h"
#include "Velloc/report/text/UnicodeText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velloc;

namespace {

// "é" precomposed (U+00E9) and as "e" with a combining acute (U+0301).
const std::string ePrecomposed = "\xC3\xA9";
const std::string eCombining = "e\xCC\x81";

TEST(UnicodeText, TextOrder) {
    struct Case {
        std::string a, b;
        std::strong_ordering order;
    };
    const Case cases[] = {
        {"a", "b", std::strong_ordering::less},
        {"B", "a", std::strong_ordering::less},
        {"ab", "a", std::strong_ordering::greater},
        {ePrecomposed, eCombining, std::strong_ordering::equal},
        {"Caf" + eCombining, "Caf" + ePrecomposed, std::strong_ordering::equal},
        // Scalar value order, not UTF-16 order: U+FF5E sorts before U+1F600.
        {"\xEF\xBD\x9E", "\xF0\x9F\x98\x80", std::strong_ordering::less},
        {"z", ePrecomposed, std::strong_ordering::less},
        // Bytes that are not UTF-8 compare as bytes.
        {"\xFF", "a", std::strong_ordering::greater},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(textOrderCompare(c.a, c.b), c.order);
        EXPECT_EQ(textsEquivalent(c.a, c.b), c.order == 0);
    }
}

TEST(UnicodeText, CaseMapping) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"LocalHost", "localhost", "LOCALHOST"},
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
        {"a\xFF", "a\xFF", "a\xFF"},
    };
    for (const auto &[text, lower, upper] : cases) {
        EXPECT_EQ(lowercased(text), lower) << text;
        EXPECT_EQ(uppercased(text), upper) << text;
    }
}

TEST(ReportSortOrders, StableOrders) {
    std::vector<std::string> texts{"b", eCombining + "1", "a", ePrecomposed + "0", ePrecomposed + "1", "B"};
    sortTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "b", ePrecomposed + "0", eCombining + "1",
                                               ePrecomposed + "1"}));

    auto mob = [](std::string id, std::string name) {
        SourceMobEntry e{};
        e.mobID = std::move(id);
        e.name = std::move(name);
        return e;
    };
    std::vector<SourceMobEntry> mobs{mob("b", "first b"), mob("a", "a"), mob("b", "second b")};
    sortSourceMobEntries(mobs);
    std::vector<std::string> names;
    for (const auto &m : mobs)
        names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "first b", "second b"}));

    // Many entries in a scrambled order, each id twice or more, some beyond
    // ASCII: sorted as a stable sort of the whole entries sorts them.
    std::vector<SourceMobEntry> many;
    for (int i = 0; i < 240; ++i)
        many.push_back(mob((i % 5 == 0   ? ePrecomposed
                            : i % 7 == 0 ? eCombining
                                         : std::string("k")) +
                               std::to_string((i * 37) % 101),
                           std::to_string(i)));
    std::vector<SourceMobEntry> expected = many;
    std::stable_sort(expected.begin(), expected.end(), [](const SourceMobEntry &a, const SourceMobEntry &b) {
        return normalizedNFC(a.mobID) < normalizedNFC(b.mobID);
    });
    sortSourceMobEntries(many);
    EXPECT_EQ(many, expected);

    auto clip = [](std::int64_t track, std::int64_t in, std::int64_t index) {
        ClipEntry c{};
        c.trackIndex = track;
        c.inEditUnits = in;
        c.clipIndex = index;
        return c;
    };
    std::vector<ClipEntry> clips{clip(2, 0, 0), clip(1, 50, 1), clip(1, 10, 2), clip(1, 50, 3),
                                 clip(1, -5, 4)};
    sortClipEntries(clips);
    std::vector<std::int64_t> order;
    for (const auto &c : clips)
        order.push_back(c.clipIndex);
    EXPECT_EQ(order, (std::vector<std::int64_t>{4, 2, 1, 3, 0}));
}

} // namespace
