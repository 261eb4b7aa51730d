// The document token's text form: registration number and sanitised base name.
#include "Corvane/parser/document/AAFDocumentToken.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

// Only the last dot starts an extension, so "Reel.1.aaf" keeps its inner dot. A leading dot does
// not start one, and a trailing slash is ignored before the last component is taken.
TEST(DocumentToken, BaseNameIsLastComponentWithoutExtension) {
    struct Case {
        const char *path;
        const char *baseName;
    } cases[] = {
        {"/work/Mix+Final 2.aaf", "Mix+Final 2"},
        {"relative.aaf", "relative"},
        {"/a/b.c/Reel.1.aaf", "Reel.1"},
        {"/a/noextension", "noextension"},
        {"/a/.hidden", ".hidden"},
        {"/a/dir/", "dir"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(documentBaseName(c.path), c.baseName) << c.path;
}

// Each rejected character becomes its own underscore and runs are not merged: the space and the
// bracket in "Reel 1 (final)" give two. Hyphens and underscores are kept as they are.
TEST(DocumentToken, SanitisesEveryCharacterThatIsNotALetterOrNumber) {
    struct Case {
        const char *baseName;
        const char *sanitised;
    } cases[] = {
        {"Mix+Final 2", "Mix_Final_2"},
        {"(1)", "_1_"},
        {"Reel 1 (final)", "Reel_1__final_"},
        {"keep-this_one", "keep-this_one"},
        {"M\xc3\xbcller", "M\xc3\xbcller"},   // precomposed u-umlaut stays
        {"Mu\xcc\x88ller", "Mu\xcc\x88ller"}, // u + combining diaeresis is one character
        {"\xed\x8e\x98\xec\x9d\xb4\xeb\x93\x9c", "\xed\x8e\x98\xec\x9d\xb4\xeb\x93\x9c"}, // Hangul
        {"\xd9\xa3\xe2\x85\xab", "\xd9\xa3\xe2\x85\xab"}, // Arabic-Indic three, Roman numeral twelve
        {"a\xf0\x9f\x8e\xac"
         "b",
         "a_b"},                                               // an emoji is one character, replaced once
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "_"}, // a ZWJ sequence is one character
        {"tab\there", "tab_here"},
        {"bad\xff"
         "byte",
         "bad_byte"}, // invalid UTF-8
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeTokenBaseName(c.baseName), c.sanitised) << c.baseName;
}

// The extension is removed before sanitising, so its dot never turns into an underscore.
TEST(DocumentToken, TextFormCarriesCounterAndBaseName) {
    EXPECT_EQ(makeDocumentToken(1, "/x/Mix+Final 2.aaf").rawValue, "corvane-doc-1-Mix_Final_2");
    EXPECT_EQ(makeDocumentToken(7, "/x/Reel 1 (final).aaf").rawValue, "corvane-doc-7-Reel_1__final_");
    // The separator stays even when there is no base name, so the text ends in a hyphen.
    EXPECT_EQ(makeDocumentToken(3, "").rawValue, "corvane-doc-3-");
}

TEST(DocumentToken, EqualityAndHashingAreThoseOfTheText) {
    AAFDocumentToken a("corvane-doc-1-x"), b("corvane-doc-1-x"), c("corvane-doc-2-x"), empty("");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<AAFDocumentToken>()(a), std::hash<AAFDocumentToken>()(b));
    std::unordered_set<AAFDocumentToken> set{a, b, c, empty};
    // Four tokens go in and a equals b, which leaves three; the empty token counts as an ordinary
    // value.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.count(AAFDocumentToken("")));
}
