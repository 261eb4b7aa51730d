// Index streams of reference vectors and sets, element names and single weak
// references, over hand-built bytes.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/properties/IndexStream.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::IndexStream;
using velloc::test::captureError;
using velloc::test::requireError;

namespace {

// Appends the value lowest byte first, whatever the host's byte order: 0x1a becomes 1a 00 00 00.
void put32(Bytes &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A key is one byte repeated, so two keys of the same size differ exactly when their fills do. The
// size picks the type expected back: 16 bytes for an AUID, 32 for a MobID.
Bytes key(std::uint8_t size, std::uint8_t fill) {
    return Bytes(size, fill);
}

// count, 8 unread bytes, then the local keys.
Bytes vectorIndex(std::uint32_t count, const std::vector<std::uint32_t> &keys) {
    // The count is written as given and never checked against the keys, so a test can state more
    // or fewer keys than the bytes hold.
    Bytes b;
    put32(b, count);
    // Resizes to a total of 12, which leaves 8 filler bytes after the count. The filler is not
    // zero, so a parser that took it for keys would give visibly wrong numbers.
    b.resize(12, 0xEE);
    for (auto k : keys)
        put32(b, k);
    return b;
}

// count, 10 unread bytes, key size, then (local key, reference count, key) entries.
Bytes setIndex(std::uint32_t count, std::uint8_t keySize, const std::vector<std::uint32_t> &localKeys) {
    Bytes b;
    put32(b, count);
    // Filling up to 14 puts the key size at offset 14, so the entries start at 15.
    b.resize(14, 0xEE);
    b.push_back(keySize);
    for (auto k : localKeys) {
        put32(b, k);
        put32(b, 1);
        // The key repeats the low byte of its local key, so local key 0x1a is paired with a key of
        // 0x1a bytes and a mix-up between entries shows.
        auto kb = key(keySize, static_cast<std::uint8_t>(k));
        b.insert(b.end(), kb.begin(), kb.end());
    }
    return b;
}

// count, referenced-properties index, key pid, key size, then the keys.
Bytes weakIndex(std::uint32_t count, std::uint8_t keySize, int keys) {
    Bytes b;
    put32(b, count);
    // Index 3 and pid 0x4401, both low byte first, then the key size. With the count this makes a
    // header of 9 bytes, and the two values are stored once for all keys.
    b.insert(b.end(), {3, 0, 0x01, 0x44, keySize});
    for (int i = 0; i < keys; ++i) {
        // Fills start at 1, so the second key is made of 2s.
        auto kb = key(keySize, static_cast<std::uint8_t>(i + 1));
        b.insert(b.end(), kb.begin(), kb.end());
    }
    return b;
}

} // namespace

TEST(IndexStream, PathsAndElementNames) {
    EXPECT_EQ(indexStreamPath("/Header-2", "Mobs"), "/Header-2/Mobs index");
    EXPECT_EQ(indexStreamPath("/", "Mobs"), "/Mobs index");
    EXPECT_EQ(indexStreamPath("", "Mobs"), "/Mobs index");
    // A trailing slash is kept and doubled; only "/" and the empty path are treated as the root.
    EXPECT_EQ(indexStreamPath("/Header-2/", "Mobs"), "/Header-2//Mobs index");
    EXPECT_EQ(elementStorageName("N", 0), "N{0}");
    // The number is lowercase hex without padding: 26 is 1a.
    EXPECT_EQ(elementStorageName("N", 26), "N{1a}");
    EXPECT_EQ(elementStorageName("N", 4096), "N{1000}");
    EXPECT_EQ(elementStorageName("Components", 0xFFFFFFFF), "Components{ffffffff}");
    EXPECT_EQ(elementStorageName("N", 0xFFFFFFFF), "N{ffffffff}");
    // Names built in place up to 64 bytes, longer ones (a hostile file's) on
    // the heap; an element of an unreadable index is named by its collection.
    const std::string fits(60, 'a'), over(61, 'a');
    // 60 bytes plus the 4 of "{ab}" make exactly 64, the last length built in place; one more byte
    // in the name crosses over.
    EXPECT_EQ(elementStorageName(fits, 0xab), fits + "{ab}");
    EXPECT_EQ(elementStorageName(over, 0xab), over + "{ab}");
    EXPECT_EQ(elementStorageName(std::string(300, 'z'), 1), std::string(300, 'z') + "{1}");
    EXPECT_EQ(ElementStorageName("Mobs", AAFRef{}).view(), "Mobs");
    EXPECT_EQ(ElementStorageName(over, AAFRef{}).view(), over);
    EXPECT_EQ(ElementStorageName("", AAFRef{}).view(), "");
}

TEST(IndexStream, VectorIndex) {
    EXPECT_TRUE(parseVectorIndex(vectorIndex(0, {})).empty());
    EXPECT_EQ(parseVectorIndex(vectorIndex(2, {0, 26})), (std::vector<std::uint32_t>{0, 26}));
    // Bytes after the last key are ignored.
    auto extra = vectorIndex(1, {7, 8});
    EXPECT_EQ(parseVectorIndex(extra), (std::vector<std::uint32_t>{7}));

    struct Case {
        const char *name;
        Bytes bytes;
        // What the error's first() and second() must report: the stream length needed and the
        // length held.
        std::int64_t needed, available;
    };
    const Case cases[] = {
        {"header cut", Bytes(11, 0), 12, 11},
        {"count 1, no key", vectorIndex(1, {}), 16, 12},
        {"count larger than held", vectorIndex(0xFFFFFFFF, {1, 2}), 24, 20},
    };
    // In the last case the stream holds 12 + 2 * 4 = 20 bytes. The error asks for 24, the end of
    // the first key that is absent, and not for the size the huge count would imply.
    for (const auto &c : cases) {
        auto e = requireError<AAFPropertyError>([&] { parseVectorIndex(c.bytes); });
        EXPECT_EQ(e.kind(), AAFPropertyError::Kind::truncatedStream) << c.name;
        EXPECT_EQ(e.first(), c.needed) << c.name;
        EXPECT_EQ(e.second(), c.available) << c.name;
    }
}

TEST(IndexStream, SetIndex) {
    auto entries = parseSetIndex(setIndex(2, 16, {5, 0x1a}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].localKey, 0x1au);
    // A 16-byte key must come back as the AUID alternative, and the 32-byte one below as the MobID
    // alternative.
    EXPECT_EQ(entries[1].key, AAFRef::Key(AUID::fromData(key(16, 0x1a))));
    auto mobs = parseSetIndex(setIndex(1, 32, {9}));
    ASSERT_EQ(mobs.size(), 1u);
    EXPECT_EQ(mobs[0].key, AAFRef::Key(MobID::fromBytes(key(32, 9))));

    // The key size is checked even when the count is 0 and no key would be read.
    auto badKey = setIndex(0, 20, {});
    auto e = requireError<AAFPropertyError>([&] { parseSetIndex(badKey); });
    EXPECT_EQ(e.description(), "SetIndex.keySize: expected 16 bytes, got 20");
    // One byte short of the 15-byte header.
    e = requireError<AAFPropertyError>([] { parseSetIndex(Bytes(14, 0)); });
    EXPECT_EQ(e.first(), 15);
    auto cut = setIndex(1, 16, {1});
    cut.pop_back(); // 38 bytes where 15 + 8 + 16 = 39 are needed
    e = requireError<AAFPropertyError>([&] { parseSetIndex(cut); });
    EXPECT_EQ(e.kind(), AAFPropertyError::Kind::truncatedStream);
    EXPECT_EQ(e.first(), 39);
    EXPECT_EQ(e.second(), 38);
}

TEST(IndexStream, WeakRefArrayIndex) {
    auto keys = parseWeakRefArrayIndex(weakIndex(2, 32, 2));
    ASSERT_EQ(keys.size(), 2u);
    // 9 header bytes and two keys of 32; the cut stream below relies on this total.
    EXPECT_EQ(weakIndex(2, 32, 2).size(), 73u);
    EXPECT_EQ(keys[0].weakrefIndex, 3);
    EXPECT_EQ(keys[0].keyPID, 0x4401);
    EXPECT_EQ(keys[1].key, WeakRefKey::Key(MobID::fromBytes(key(32, 2))));
    // Parsing alone resolves nothing, so the path stays unset.
    EXPECT_FALSE(keys[1].resolvedPath);
    auto auids = parseWeakRefArrayIndex(weakIndex(1, 16, 1));
    ASSERT_EQ(auids.size(), 1u);
    EXPECT_EQ(auids[0].key, WeakRefKey::Key(AUID::fromData(key(16, 1))));

    auto e = requireError<AAFPropertyError>([] { parseWeakRefArrayIndex(Bytes(8, 0)); });
    EXPECT_EQ(e.first(), 9);
    EXPECT_EQ(e.second(), 8);
    auto cut = weakIndex(2, 32, 2);
    cut.pop_back();
    e = requireError<AAFPropertyError>([&] { parseWeakRefArrayIndex(cut); });
    // The first key is whole, but the second ends at 9 + 64 = 73, one byte past what is left.
    EXPECT_EQ(e.first(), 73);
    EXPECT_EQ(e.second(), 72);
    auto badKey = weakIndex(0, 8, 0);
    e = requireError<AAFPropertyError>([&] { parseWeakRefArrayIndex(badKey); });
    EXPECT_EQ(e.description(), "WeakRefArrayIndex.keySize: expected 16 bytes, got 8");
}

TEST(IndexStream, WeakReferenceValues) {
    // A single reference has no count: index, key pid and key size take 5 bytes and one key
    // follows.
    Bytes v{2, 0, 0x01, 0x44, 16};
    auto k = key(16, 0xAB);
    v.insert(v.end(), k.begin(), k.end());
    EXPECT_EQ(decodeWeakReference(v),
              AAFValue(aafv::WeakRef{WeakRefKey{2, 0x4401, AUID::fromData(k), std::nullopt}}));
    Bytes m{0, 0, 0x01, 0x44, 32};
    auto mk = key(32, 0xCD);
    m.insert(m.end(), mk.begin(), mk.end());
    m.push_back(0xFF); // trailing byte ignored
    EXPECT_EQ(decodeWeakReference(m),
              AAFValue(aafv::WeakRef{WeakRefKey{0, 0x4401, MobID::fromBytes(mk), std::nullopt}}));

    // A key size that is neither 16 nor 32 does not throw here, unlike in the two index parsers:
    // the value is kept raw, header bytes included.
    Bytes odd{0, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(decodeWeakReference(odd), AAFValue(aafv::Raw{odd}));

    EXPECT_EQ(requireError<AAFPropertyError>([] { decodeWeakReference(Bytes(4, 0)); }).description(),
              "WeakRef: expected 5 bytes, got 4");
    Bytes shortKey{0, 0, 0, 0, 16};
    // Leaves 15 of the 16 key bytes, so 20 bytes stand where 5 + 16 = 21 are needed.
    shortKey.resize(20, 1);
    EXPECT_EQ(requireError<AAFPropertyError>([&] { decodeWeakReference(shortKey); }).description(),
              "WeakRef: expected 21 bytes, got 20");
}

// Equal stored references may share one decoded value; references that
// differ anywhere, even only in their index or key pid, never do.
TEST(IndexStream, RepeatedWeakReferencesDecodeAlike) {
    struct Stored {
        Bytes bytes;
        AAFValue expected;
    };
    std::vector<Stored> all;
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t keySize = i % 3 == 0 ? 32 : 16;
        // The fill i / 4 and the index i % 4 together identify i, so no two of the 40 references
        // are equal. References 1 and 2, for example, share an AUID of zeros but differ in index
        // and pid.
        Bytes k = key(keySize, static_cast<std::uint8_t>(i / 4)); // four references per key
        const auto index = static_cast<std::uint16_t>(i % 4);
        const auto pid = static_cast<std::uint16_t>(0x4401 + i % 2);
        // The pid is 0x4401 or 0x4402, so its high byte can be written as a constant 0x44.
        Bytes v{static_cast<std::uint8_t>(index), 0, static_cast<std::uint8_t>(pid), 0x44, keySize};
        v.insert(v.end(), k.begin(), k.end());
        WeakRefKey::Key decodedKey =
            keySize == 32 ? WeakRefKey::Key(MobID::fromBytes(k)) : WeakRefKey::Key(AUID::fromData(k));
        all.push_back({v, AAFValue(aafv::WeakRef{WeakRefKey{index, pid, decodedKey, std::nullopt}})});
    }
    // The stride 7 shares no factor with 40, so the third round also visits each reference once:
    // 0, 7, 14, 21, 28, 35, 2 and so on.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Forwards, backwards and by a stride, so each meets the others' traces.
            const std::size_t at = round == 0 ? i : round == 1 ? all.size() - 1 - i : (i * 7) % all.size();
            EXPECT_EQ(decodeWeakReference(all[at].bytes), all[at].expected) << at;
        }
}
