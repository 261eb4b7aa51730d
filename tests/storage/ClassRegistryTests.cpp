// The class table, the registry's factories and the integer coercion.
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/MetaDictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace corvane;

TEST(ClassRegistry, TableHoldsSixtyThreeDistinctClassesWithKnownParents) {
    const auto &classes = builtinClasses();
    ASSERT_EQ(classes.size(), 63u);
    std::set<std::string_view> names{"AAFObject"};
    std::set<AUID> ids;
    for (const auto &c : classes) {
        names.insert(c.name);
        ids.insert(c.auid);
    }
    EXPECT_EQ(ids.size(), 63u);
    for (const auto &c : classes)
        EXPECT_TRUE(names.count(c.parent)) << c.name;
    EXPECT_EQ(classes.front().name, "CompositionMob");
    EXPECT_EQ(classes.back().name, "TaggedValue");
    EXPECT_EQ(builtinClassID("Selector")->description(), "0d010101-0101-0e00-060e-2b3402060101");
    EXPECT_EQ(rootClassID().description(), "b3b398a5-1c90-11d4-8053-080036210804");
}

TEST(ClassRegistry, FactoriesMakeTheirClassAndUnknownIdsMakePlainObjects) {
    AAFClassRegistry registry;
    registry.registerBuiltinClasses();
    for (const auto &c : builtinClasses()) {
        auto object = registry.makeObject(c.auid, "/X", nullptr);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->className(), c.name);
        EXPECT_EQ(object->classAUID(), c.auid);
        EXPECT_EQ(object->storagePath(), "/X");
    }
    auto selector = registry.makeObject(*builtinClassID("Selector"), "/S", nullptr);
    EXPECT_TRUE(isExactly<Selector>(selector));
    EXPECT_TRUE(objectAs<Segment>(selector));

    AUID foreign = AUID::fromString("01020304-0506-0708-090a-0b0c0d0e0f10");
    auto plain = registry.makeObject(foreign, "/P", nullptr);
    EXPECT_TRUE(isExactly<AAFObject>(plain));
    EXPECT_EQ(plain->classAUID(), foreign);
    EXPECT_EQ(std::string(plain->className()), "AAFObject");
}

// A class the file's own meta-dictionary defines is made as its nearest
// ancestor that the built-in table knows (an editor's MPEG audio descriptor
// below SoundDescriptor); a chain that loops or leads nowhere known leaves
// plain objects, and a built-in class keeps its own factory whatever the
// file says of it.
TEST(ClassRegistry, FileClassesResolveThroughTheirParentChain) {
    const AUID sound = *builtinClassID("SoundDescriptor");
    const AUID mpeg = AUID::fromString("0d010101-0101-4700-aaaa-000000000001");
    const AUID mpegLayer = AUID::fromString("0d010101-0101-4700-aaaa-000000000002");
    const AUID loopA = AUID::fromString("0d010101-0101-4700-aaaa-000000000003");
    const AUID loopB = AUID::fromString("0d010101-0101-4700-aaaa-000000000004");
    const AUID orphan = AUID::fromString("0d010101-0101-4700-aaaa-000000000005");
    const AUID nowhere = AUID::fromString("0d010101-0101-4700-aaaa-000000000006");
    const AUID self = AUID::fromString("0d010101-0101-4700-aaaa-000000000007");
    const AUID rootless = AUID::fromString("0d010101-0101-4700-aaaa-000000000008");
    MetaDictionaryData md;
    auto define = [&](const AUID &id, std::optional<AUID> parent) {
        md.classDefs[id] = MetaDictionaryData::ClassDef{id, "C", parent, true};
    };
    define(mpeg, sound);
    define(mpegLayer, mpeg);
    define(loopA, loopB);
    define(loopB, loopA);
    define(orphan, nowhere);
    define(self, self);
    define(rootless, std::nullopt);
    define(*builtinClassID("PCMDescriptor"), *builtinClassID("Sequence"));

    AAFClassRegistry registry;
    registry.registerBuiltinClasses();
    registry.registerFileClasses(md);

    struct Case {
        AUID id;
        const char *className;
    };
    for (const Case &c :
         {Case{mpeg, "SoundDescriptor"}, Case{mpegLayer, "SoundDescriptor"}, Case{loopA, "AAFObject"},
          Case{loopB, "AAFObject"}, Case{orphan, "AAFObject"}, Case{self, "AAFObject"},
          Case{rootless, "AAFObject"}, Case{*builtinClassID("PCMDescriptor"), "PCMDescriptor"}}) {
        SCOPED_TRACE(c.id.description());
        auto object = registry.makeObject(c.id, "/D", nullptr);
        EXPECT_EQ(std::string(object->className()), c.className);
        EXPECT_EQ(object->classAUID(), c.id); // the file's own class id is kept
    }
}

// Chains of thousands of file classes, each the parent of the next: every
// class on a chain that reaches a known class reads as that class, every
// class on a chain that loops or leaves the definitions as a plain object,
// and a chain joining another one midway takes its answer.
TEST(ClassRegistry, LongFileClassChainsResolveEveryClass) {
    constexpr std::uint32_t length = 20000;
    const auto id = [](std::uint32_t chain, std::uint32_t n) {
        char text[40];
        std::snprintf(text, sizeof text, "0d010101-0101-4700-%04x-%012x", chain, n);
        return AUID::fromString(text);
    };
    MetaDictionaryData md;
    auto define = [&](const AUID &cls, std::optional<AUID> parent) {
        md.classDefs[cls] = MetaDictionaryData::ClassDef{cls, "C", parent, true};
    };
    struct Chain {
        std::uint32_t chain;
        std::optional<AUID> top; // the parent of the chain's first class
        const char *className;
    };
    const AUID looped = id(9, 0);
    const std::vector<Chain> chains = {
        {1, *builtinClassID("SoundDescriptor"), "SoundDescriptor"},
        {2, id(1, length / 2), "SoundDescriptor"}, // joins chain 1 midway
        {3, id(8, 0), "AAFObject"},                // leaves the definitions
        {4, looped, "AAFObject"},                  // runs into a loop
    };
    for (const Chain &c : chains)
        for (std::uint32_t n = 0; n < length; ++n)
            define(id(c.chain, n), n == 0 ? c.top : std::optional<AUID>(id(c.chain, n - 1)));
    define(looped, id(9, 1));
    define(id(9, 1), looped);

    AAFClassRegistry registry;
    registry.registerBuiltinClasses();
    registry.registerFileClasses(md);
    for (const Chain &c : chains)
        for (std::uint32_t n : {0u, 1u, length / 2, length - 1}) {
            SCOPED_TRACE(std::to_string(c.chain) + ":" + std::to_string(n));
            EXPECT_EQ(std::string(registry.makeObject(id(c.chain, n), "/D", nullptr)->className()),
                      c.className);
        }
}

// Objects come from their registry's pool, which stays until the last of
// them is gone: objects kept past their registry (and past its document) are
// still whole, and dropping them afterwards frees the pool.
TEST(ClassRegistry, ObjectsOutliveTheirRegistry) {
    std::vector<std::shared_ptr<AAFObject>> kept;
    std::weak_ptr<AAFObject> watched;
    {
        AAFClassRegistry registry;
        registry.registerBuiltinClasses();
        for (int i = 0; i < 300; ++i) { // more than one chunk of each size
            auto object =
                registry.makeObject(builtinClasses()[i % 63].auid, "/Kept-" + std::to_string(i), nullptr);
            if (i % 3 == 0)
                kept.push_back(std::move(object));
        }
        watched = kept.front();
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const int i = static_cast<int>(3 * k);
        EXPECT_EQ(kept[k]->storagePath(), "/Kept-" + std::to_string(i));
        EXPECT_EQ(kept[k]->className(), builtinClasses()[i % 63].name);
    }
    kept.clear();
    EXPECT_TRUE(watched.expired());
}

// Blocks of every size, small and large, handed out, given back in an
// interleaved order and handed out again, never overlap: each keeps the
// bytes written into it.
TEST(ClassRegistry, PoolBlocksNeverOverlap) {
    std::unique_ptr<AAFObjectPool, AAFObjectPool::Release> pool(AAFObjectPool::create());
    struct Block {
        unsigned char *bytes;
        std::size_t size;
        unsigned char mark;
    };
    std::vector<Block> blocks;
    unsigned char mark = 0;
    const auto take = [&](std::size_t size) {
        auto *bytes = static_cast<unsigned char *>(pool->allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t), 0u) << size;
        std::memset(bytes, ++mark, size);
        blocks.push_back({bytes, size, mark});
    };
    const auto intact = [&] {
        for (const Block &b : blocks)
            for (std::size_t i = 0; i < b.size; ++i)
                ASSERT_EQ(b.bytes[i], b.mark) << b.size;
    };
    const std::size_t sizes[] = {1, 16, 17, 224, 512, 513, 4000};
    for (int round = 0; round < 200; ++round)
        for (std::size_t size : sizes)
            take(size);
    intact();
    std::vector<Block> keep;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        if (k % 2 == 0)
            pool->deallocate(blocks[k].bytes, blocks[k].size);
        else
            keep.push_back(blocks[k]);
    }
    blocks = keep;
    for (int round = 0; round < 150; ++round)
        for (std::size_t size : sizes)
            take(size);
    intact();
    for (const Block &b : blocks)
        pool->deallocate(b.bytes, b.size);
}

// A collection's cast remembers the outcome per class: over objects of every
// class, in an order that revisits classes, it casts as a dynamic cast does.
TEST(ObjectModel, CollectionCastAgreesWithDynamicCast) {
    AAFClassRegistry registry;
    registry.registerBuiltinClasses();
    std::vector<std::shared_ptr<AAFObject>> objects;
    for (int round = 0; round < 3; ++round)
        for (const auto &c : builtinClasses()) {
            objects.push_back(registry.makeObject(c.auid, "/X", nullptr));
            objects.push_back(
                registry.makeObject(*builtinClassID(round == 1 ? "Filler" : "SourceClip"), "/Y", nullptr));
        }
    objects.push_back(nullptr);
    const auto agrees = [&](auto cast, auto reference) {
        for (const auto &o : objects)
            EXPECT_EQ(cast(o), reference(o)) << (o ? o->className() : "null");
    };
    agrees(CollectionCast<Segment>{}, [](const auto &o) { return std::dynamic_pointer_cast<Segment>(o); });
    agrees(CollectionCast<SourceReference>{},
           [](const auto &o) { return std::dynamic_pointer_cast<SourceReference>(o); });
    agrees(CollectionCast<Mob>{}, [](const auto &o) { return std::dynamic_pointer_cast<Mob>(o); });
    agrees(CollectionCast<AAFObject>{}, [](const auto &o) { return o; });
}

TEST(ObjectModel, IntegerCoercionWidensByCase) {
    struct Case {
        AAFValue value;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {AAFValue(std::uint8_t{200}), 200},
        {AAFValue(std::uint16_t{65535}), 65535},
        {AAFValue(std::uint32_t{0xFFFFFFFFu}), 0xFFFFFFFFll},
        {AAFValue(std::int16_t{-2}), -2},
        {AAFValue(std::int32_t{-70000}), -70000},
        {AAFValue(std::int64_t{-5}), -5},
        {AAFValue(std::uint64_t{~0ull}), -1},
        {AAFValue(true), std::nullopt},
        {AAFValue(aafv::UTF16String{"7"}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int64Value(c.value), c.expected);
}

TEST(ObjectModel, ObjectsCompareByStoragePath) {
    Sequence a("/A", AUID{}, nullptr);
    AAFObject b("/A", AUID{}, nullptr);
    AAFObject c("/C", AUID{}, nullptr);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(std::hash<AAFObject>{}(a), std::hash<AAFObject>{}(b));
}
