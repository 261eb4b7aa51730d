// The attribute text the GTK backings write for the close helper's AT-SPI
// reader: what is written reads back, and what is not of the form reads as
// nothing rather than as a wrong value.
#include "platform/AccessibleAttributes.h"

#include <gtest/gtest.h>

namespace {

using velloc::platform::accessibleAttribute;
using velloc::platform::encodeAccessibleAttributes;

TEST(AccessibleAttributes, WrittenAttributesReadBack) {
    const std::string text =
        encodeAccessibleAttributes({{"id", "close panel button"}, {"subrole", "AXCloseButton"}});
    EXPECT_EQ(text, "velloc-attributes;id=close panel button;subrole=AXCloseButton;");
    EXPECT_EQ(accessibleAttribute(text, "id"), "close panel button");
    EXPECT_EQ(accessibleAttribute(text, "subrole"), "AXCloseButton");
    EXPECT_EQ(accessibleAttribute(text, "role"), std::nullopt);
    EXPECT_EQ(encodeAccessibleAttributes({}), "velloc-attributes;");
}

TEST(AccessibleAttributes, UnwritableAttributesWriteNothing) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"", "x"}},
        {{"id", ""}},
        {{"id", "a;subrole=Quick Look"}},
        {{"i=d", "x"}},
        {{"id", "x"}, {"k", "a=b"}}};
    for (const auto &attributes : cases)
        EXPECT_EQ(encodeAccessibleAttributes(attributes), "") << attributes.front().first;
}

TEST(AccessibleAttributes, TextsNotOfTheFormReadAsNothing) {
    struct Case {
        const char *carrier;
        const char *why;
    };
    const Case cases[] = {
        {"id=velloc-close-token;", "no tag: an ordinary placeholder"},
        {"Find in report", "an ordinary placeholder"},
        {"velloc-attributes;id=velloc-close-token", "cut short"},
        {"velloc-attributes;id;", "an entry without a value"},
        {"velloc-attributes;=x;id=velloc-close-token;", "an entry without a key"},
        {"velloc-attributes;id=;", "an empty value"},
        {"VELLOC-ATTRIBUTES;id=velloc-close-token;", "another tag"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accessibleAttribute(c.carrier, "id"), std::nullopt) << c.why;
    // The first of two entries for one key is the one read.
    EXPECT_EQ(accessibleAttribute("velloc-attributes;id=a;id=b;", "id"), "a");
}

} // namespace
