// Texts as JSON string literals: the escapes, the two rules for text that is
// not UTF-8, the script form, and, over many awkward texts, the same bytes as
// nlohmann's encoder writes.
#include "Corvane/storage/base/JSONString.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <string>

using namespace corvane;

namespace {

std::string literal(std::string_view text, JSONStringRule rule) {
    std::string out = "[";
    if (!appendJSONString(out, text, rule)) {
        EXPECT_EQ(out, "[") << "a refused text leaves nothing behind";
        return "refused";
    }
    return out.substr(1);
}

constexpr JSONStringRule replacing{NotUTF8::replace, false};
constexpr JSONStringRule inScript{NotUTF8::refuse, true};
constexpr JSONStringRule inScriptSlashAsIs{NotUTF8::refuse, true, true};

} // namespace

TEST(JSONString, Table) {
    struct Case {
        std::string text;
        const char *plain;
        const char *replaced;
        const char *script;
    };
    // DEL stands for itself.
    const char *controls = "\"\\u0000\\u0001\\u001f\x7f\"";
    const Case cases[] = {
        {"", R"("")", R"("")", R"("")"},
        {"plain text, long enough for a block", R"("plain text, long enough for a block")",
         R"("plain text, long enough for a block")", R"("plain text, long enough for a block")"},
        {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), controls, controls, controls},
        {"</script> a/b", R"("</script> a/b")", R"("</script> a/b")", R"("\u003C\/script> a\/b")"},
        // The line and paragraph separators end a line in older script engines.
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "\"a\xe2\x80\xa8"
         "b\xe2\x80\xa9\"",
         "\"a\xe2\x80\xa8"
         "b\xe2\x80\xa9\"",
         R"("a\u2028b\u2029")"},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xac", "\"caf\xc3\xa9 \xf0\x9f\x8e\xac\"",
         "\"caf\xc3\xa9 \xf0\x9f\x8e\xac\"", "\"caf\xc3\xa9 \xf0\x9f\x8e\xac\""},
        // Not UTF-8: a stray continuation byte, an overlong form, a surrogate,
        // a sequence cut by a plain byte and one cut by the end.
        {"a\x80z", "refused", "\"a\xef\xbf\xbdz\"", "refused"},
        {"\xc0\xaf", "refused", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "refused"},
        {"\xed\xa0\x80", "refused", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", "refused"},
        {"\xf0\x9f\x8e!", "refused", "\"\xef\xbf\xbd!\"", "refused"},
        {"\"\xe2\x82", "refused", "\"\\\"\xef\xbf\xbd\"", "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(literal(c.text, {}), c.plain);
        EXPECT_EQ(literal(c.text, replacing), c.replaced);
        EXPECT_EQ(literal(c.text, inScript), c.script);
    }
}

// Random texts made of the bytes that matter (those JSON escapes, "/" and
// "<", and every kind of UTF-8 lead and continuation byte) at every length
// and offset a block could cut them at: the literal is nlohmann's, whichever
// rule is taken; a refused text is one nlohmann's strict encoder refuses.
TEST(JSONString, WritesWhatNlohmannWrites) {
    const std::string alphabet(
        "\x00\x01\x08\x0a\x1f\x20\"\\/<a\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1"
        "\xed\xee\xef\xf0\xf1\xf4\xf5\xff",
        32);
    std::mt19937 random(20261217);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i)
            text += random() % 3 == 0 ? 'x' : alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::PrintToString(text));
        const nlohmann::json value = text;
        EXPECT_EQ(literal(text, replacing),
                  value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        std::string strict;
        try {
            strict = value.dump();
        } catch (const nlohmann::json::exception &) {
            strict = "refused";
        }
        EXPECT_EQ(literal(text, {}), strict);
        std::string script;
        for (const char c : strict == "refused" ? std::string() : strict.substr(1, strict.size() - 2))
            script += c == '/' ? std::string("\\/") : c == '<' ? std::string("\\u003C") : std::string(1, c);
        EXPECT_EQ(literal(text, inScript), strict == "refused" ? strict : "\"" + script + "\"");
        std::string slashAsIs;
        for (const char c : strict == "refused" ? std::string() : strict.substr(1, strict.size() - 2))
            slashAsIs += c == '<' ? std::string("\\u003C") : std::string(1, c);
        EXPECT_EQ(literal(text, inScriptSlashAsIs), strict == "refused" ? strict : "\"" + slashAsIs + "\"");
        const bool printableASCII = std::all_of(text.begin(), text.end(), [](char b) {
            const auto c = static_cast<unsigned char>(b);
            return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
        });
        EXPECT_EQ(isPlainJSONText(text), printableASCII);
        std::string copy(text.size(), '\0');
        EXPECT_EQ(copyPlainJSONText(copy.data(), text), printableASCII);
        if (printableASCII) {
            EXPECT_EQ(copy, text);
        }
        EXPECT_EQ(isPlainJSONText(text, true),
                  printableASCII && text.find_first_of("/<") == std::string::npos);
    }
}
