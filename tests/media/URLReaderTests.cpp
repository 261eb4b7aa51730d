// The URL reader: components of recorded URLs, percent-decoding, the readable
// form of a recorded location and the last path component.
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

// What the report shows for a recorded location, and what the check reads from it, come from
// this one reading.
TEST(URLReader, ReadableLocation) {
    const std::pair<std::string, std::string> cases[] = {
        {"file:///Volumes/Audio/Take%201.wav", "/Volumes/Audio/Take 1.wav"},
        {"FILE:///Volumes/Audio/a.wav", "/Volumes/Audio/a.wav"},
        // Drive letters lose the URL's leading "/", escaped or not, in either case.
        {"file:///G%3a/subdir1/M%c3%a9dia%20AAF/%e8%8a%b1/a.wav", "G:/subdir1/M\xC3\xA9"
                                                                  "dia AAF/\xE8\x8A\xB1/a.wav"},
        {"file:///D:/Avid MediaFiles/MXF/1/a.mxf", "D:/Avid MediaFiles/MXF/1/a.mxf"},
        {"file:///c|/Users/a.wav", "c:/Users/a.wav"},
        {"file:///C:", "C:"},
        {"file:///CD:/a.wav", "/CD:/a.wav"},
        // This machine, named.
        {"file://localhost/C:/Users/a.wav", "C:/Users/a.wav"},
        {"file://LocalHost/Volumes/A/a.wav", "/Volumes/A/a.wav"},
        // Another host: a network path.
        {"file://nas/Audio/My%20Take.wav", "//nas/Audio/My Take.wav"},
        {"file:////nas/Audio/a.wav", "//nas/Audio/a.wav"},
        {"file://nas", "//nas"},
        {"smb://nas/Audio/My%20Take.wav", "smb://nas/Audio/My Take.wav"},
        // Bad escapes and bytes that are not UTF-8 stay as written.
        {"file:///Volumes/A/100%.wav", "/Volumes/A/100%.wav"},
        {"file:///Volumes/A/Caf%E9.wav", "/Volumes/A/Caf%E9.wav"},
        // Plain paths are names as written: "%" is part of them.
        {"/Volumes/A/My%20Take.wav", "/Volumes/A/My%20Take.wav"},
        {"C:\\Media\\a%41.wav", "C:\\Media\\a%41.wav"},
        {"D:/Media/a.wav", "D:/Media/a.wav"},
        {"a.wav", "a.wav"},
        {"", ""},
    };
    for (const auto &[text, readable] : cases)
        EXPECT_EQ(readableLocation(text), readable) << text;
}

TEST(URLReader, LastPathComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/", "b"},      {"/", "/"},      {"///", "/"}, {"", ""}, {"/Volumes/Audio/b.wav", "b.wav"},
        {"b.wav", "b.wav"}, {"a//b//", "b"},
    };
    for (const auto &[path, last] : cases)
        EXPECT_EQ(lastPathComponent(path), last) << path;
}

} // namespace
