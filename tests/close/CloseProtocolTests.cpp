/*
 * Pins down the values that closing a preview rests on: the token built from a nonce and a path,
 * the nonce parser and draw, the name hash, the same-file check, the stored list of used nonces
 * and the on/off switch. The pure functions are held to fixed inputs and results. Tests that need
 * files or defaults create a ScopedConfigHome first, so the stores they open live in a temporary
 * folder that outlasts them and is then removed.
 */
#include "CloseTestSupport.h"
#include "platform/DefaultsStore.h"
#include "quicklook-close/CloseProtocol.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace velloc::QuickLookClose;
namespace fs = std::filesystem;

// The calls with nonces 255 and 0x1000 share a path and end in the same digits, so the tail
// depends on the path alone and the nonce shows only in the middle. The tail is 32 digits, half of
// a SHA-256 in hexadecimal.
TEST(CloseToken, KnownVectorsAndForm) {
    // Digests from an independent SHA-256 (python's hashlib) over the paths.
    EXPECT_EQ(makeCloseToken(255, "/tmp/a.aaf"), "velloc-close-ff-6f0520db3d98bc1f1e9cd84535c3c9d8");
    EXPECT_EQ(makeCloseToken(0xFFFFFFFFu, "/Users/x/My Film.aaf"),
              "velloc-close-ffffffff-7f7d52157a554ac87a86ca4540257c8a");
    EXPECT_EQ(makeCloseToken(0x1000, "/tmp/a.aaf"), "velloc-close-1000-6f0520db3d98bc1f1e9cd84535c3c9d8");
    // velloc-close-, 1 to 8 lower-case digits without a leading zero, -, 32 lower-case digits.
    auto lowerHex = [](std::string_view text) {
        // Empty text is refused here because find_first_not_of would find nothing wrong with it; a
        // token with no digits between its dashes must fail.
        return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    for (std::uint32_t nonce : {1u, 16u, 0xABCDEFu, 0x80000000u}) {
        const std::string token = makeCloseToken(nonce, "/x/y.aaf");
        ASSERT_TRUE(token.starts_with("velloc-close-")) << token;
        // The fixed start is 13 characters long, so rest begins at the nonce. For 0xABCDEF it
        // reads abcdef-, and dash is then 6, the number of nonce digits.
        const std::string_view rest = std::string_view(token).substr(13);
        const std::size_t dash = rest.find('-');
        ASSERT_NE(dash, std::string_view::npos) << token;
        EXPECT_TRUE(lowerHex(rest.substr(0, dash)) && dash <= 8 && rest[0] != '0') << token;
        EXPECT_EQ(rest.size() - dash - 1, 32u) << token;
        EXPECT_TRUE(lowerHex(rest.substr(dash + 1))) << token;
    }
    // The prefix includes the closing dash, so the one for 0xAB cannot match a token made for
    // 0xABC.
    EXPECT_EQ(closeTokenPrefixFor(0xAB), "velloc-close-ab-");
    EXPECT_TRUE(makeCloseToken(0xAB, "/p").starts_with(closeTokenPrefixFor(0xAB)));
}

TEST(CloseToken, StandardizedPathRemovesDotSegmentsOnly) {
    EXPECT_EQ(standardizedPath("/a/./b/../c.aaf"), "/a/c.aaf");
    // A trailing slash is dropped, except where it is the whole path, as in the next case.
    EXPECT_EQ(standardizedPath("/a/b/"), "/a/b");
    EXPECT_EQ(standardizedPath("/"), "/");
}

TEST(Nonce, ParseHexNonceTable) {
    struct Row {
        const char *text;
        std::optional<std::uint32_t> value;
    };
    // One leading plus and either letter case are accepted: +1A is 1 * 16 + 10 = 26. Zero is no
    // nonce, and neither is a value past 32 bits, such as 100000000, which must not wrap to 0. The
    // whole text has to be digits, so a blank, a 0x or a stray letter refuses it.
    const Row rows[] = {{"ff", 255},
                        {"FF", 255},
                        {"+1A", 26},
                        {"ffffffff", 0xFFFFFFFFu},
                        {"00000001", 1},
                        {"0", std::nullopt},
                        {"-1", std::nullopt},
                        {"", std::nullopt},
                        {"+", std::nullopt},
                        {"1g", std::nullopt},
                        {"0x10", std::nullopt},
                        {"100000000", std::nullopt},
                        {" 1", std::nullopt},
                        {"++1", std::nullopt},
                        {"1ffffffffffffffff", std::nullopt}};
    for (const Row &row : rows)
        EXPECT_EQ(parseHexNonce(row.text), row.value) << '"' << row.text << '"';
}

// A nonce is the draw plus one, which gives 1 to 0xFFFFFFFF. The largest draw would wrap to 0, so
// it is thrown away and another is taken.
TEST(Nonce, RejectionSamplingMapsEveryDrawButTheLargest) {
    std::vector<std::uint32_t> draws;
    // Each call of from() gives a source that starts at the first draw again. It refers to draws
    // rather than copying it, so assigning a new list before the call is enough; a source that
    // runs out returns nullopt.
    auto from = [&draws]() {
        std::size_t next = 0;
        return [&draws, next]() mutable -> std::optional<std::uint32_t> {
            if (next == draws.size())
                return std::nullopt;
            return draws[next++];
        };
    };
    draws = {0};
    EXPECT_EQ(nonceFromDraws(from()), 1u);
    draws = {0xFFFFFFFEu};
    EXPECT_EQ(nonceFromDraws(from()), 0xFFFFFFFFu);
    // Both largest draws are skipped and the third gives 41 + 1 = 42.
    draws = {0xFFFFFFFFu, 0xFFFFFFFFu, 41};
    EXPECT_EQ(nonceFromDraws(from()), 42u);
    draws = {0xFFFFFFFFu};
    EXPECT_EQ(nonceFromDraws(from()), std::nullopt); // a failing source is no nonce
    for (int i = 0; i < 100; ++i) {
        auto nonce = drawNonce();
        ASSERT_TRUE(nonce);
        EXPECT_NE(*nonce, 0u);
    }
}

// These are FNV-1a values in 32 bits: the empty name gives the offset basis itself. Processes that
// compare names by this hash must agree on it bit for bit.
TEST(NameHash, KnownVectors) {
    EXPECT_EQ(nameHash(""), 2166136261u);
    EXPECT_EQ(nameHash("a"), 0xE40C292Cu);
    EXPECT_EQ(nameHash("foobar"), 0xBF9CF968u);
    EXPECT_EQ(nameHash("Reel 1.aaf"), 0x8DD29E20u);
}

TEST(SameFile, LinksAndDistinctFiles) {
    velloc::test::ScopedConfigHome scratch;
    const fs::path dir = scratch.folder();
    const fs::path file = dir / "one.aaf", other = dir / "two.aaf";
    // Both files hold the same byte, so equal content alone must not make them the same file.
    std::ofstream(file) << "x";
    std::ofstream(other) << "x";
    fs::create_symlink(file, dir / "link.aaf");
    fs::create_hard_link(file, dir / "hard.aaf");
    // The folder must exist for the path through sub/.. to resolve on disk.
    fs::create_directory(dir / "sub");
    struct Row {
        fs::path a, b;
        bool same;
    };
    // A hard link has its own path and is no symbolic link, so resolving paths would not be enough
    // to match it. A missing file is the same as nothing, not even another missing one.
    const Row rows[] = {
        {file, file, true},
        {file, dir / "sub" / ".." / "one.aaf", true},
        {file, dir / "link.aaf", true},
        {dir / "link.aaf", file, true},
        {file, dir / "hard.aaf", true},
        {file, other, false},
        {file, dir / "missing.aaf", false},
        {dir / "missing.aaf", dir / "gone.aaf", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(isSameFile(row.a, row.b), row.same) << row.a << " vs " << row.b;
}

TEST(UsedNonces, KeepsTheLastSixtyFourAndReadsOnlyTheFile) {
    velloc::test::ScopedConfigHome home;
    auto store = velloc::DefaultsStore::open(std::string(helperIdentifier));
    ASSERT_TRUE(store);
    EXPECT_TRUE(loadUsedNonces(*store).empty());

    // The list runs from oldest to newest. Appending 1 to 65 leaves 2 to 65, as the limit is 64.
    std::vector<std::uint32_t> nonces;
    for (std::uint32_t n = 1; n <= 65; ++n)
        appendUsedNonce(nonces, n);
    ASSERT_EQ(nonces.size(), 64u);
    EXPECT_EQ(nonces.front(), 2u); // the 65th pushed out the oldest
    EXPECT_EQ(nonces.back(), 65u);
    saveUsedNonces(*store, nonces);
    EXPECT_EQ(loadUsedNonces(*store), nonces);

    // A list passed as a launch argument is never the helper's list.
    velloc::setLaunchArguments({"-quickLookAutoClose.usedNonces", "[7]"});
    EXPECT_EQ(loadUsedNonces(*store), nonces);
    velloc::setLaunchArguments({});

    // Integers are taken modulo 2^32; other elements are skipped.
    store->set(std::string(usedNoncesKey), nlohmann::json::parse(R"([4294967297, -1, "9", 1.5, 3])"));
    // 4294967297 is 2^32 + 1 and becomes 1, while -1 becomes 0xFFFFFFFF. The text "9" and the
    // fraction 1.5 are left out without spoiling the rest of the list.
    EXPECT_EQ(loadUsedNonces(*store), (std::vector<std::uint32_t>{1, 0xFFFFFFFFu, 3}));
    // This stores a JSON string, not an array, and a value of another type reads as an empty list.
    store->set(std::string(usedNoncesKey), "12");
    EXPECT_TRUE(loadUsedNonces(*store).empty());

    // Saving a longer list keeps its newest 64.
    std::vector<std::uint32_t> many(70);
    // Filled with 1 to 70, of which the oldest six are dropped on saving, so the loaded list
    // starts at 7.
    for (std::uint32_t i = 0; i < 70; ++i)
        many[i] = i + 1;
    saveUsedNonces(*store, many);
    auto loaded = loadUsedNonces(*store);
    ASSERT_EQ(loaded.size(), 64u);
    EXPECT_EQ(loaded.front(), 7u);
}

TEST(UsedNonces, AFileNestedTooDeepIsNoList) {
    velloc::test::ScopedConfigHome home;
    auto store = velloc::DefaultsStore::open(std::string(helperIdentifier));
    ASSERT_TRUE(store);
    // A good list is stored and read back first, so the empty result further down comes from the
    // nesting and not from a store that never worked.
    ASSERT_TRUE(store->set(std::string(usedNoncesKey), nlohmann::json::array({5})));
    ASSERT_EQ(loadUsedNonces(*store), std::vector<std::uint32_t>{5});
    // Within the size a defaults file may have; copying a value this deep
    // would recurse once per level.
    const std::size_t depth = 400000;
    // Written straight to the store's file, past set(), because building such a value in memory
    // would itself nest that deep. The brackets balance, so depth is the only thing wrong with the
    // text.
    std::ofstream(store->file(), std::ios::trunc)
        << "{\"" << usedNoncesKey << "\":" << std::string(depth, '[') << std::string(depth, ']') << "}";
    EXPECT_TRUE(loadUsedNonces(*store).empty());
}

// The switch is kept in the application group's defaults, not in the helper's own store that holds
// the nonces. It is read anew on each call here, so setting it takes effect without a restart.
TEST(AutoCloseSwitch, AbsentIsOff) {
    velloc::test::ScopedConfigHome home;
    EXPECT_FALSE(autoCloseEnabled());
    auto group = velloc::DefaultsStore::open(std::string(applicationGroup));
    ASSERT_TRUE(group);
    group->set(std::string(autoCloseEnabledKey), true);
    EXPECT_TRUE(autoCloseEnabled());
}
