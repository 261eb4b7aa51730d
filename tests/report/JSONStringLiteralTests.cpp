// Quoting texts for page scripts: the result is a JSON string literal with
// no "<" in it and the same value as the text.
#include "Velloc/report/JSONStringLiteral.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace velloc;

namespace {

TEST(JSONStringLiteral, Table) {
    struct Case {
        const char *name;
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"a<b", "a<b", R"("a\u003Cb")"},
        {"closing script tag", "x</script>y", R"("x\u003C\/script>y")"},
        {"solidus", "/Volumes/Delivery", R"("\/Volumes\/Delivery")"},
        {"line break", "a\nb", R"("a\nb")"},
        {"quotation mark and reverse solidus", "a\"b\\c", R"("a\"b\\c")"},
        {"other control", std::string("a\x01", 2), R"("a\u0001")"},
        {"non-ASCII", "caf\xC3\xA9 \xE6\xBC\xA2", "\"caf\xC3\xA9 \xE6\xBC\xA2\""},
        {"not UTF-8", "a\xFF<", R"("")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string literal = jsonStringLiteral(c.text);
        EXPECT_EQ(literal, c.literal);
        EXPECT_EQ(literal.find('<'), std::string::npos);
        // Where the text could be quoted, the literal reads back to it.
        if (literal != R"("")") {
            EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), c.text);
        }
    }
}

} // namespace
