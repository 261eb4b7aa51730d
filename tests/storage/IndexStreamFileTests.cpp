// Index streams found through a compound file: reference vectors and sets
// with their index, and what a missing or damaged index turns into.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/properties/IndexStream.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "support/CfbWriter.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace corvane;
using velloc::test::captureError;
using velloc::test::CfbWriter;

namespace {

// Appends the value little-endian, lowest byte first: 26 becomes 1a 00 00 00.
void put32(Bytes &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Gives each character a zero high byte, so it is right only for ASCII, and ends with a two-byte
// terminator. "Mobs" takes 10 bytes.
Bytes utf16(const std::string &ascii) {
    Bytes b;
    for (char c : ascii)
        b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
    b.insert(b.end(), {0, 0});
    return b;
}

// Writes the count in bytes 0 to 3, zeros up to byte 12, then four bytes for each key. The count
// is passed apart from the keys so that a test can declare more keys than it writes.
Bytes vectorIndex(std::uint32_t count, const std::vector<std::uint32_t> &keys) {
    Bytes b;
    put32(b, count);
    b.resize(12, 0);
    for (auto k : keys)
        put32(b, k);
    return b;
}

// One set element with a 32-byte MobID key of all `fill` bytes.
Bytes mobSetIndex(std::uint32_t localKey, std::uint8_t fill) {
    // The count fills bytes 0 to 3 and byte 14 holds the key size, 32. The local key, a count of 1
    // and the 32 key bytes follow, 55 bytes in all. Tests below that damage the stream rely on
    // these positions.
    Bytes b;
    put32(b, 1);
    b.resize(14, 0);
    b.push_back(32);
    put32(b, localKey);
    put32(b, 1);
    b.resize(b.size() + 32, fill);
    return b;
}

// After the count come two little-endian 16-bit numbers, 2 and 0x4401, then the key size 16 and
// the key itself. The property stream test below expects these same numbers in the decoded key.
Bytes weakIndex(std::uint8_t fill) {
    Bytes b;
    put32(b, 1);
    b.insert(b.end(), {2, 0, 0x01, 0x44, 16});
    b.resize(b.size() + 16, fill);
    return b;
}

// /Header-2 holds the index streams of its properties; "Broken index" is a
// storage, not a stream; "Short index" holds a count with no key.
std::shared_ptr<CompoundFile> fixture() {
    // Each stream is named after its property with " index" added, which is the name the readers
    // look up. "Top index" lies in the root to cover the path "/".
    CfbWriter w;
    int header = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(header, "Mobs index", vectorIndex(2, {0, 26}));
    w.addStream(header, "Empty index", vectorIndex(0, {}));
    w.addStream(header, "Short index", vectorIndex(1, {}));
    w.addStream(header, "Packages index", mobSetIndex(0x10, 7));
    w.addStream(header, "Defs index", weakIndex(9));
    w.addStorage(header, "Broken index");
    w.addStream(CfbWriter::root, "Top index", vectorIndex(1, {4096}));
    return CompoundFile::openBytes(w.build().bytes);
}

} // namespace

// These calls take the property's raw UTF-16 value, which names the collection, and the path of
// the storage that holds its index. For a vector, the number in the index serves as both the local
// key and the reference's key.
TEST(IndexStreamFile, StrongReferenceVectorsAndSets) {
    auto file = fixture();
    using IndexStream::strongRefSetRefs;
    using IndexStream::strongRefVectorRefs;
    EXPECT_EQ(strongRefVectorRefs(utf16("Mobs"), *file, "/Header-2"),
              AAFValue(aafv::StrongRefVector{"Mobs", {{0u, AAFRef::Key(0u)}, {26u, AAFRef::Key(26u)}}}));
    EXPECT_EQ(strongRefVectorRefs(utf16("Empty"), *file, "/Header-2"),
              AAFValue(aafv::StrongRefVector{"Empty", {}}));
    EXPECT_EQ(strongRefVectorRefs(utf16("Top"), *file, "/"),
              AAFValue(aafv::StrongRefVector{"Top", {{4096u, AAFRef::Key(4096u)}}}));
    auto set = strongRefSetRefs(utf16("Packages"), *file, "/Header-2");
    const auto *refs = set.get<aafv::StrongRefSet>();
    ASSERT_TRUE(refs);
    ASSERT_EQ(refs->refs.size(), 1u);
    // The local key appears in hex in the storage name, so 0x10 gives "Packages{10}".
    EXPECT_EQ(refs->storageName(refs->refs[0]).view(), "Packages{10}");
    // In a set the reference's key is the 32-byte identifier read from the index, not the local
    // key.
    EXPECT_EQ(refs->refs[0].key, AAFRef::Key(MobID::fromBytes(Bytes(32, 7))));

    // A short index, a storage in place of the stream, or no index at all:
    // one keyless reference named after the property.
    for (const char *name : {"Short", "Broken", "Missing"}) {
        EXPECT_EQ(strongRefVectorRefs(utf16(name), *file, "/Header-2"),
                  AAFValue(aafv::StrongRefVector{name, {AAFRef{}}}))
            << name;
        EXPECT_EQ(strongRefSetRefs(utf16(name), *file, "/Header-2"),
                  AAFValue(aafv::StrongRefSet{name, {AAFRef{}}}))
            << name;
    }
}

// The list readers throw where the collection calls above settle for a keyless reference. They
// take the property name as plain text and put the full index path in the file errors.
TEST(IndexStreamFile, ReaderFailuresCarryThePath) {
    auto file = fixture();
    auto notStream =
        captureError<CFBError>([&] { IndexStream::readVectorIndex("Broken", *file, "/Header-2"); });
    EXPECT_EQ(notStream->kind(), CFBError::Kind::notAStream);
    EXPECT_EQ(notStream->text(), "/Header-2/Broken index");
    auto missing = captureError<CFBError>([&] { IndexStream::readSetIndex("Nothing", *file, "/Header-2"); });
    EXPECT_EQ(missing->kind(), CFBError::Kind::notFound);
    EXPECT_EQ(missing->description(), "Path not found: /Header-2/Nothing index");
    auto cut =
        captureError<AAFPropertyError>([&] { IndexStream::readVectorIndex("Short", *file, "/Header-2"); });
    // A vector index with one key needs 12 bytes of header plus 4 for the key, 16 in all. The
    // stream ends right after the header.
    EXPECT_EQ(cut->description(), "property stream truncated: needed 16 bytes, have 12");
}

// A damaged index fails the collection with the error its list reader
// gives, whichever part of the stream is missing.
TEST(IndexStreamFile, CollectionFailuresMatchTheListReaders) {
    Bytes badKeySize = mobSetIndex(1, 2);
    // Byte 14 is the key size. It now says 20 while 32 key bytes still follow, so the size itself
    // must be refused.
    badKeySize[14] = 20;
    Bytes setCut = mobSetIndex(1, 2);
    // Takes the last byte of the only key, leaving the header and the local key whole.
    setCut.pop_back();
    struct Case {
        const char *name;
        Bytes bytes;
        bool set;
    };
    // The header cuts are one byte short: 11 of the 12 bytes of a vector header, and 14 of the 15
    // of a set header. The huge count declares over four billion keys in a 20-byte stream, so it
    // must end in the ordinary property error and not in an attempt to make room for them all.
    const std::vector<Case> cases = {
        {"VectorHeaderCut", Bytes(11, 0), false},
        {"VectorKeyCut",
         [] {
             Bytes b = vectorIndex(3, {1, 2, 3});
             b.pop_back();
             return b;
         }(),
         false},
        {"VectorCountHuge", vectorIndex(0xFFFFFFFF, {1, 2}), false},
        {"SetHeaderCut", Bytes(14, 0), true},
        {"SetKeySize", badKeySize, true},
        {"SetEntryCut", setCut, true},
    };
    CfbWriter w;
    int header = w.addStorage(CfbWriter::root, "Header-2");
    for (const Case &c : cases)
        w.addStream(header, std::string(c.name) + " index", c.bytes);
    auto file = CompoundFile::openBytes(w.build().bytes);
    for (const Case &c : cases) {
        // Declared inside the loop so that each case starts empty and a failure left by the
        // previous case cannot satisfy the check.
        std::optional<IndexStream::IndexFailure> failure;
        const AAFValue refs =
            c.set ? IndexStream::strongRefSetRefs(utf16(c.name), *file, "/Header-2", &failure)
                  : IndexStream::strongRefVectorRefs(utf16(c.name), *file, "/Header-2", &failure);
        // Reads the same index through the throwing reader. Its message is the expected value, so
        // the two routes are held to each other and not to a text written here.
        const auto listError = captureError<AAFPropertyError>([&] {
            if (c.set)
                IndexStream::readSetIndex(c.name, *file, "/Header-2");
            else
                IndexStream::readVectorIndex(c.name, *file, "/Header-2");
        });
        ASSERT_TRUE(failure) << c.name;
        ASSERT_TRUE(listError) << c.name;
        EXPECT_EQ(failure->error, listError->description()) << c.name;
        EXPECT_EQ(failure->indexPath, "/Header-2/" + std::string(c.name) + " index") << c.name;
        // Even with a failure reported, the collection still comes back with its name and one
        // keyless reference.
        EXPECT_EQ(shortValueText(refs),
                  shortValueText(c.set ? AAFValue(aafv::StrongRefSet{c.name, {AAFRef{}}})
                                       : AAFValue(aafv::StrongRefVector{c.name, {AAFRef{}}})))
            << c.name;
    }
}

// An index is read the same whether it lies in the mini stream in one run
// or in pieces, or in regular sectors contiguous or not.
TEST(IndexStreamFile, IndexesReadAlikeWherever) {
    struct Case {
        const char *what;
        std::uint32_t count;
        bool fragment;
        bool scatterMini;
    };
    // Streams under 4096 bytes live in the mini stream. Forty keys make 12 + 160 = 172 bytes,
    // which is three mini sectors of 64. With 1500 keys the index is 6012 bytes and goes to
    // regular sectors.
    const Case cases[] = {
        {"mini stream, one run", 40, false, false},
        {"mini stream, in pieces", 40, false, true},
        {"regular sectors", 1500, false, false},
        {"regular sectors, fragmented", 1500, true, false},
    };
    for (const Case &c : cases) {
        std::vector<std::uint32_t> keys(c.count);
        for (std::uint32_t i = 0; i < c.count; ++i)
            keys[i] = i * 3 + 1;
        CfbWriter w({.fragmentStreams = c.fragment});
        int header = w.addStorage(CfbWriter::root, "Header-2");
        // The short stream before the index and the long one after it give it neighbours in the
        // file, so a read that runs past its own sectors picks up foreign bytes.
        w.addStream(header, "Pad", Bytes(100, 1));
        int index = w.addStream(header, "Comps index", vectorIndex(c.count, keys));
        w.addStream(header, "More", Bytes(4200, 2));
        auto img = w.build();
        if (c.scatterMini) {
            // The first two mini sectors trade places, chain and bytes both:
            // the same stream, in pieces that no longer follow each other.
            const auto &chain = img.chainOfNode.at(index);
            // Finds where a mini sector lies in the file. The mini stream is itself spread over
            // regular sectors, so the offset is split into a sector and a rest. With 512-byte
            // sectors, mini sector 9 starts at 576: second sector, 64 bytes in.
            const auto miniOffset = [&](std::uint32_t m) {
                const std::uint64_t q = std::uint64_t{m} * 64;
                return img.sectorOffset(img.miniStreamSectors.at(q / img.sectorSize)) + q % img.sectorSize;
            };
            std::swap_ranges(img.bytes.begin() + static_cast<std::ptrdiff_t>(miniOffset(chain[0])),
                             img.bytes.begin() + static_cast<std::ptrdiff_t>(miniOffset(chain[0]) + 64),
                             img.bytes.begin() + static_cast<std::ptrdiff_t>(miniOffset(chain[1])));
            // The chain first, second, third becomes second, first, third. The start and both
            // links must change along with the bytes, or the stream would read in the wrong order.
            // Relinking to the third sector needs a chain of at least three, which 172 bytes give.
            img.setStartSector(index, chain[1]);
            img.setMiniFat(chain[1], chain[0]);
            img.setMiniFat(chain[0], chain[2]);
        }
        auto file = CompoundFile::openBytes(img.bytes);
        const AAFValue value = IndexStream::strongRefVectorRefs(utf16("Comps"), *file, "/Header-2");
        const auto *refs = value.get<aafv::StrongRefVector>();
        ASSERT_TRUE(refs) << c.what;
        ASSERT_EQ(refs->refs.size(), c.count) << c.what;
        // Stops at the first wrong element, since one misplaced sector would otherwise report a
        // failure for many keys.
        for (std::uint32_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(refs->storageName(refs->refs[i]).view(),
                      IndexStream::elementStorageName("Comps", keys[i]))
                << c.what;
            ASSERT_EQ(refs->refs[i].key, AAFRef::Key(keys[i])) << c.what;
        }
        EXPECT_EQ(IndexStream::readVectorIndex("Comps", *file, "/Header-2"), keys) << c.what;
    }
}

// Builds a property stream by hand and decodes it with the file at hand, once with the storage
// path and once without it.
TEST(IndexStreamFile, PropertyStreamReadsIndexesWhenItKnowsWhere) {
    auto file = fixture();
    PropertyCatalog catalog;
    buildPropertyCatalog(catalog);
    TypedefRegistry registry;
    buildTypedefRegistry(registry);
    // Two properties: a strong-reference vector "Mobs" and a weak-reference set "Defs".
    auto mobs = utf16("Mobs"), defs = utf16("Defs"), missing = utf16("Missing");
    // The header is the little-endian mark 0x4C, one more byte, and the entry count 3 in two
    // bytes. The count must match the entries added below.
    Bytes stream{0x4C, 1, 3, 0};
    // An entry is three little-endian 16-bit numbers: property, form and value length. No offset
    // is stored, so the values must follow all the entries, in the same order and with exactly
    // these lengths.
    auto entry = [&](std::uint16_t pid, std::uint16_t form, std::size_t length) {
        for (std::uint16_t v : {pid, form, static_cast<std::uint16_t>(length)})
            stream.insert(stream.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    };
    entry(0x1901, 0x32, mobs.size());
    entry(0x4404, 0x1A, defs.size());
    entry(0x4403, 0x12, missing.size());
    for (const auto *v : {&mobs, &defs, &missing})
        stream.insert(stream.end(), v->begin(), v->end());

    auto records = parsePropertyStream(stream, catalog, registry, file.get(), "/Header-2").records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].value,
              AAFValue(aafv::StrongRefVector{"Mobs", {{0u, AAFRef::Key(0u)}, {26u, AAFRef::Key(26u)}}}));
    EXPECT_EQ(records[1].value, AAFValue(aafv::WeakRefSet{
                                    {WeakRefKey{2, 0x4401, AUID::fromData(Bytes(16, 9)), std::nullopt}}}));
    // A weak-reference collection whose index is missing becomes empty, unlike a strong one, which
    // keeps a single keyless reference.
    EXPECT_EQ(records[2].value, AAFValue(aafv::WeakRefVector{}));

    // Without a storage path nothing is looked up.
    records = parsePropertyStream(stream, catalog, registry, file.get(), std::nullopt).records;
    // The name comes from the property's own value, so it survives without a path. Only the
    // elements are lost.
    EXPECT_EQ(records[0].value, AAFValue(aafv::StrongRefVector{"Mobs", {AAFRef{}}}));
    EXPECT_EQ(records[1].value, AAFValue(aafv::WeakRefSet{}));
    // Decoding one property by its number must give the same value as parsing the whole stream,
    // index included.
    EXPECT_EQ(decodeProperty(stream, 0x1901, catalog, registry, file.get(), "/Header-2"),
              AAFValue(aafv::StrongRefVector{"Mobs", {{0u, AAFRef::Key(0u)}, {26u, AAFRef::Key(26u)}}}));
}
