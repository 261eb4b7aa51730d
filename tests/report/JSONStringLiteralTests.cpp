// Quoting texts for page scripts: the result is a string literal with no
// "<" in it and the same value as the text.
#include "Velloc/report/model/JSONStringLiteral.h"
#include "Velloc/report/model/ReportJSON.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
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

// Every ASCII character, and text beyond ASCII, quoted as the report writer
// quotes a text with "/", "<" and the two line separators escaped after it:
// the form the page reads.
TEST(JSONStringLiteral, EveryCharacterAsTheReportWriterQuotesIt) {
    const auto reference = [](const std::string &text) {
        std::string encoded;
        try {
            encoded = writeReportJSON(text);
        } catch (const ReportJSONError &) {
            return std::string(R"("")");
        }
        std::string out;
        for (const char c : encoded) {
            if (c == '/')
                out += "\\/";
            else if (c == '<')
                out += "\\u003C";
            else
                out += c;
        }
        for (const auto &[separator, escape] :
             {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}})
            for (std::size_t at; (at = out.find(separator)) != std::string::npos;)
                out.replace(at, 3, escape);
        return out;
    };
    std::vector<std::string> texts = {"caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x8E\xA7", "\x7F\x7F",
                                      R"({"path":"/a/b","name":"x</script>"})",
                                      // Not UTF-8: a surrogate, an overlong form, past the last code point.
                                      "a\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
    for (int c = 0; c < 0x80; ++c)
        texts.push_back(std::string("a") + static_cast<char>(c) + "z" + static_cast<char>(c));
    for (const std::string &text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(jsonStringLiteral(text), reference(text));
    }
}

// The page's section lists: JSON arrays with "/" as itself, but "<" and the
// two line separators escaped as in the literals; one text that is not UTF-8
// empties the list.
TEST(JSONStringArray, Table) {
    struct Case {
        const char *name;
        std::vector<std::string> texts;
        std::string array;
    };
    const Case cases[] = {
        {"no texts", {}, "[]"},
        {"plain ids", {"overview", "clip-events"}, R"(["overview","clip-events"])"},
        {"solidus stays, markup is escaped", {"a/b", "x</script>"}, R"(["a/b","x\u003C/script>"])"},
        {"escapes", {"q\"", "tab\t", std::string("nul\0", 4)}, R"(["q\"","tab\t","nul\u0000"])"},
        {"line separators and text beyond ASCII",
         {"a\xE2\x80\xA8"
          "b\xE2\x80\xA9",
          "caf\xC3\xA9"},
         "[\"a\\u2028b\\u2029\",\"caf\xC3\xA9\"]"},
        {"one text not UTF-8", {"fine", "bad\xFF"}, "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string array = jsonStringArray(c.texts);
        EXPECT_EQ(array, c.array);
        if (array != "[]") {
            EXPECT_EQ(nlohmann::json::parse(array).get<std::vector<std::string>>(), c.texts);
        }
    }
}

// The single-quoted form for long JSON texts: its quotation marks stay, and
// nothing in it can end the literal, a line or a script element.
TEST(ScriptStringLiteral, Table) {
    struct Case {
        const char *name;
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"empty", "", "''"},
        {"JSON quotation marks stay", R"({"a":"b"})", R"('{"a":"b"}')"},
        {"apostrophe and reverse solidus", R"(it's a\b)", R"('it\'s a\\b')"},
        {"closing script tag", "x</script>", R"('x\x3C/script>')"},
        {"control characters", std::string("a\n\x7F\x00", 4), R"('a\x0A\x7F\x00')"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"('a\u2028b\u2029')"},
        {"other non-ASCII stays", "caf\xC3\xA9 \xE2\x80\xA6", "'caf\xC3\xA9 \xE2\x80\xA6'"},
        {"not UTF-8", "a\xFF'", "''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scriptStringLiteral(c.text), c.literal);
    }
}

// Runs of plain bytes are copied sixteen at a time: every byte the form
// escapes or looks at twice, at every place in one to three blocks and the
// tail after them, quoted as the rule says byte by byte.
TEST(ScriptStringLiteral, EveryPlaceOfAByteThatNeedsCare) {
    const auto byteByByte = [](const std::string &text) {
        std::string out = "'";
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '\'' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F || c == '<') {
                static constexpr char hex[] = "0123456789ABCDEF";
                out += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
            } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
                out += c == 0xE2 && static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "'";
    };
    const std::vector<std::string> specials = {
        "'",        "\\", "<", "\x01", "\x1F", "\x7F", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xA6",
        "\xC3\xA9", " ",  "~", "\""};
    for (const std::string &special : specials)
        for (std::size_t length = 1; length <= 49; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text.replace(at, 1, special);
                SCOPED_TRACE(testing::PrintToString(text));
                ASSERT_EQ(scriptStringLiteral(text), byteByByte(text));
            }
}

} // namespace

TEST(JSONValueInScript, Table) {
    const std::string longRun(100, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a":"x"})", R"({"a":"x"})"},
        {R"(["</script>"])", R"(["\u003C/script>"])"},
        {"[\"a\xE2\x80\xA8" + longRun + "\xE2\x80\xA9<\"]", "[\"a\\u2028" + longRun + "\\u2029\\u003C\"]"},
        {"[\"\xE2\x82\xAC<\"]", "[\"\xE2\x82\xAC\\u003C\"]"}, // another character led by E2 stays
        {"[\"\xE2\x80\"]", "null"},                           // not UTF-8
        {"", ""},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(jsonValueInScript(json), expected) << json;
}

// The script rule both forms share: "<", U+2028 and U+2029 at every place in
// one to three blocks of sixteen bytes and the tail after them, each as its
// form's escape, the text around it as it is.
TEST(ScriptRule, BothFormsEscapeTheSameCharactersAtEveryPlace) {
    struct Special {
        std::string text, inJSON, inLiteral;
    };
    const Special specials[] = {
        {"<", "\\u003C", "\\x3C"},
        {"\xE2\x80\xA8", "\\u2028", "\\u2028"},
        {"\xE2\x80\xA9", "\\u2029", "\\u2029"},
    };
    for (const Special &special : specials)
        for (std::size_t length = 1; length <= 49; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                const std::string before(at, 'a'), after(length - at - 1, 'a');
                SCOPED_TRACE(testing::PrintToString(before + special.text + after));
                ASSERT_EQ(jsonValueInScript("\"" + before + special.text + after + "\""),
                          "\"" + before + special.inJSON + after + "\"");
                ASSERT_EQ(scriptStringLiteral(before + special.text + after),
                          "'" + before + special.inLiteral + after + "'");
            }
}
