// Random ids and tokens: an id is handed out only when every byte of it was
// drawn, and its text has its form; base64 follows RFC 4648's own vectors.
#include "Velloc/base/Base64.h"
#include "Velloc/base/RandomIDs.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace velloc {
namespace {

// Fills with 0, 1, 2, ...
bool countingDraw(std::span<unsigned char> bytes) {
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(0));
    return true;
}

// A generator that fails, whether before giving anything or part way.
bool failingDraw(std::span<unsigned char>) {
    return false;
}
bool halfDraw(std::span<unsigned char> bytes) {
    std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), 0xAB);
    return false;
}

TEST(RandomIDs, NoIdWithoutDrawnBytes) {
    for (const RandomDraw &draw : {RandomDraw(failingDraw), RandomDraw(halfDraw)}) {
        EXPECT_EQ(randomUUID(draw), std::nullopt);
        EXPECT_EQ(randomToken(16, draw), std::nullopt);
    }
}

TEST(RandomIDs, TextsHaveTheirForm) {
    // Version 4, RFC 4122 variant, lower case.
    EXPECT_EQ(randomUUID(countingDraw), "00010203-0405-4607-8809-0a0b0c0d0e0f");
    EXPECT_EQ(randomToken(3, countingDraw), "AAEC");
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const auto id = randomUUID();
        ASSERT_TRUE(id);
        ASSERT_EQ(id->size(), 36u);
        EXPECT_EQ((*id)[14], '4');
        EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos);
        seen.insert(*id);
        const auto token = randomToken(16);
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 24u);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Base64, RFC4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // Bytes above 0x7F are bytes, not signed characters.
        {"\xFF\xFE\x80", "//6A"},
        {std::string("\0\xFF", 2), "AP8="},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(base64(bytes), text) << text;
}

} // namespace
} // namespace velloc
