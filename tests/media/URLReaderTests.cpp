// The URL reader: components of recorded URLs, percent-decoding and the
// readable form of a recorded location.
#include "Velloc/media/URLReader.h"

#include <gtest/gtest.h>

using namespace velloc;

namespace {

TEST(URLReader, Components) {
    using O = std::optional<std::string>;
    struct Case {
        std::string text;
        std::optional<URLParts> parts;
    };
    const Case cases[] = {
        {"file:///Volumes/Audio/Take%201.wav",
         URLParts{"file", {}, "", {}, "/Volumes/Audio/Take%201.wav", {}, {}}},
        {"file://localhost/C:/Users/a.wav", URLParts{"file", {}, "localhost", {}, "/C:/Users/a.wav", {}, {}}},
        {"smb://user@nas:445/Audio/b.wav?x=1#frag",
         URLParts{"smb", "user", "nas", "445", "/Audio/b.wav", "x=1", "frag"}},
        {"http://[::1]:80/a", URLParts{"http", {}, "[::1]", "80", "/a", {}, {}}},
        {"/Volumes/Audio/b.wav", URLParts{O{}, {}, {}, {}, "/Volumes/Audio/b.wav", {}, {}}},
        {"a/b/", URLParts{O{}, {}, {}, {}, "a/b/", {}, {}}},
        {"", URLParts{}},
        // Real files record unescaped UTF-8.
        {"file:///Caf\xC3\xA9/a.wav", URLParts{"file", {}, "", {}, "/Caf\xC3\xA9/a.wav", {}, {}}},
        // A broken escape does not stop the reading; decoding deals with it.
        {"file:///a/100%.wav", URLParts{"file", {}, "", {}, "/a/100%.wav", {}, {}}},
        // Not URLs.
        {"file:///My Drive/a.wav", std::nullopt},
        {"C:\\Audio\\b.wav", std::nullopt},
        {"1abc:/x", std::nullopt},
        {":x", std::nullopt},
        {"file://nas:port/a", std::nullopt},
        {"file://na[s/a", std::nullopt},
        {"a#b#c", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readURL(c.text), c.parts);
    }
}

TEST(URLReader, PercentDecoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"Take%201.wav", "Take 1.wav"},
        {"%2Fa%2fb", "/a/b"},
        {"Caf%C3%A9", "Caf\xC3\xA9"},
        {"plain", "plain"},
        {"", ""},
        // A broken escape stays as written; the rest is still decoded.
        {"a%20b%", "a b%"},
        {"a%20b%2", "a b%2"},
        {"a%20b%zz", "a b%zz"},
        {"100%.wav%20x", "100%.wav x"},
        // Escapes whose bytes are not UTF-8 stay as written, the rest decoded.
        {"a%20%FF", "a %FF"},
        {"Caf%E9%20Noir", "Caf%E9 Noir"},
        {"%C3%A9%C3", "\xC3\xA9%C3"},
        {"%E8%8A", "%E8%8A"},
        // An escaped byte may finish a character written unescaped.
        {"\xC3%A9", "\xC3\xA9"},
    };
    for (const auto &[text, decoded] : cases)
        EXPECT_EQ(percentDecoded(text), decoded) << text;
}

} // namespace
