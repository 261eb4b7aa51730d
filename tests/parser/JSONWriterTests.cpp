// The streaming JSON text writer against nlohmann's own dump of the same
// events: every text, number and nesting must come out byte for byte alike,
// whether written to a string or to a file in blocks.
#include "Corvane/parser/document/ParsedRecordCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;

namespace {

using Events = std::function<void(JSONWriter &)>;

std::string nlohmannText(const Events &events) {
    JSONTreeWriter tree;
    events(tree);
    return tree.take().dump(-1, ' ', false, OrderedJSON::error_handler_t::replace);
}

std::string streamedText(const Events &events) {
    std::string out;
    JSONTextWriter w(out);
    events(w);
    w.flush();
    return out;
}

} // namespace

TEST(JSONTextWriter, WritesWhatNlohmannDumps) {
    struct Case {
        const char *name;
        Events events;
    };
    const std::vector<std::string> texts = {
        "",
        "plain/with slash",
        "quote \" and backslash \\",
        "tab\tnewline\ncontrol\x01\x1f",
        "del\x7f",
        "caf\xc3\xa9 \xe2\x82\xac",
        "cut \xc3",
        "bad \xff\xfe mid",
        "overlong \xc0\xaf",
    };
    const std::vector<double> reals = {0.0,
                                       -0.0,
                                       1.0,
                                       0.1,
                                       -1.5e-7,
                                       1e21,
                                       123456789.125,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity()};
    const std::vector<Case> cases = {
        {"texts",
         [&](JSONWriter &w) {
             w.beginArray();
             for (const std::string &t : texts)
                 w.text(t);
             w.endArray();
         }},
        {"keys",
         [&](JSONWriter &w) {
             w.beginObject();
             for (std::size_t i = 0; i < texts.size(); ++i) {
                 w.key(texts[i] + std::to_string(i));
                 w.integer(static_cast<std::int64_t>(i));
             }
             w.endObject();
         }},
        {"numbers",
         [&](JSONWriter &w) {
             w.beginArray();
             w.integer(std::numeric_limits<std::int64_t>::min());
             w.integer(std::numeric_limits<std::int64_t>::max());
             w.unsignedInteger(std::numeric_limits<std::uint64_t>::max());
             for (double r : reals)
                 w.real(r);
             w.boolean(true);
             w.boolean(false);
             w.null();
             w.endArray();
         }},
        {"nesting",
         [](JSONWriter &w) {
             w.beginObject();
             w.key("empty object");
             w.beginObject();
             w.endObject();
             w.key("empty list");
             w.beginArray();
             w.endArray();
             w.key("lists");
             w.beginArray();
             w.beginArray();
             w.integer(1);
             w.endArray();
             w.beginObject();
             w.key("a");
             w.null();
             w.key("b");
             w.beginArray();
             w.endArray();
             w.endObject();
             w.endArray();
             w.endObject();
         }},
        {"lone value", [](JSONWriter &w) { w.text("x"); }},
        // Texts are copied and checked in pieces of four, eight and sixteen
        // bytes, overlapping at the end: every byte that needs care, at every
        // place in one, two and three blocks, next to its neighbours that
        // need none (0x1f and 0x20, 0x7e and 0x7f).
        {"every place of a byte that needs care",
         [](JSONWriter &w) {
             w.beginArray();
             for (const char special :
                  {'"', '\\', '\x00', '\x1f', '\x7f', '\x80', '\xc3', '\xff', ' ', '~', '!', '#', '[', ']'})
                 for (std::size_t length = 1; length <= 49; ++length)
                     for (std::size_t at = 0; at < length; ++at) {
                         std::string text(length, 'a');
                         text[at] = special;
                         w.text(text);
                     }
             w.endArray();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(streamedText(c.events), nlohmannText(c.events));
    }
}

TEST(JSONTextWriter, FileTargetWritesEveryBlockOfEveryLine) {
    // Far more than one block, so that several are handed to the file.
    std::vector<std::string> values;
    for (int i = 0; i < 20000; ++i)
        values.push_back("value number " + std::to_string(i));
    // Texts longer than a block, plain and with escapes.
    values.push_back(std::string(100000, 'x'));
    values.push_back(std::string(70000, 'x') + "\"\n\xc3\xa9" + std::string(70000, 'y'));
    const Events events = [&](JSONWriter &w) { writeValue(w, values); };

    // Two lines of JSON, as `corvane inspect` writes one per file.
    FILE *file = std::tmpfile();
    ASSERT_TRUE(file);
    JSONTextWriter w(file);
    for (int line = 0; line < 2; ++line) {
        events(w);
        w.raw("\n");
    }
    EXPECT_TRUE(w.flush());
    std::string written(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    EXPECT_EQ(written, nlohmannText(events) + "\n" + nlohmannText(events) + "\n");
}
