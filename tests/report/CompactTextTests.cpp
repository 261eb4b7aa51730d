// CompactText keeps any text exactly, whether held in place or in a shared
// block, through copies, moves and assignments in every combination.
#include "Velloc/report/model/CompactText.h"
#include "Velloc/report/model/ReportJSON.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using velloc::CompactText;

// Texts on both sides of the in-place limit, one with a NUL inside, and a
// source id's full hex.
std::vector<std::string> sampleTexts() {
    return {"",
            "a",
            std::string(15, 'x'),
            std::string(16, 'y'),
            std::string("nul\0inside", 10),
            std::string("long text with a nul \0 in the middle", 37),
            "060a2b340101010101010f0013000000a3a2a1a0a5a4a7a6a8a9aaab40420f00"};
}

TEST(CompactText, KeepsEveryTextThroughCopiesMovesAndAssignments) {
    const std::vector<std::string> texts = sampleTexts();
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.size());
        CompactText original(text);
        EXPECT_EQ(original.view(), text);
        EXPECT_EQ(original.size(), text.size());
        EXPECT_EQ(original.empty(), text.empty());

        std::optional<CompactText> copy(original);
        CompactText copyAssigned;
        copyAssigned = original;
        copy.reset(); // a copy going away leaves the others whole
        EXPECT_EQ(original.str(), text);
        EXPECT_EQ(copyAssigned.str(), text);

        CompactText moved(std::move(copyAssigned));
        EXPECT_EQ(moved.str(), text);
        EXPECT_TRUE(copyAssigned.empty());

        const CompactText &self = moved;
        moved = self;
        EXPECT_EQ(moved.str(), text);

        // Over every other kind of text, in place and shared alike.
        for (const std::string &other : texts) {
            CompactText target(other);
            target = original;
            EXPECT_EQ(target.str(), text);
            CompactText moveTarget(other);
            CompactText source(original);
            moveTarget = std::move(source);
            EXPECT_EQ(moveTarget.str(), text);
            EXPECT_EQ(CompactText(other) == original, other == text);
        }
        EXPECT_EQ(original.str(), text);
    }
}

TEST(CompactText, ComparesWithEveryKindOfText) {
    const CompactText id("060a2b340101010101010f0013000000a3a2a1a0a5a4a7a6a8a9aaab40420f00");
    EXPECT_TRUE(id == "060a2b340101010101010f0013000000a3a2a1a0a5a4a7a6a8a9aaab40420f00");
    EXPECT_FALSE(id == std::string("060a2b34"));
    EXPECT_TRUE(CompactText("01:00:00:00") == std::string_view("01:00:00:00"));
    EXPECT_TRUE(CompactText("a") < CompactText("b"));
    const std::string converted = CompactText("Dialogue 1.wav");
    EXPECT_EQ(converted, "Dialogue 1.wav");
}

// Clip texts are sorted and matched like the std::string they replace: bytes
// compare unsigned, a prefix comes first, a NUL is an ordinary byte, and it
// makes no difference whether a text is held in place or shared.
TEST(CompactText, OrdersAndMatchesAsStdString) {
    const std::vector<std::string> texts = {
        "",
        std::string(1, '\0'),
        std::string("a\0", 2),
        "a",
        "ab",
        "a\x7f",
        "a\x80",
        "a\xff",
        "caf\xc3\xa9",
        "b",
        std::string(15, 'x'),
        std::string(15, 'x') + '\0',
        std::string(16, 'x'),
        std::string(15, 'x') + '\xff',
        std::string(14, 'x') + "\xff\xff",
        std::string(40, 'x'),
        std::string(39, 'x') + '\x80',
        std::string(40, '\xff'),
    };
    for (const std::string &a : texts)
        for (const std::string &b : texts) {
            SCOPED_TRACE(testing::Message() << a.size() << " against " << b.size());
            EXPECT_EQ(CompactText(a) < CompactText(b), a < b);
            EXPECT_EQ(CompactText(a) == CompactText(b), a == b);
            EXPECT_EQ(CompactText(a) == b, a == b);
            EXPECT_EQ(CompactText(a) == std::string_view(b), a == b);
        }
    std::vector<CompactText> sorted(texts.rbegin(), texts.rend());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i].view(), expected[i]) << i;
}

// Written and read back like a std::string, escapes and failures included.
TEST(CompactText, WritesAndReadsAsJSONText) {
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"tab\there \"quoted\" /", "\"tab\\there \\\"quoted\\\" /\""},
        {std::string("a long name with a \n line break in it"),
         "\"a long name with a \\n line break in it\""},
    };
    for (const Case &c : cases) {
        const CompactText text(c.text);
        EXPECT_EQ(velloc::writeReportJSON(text), c.json);
        EXPECT_EQ(velloc::readReportJSON<CompactText>(c.json), text);
    }
    EXPECT_THROW(velloc::writeReportJSON(CompactText("not \xff UTF-8 at all, and long")),
                 velloc::ReportJSONError);
}

} // namespace
