// How the walk recognises a definition, parameter or attribute by a word of
// its name: the three walks that read names (fades and gain, video speed,
// effects) ask the one rule.
#include "Corvane/walk/WalkValues.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ContainsText, AbsentNamesHoldNothingAndCaseCounts) {
    struct Case {
        std::optional<std::string> text;
        std::string_view part;
        bool holds;
    };
    const Case cases[] = {
        {std::nullopt, "Gain", false},   {std::nullopt, "", false},
        {std::string(), "", true},       {"Audio Gain", "Gain", true},
        {"Audio Gain", "gain", false},   {"Mono Audio Dissolve", "Dissolve", true},
        {"Speed", "Speed Ratio", false}, {std::string("a\0Gain", 6), "Gain", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(containsText(c.text, c.part), c.holds) << c.text.value_or("(absent)") << " / " << c.part;
        if (c.text) {
            EXPECT_EQ(containsText(*c.text, c.part), c.holds);
        }
    }
}

} // namespace
} // namespace corvane
