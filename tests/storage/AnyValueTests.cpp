// The dynamic tree: equality, key handling, guarded factories and JSON.
#include "Corvane/storage/base/CorvaneError.h"
#include "Corvane/storage/tree/AnyValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

using namespace corvane;

namespace {

AnyDict dictOf(std::initializer_list<std::pair<const char *, AnyValue>> entries) {
    AnyDict d;
    for (const auto &[k, v] : entries)
        d.set(k, v);
    return d;
}

// Only exact kinds make nodes: no bool from text or numbers, no number from bool.
template <class T>
concept MakesBoolean = requires(T t) {
    AnyValue::boolean(t);
};
template <class T>
concept MakesInteger = requires(T t) {
    AnyValue::integer(t);
};
template <class T>
concept MakesNumber = requires(T t) {
    AnyValue::number(t);
};
static_assert(MakesBoolean<bool>);
static_assert(!MakesBoolean<const char *>);
static_assert(!MakesBoolean<int>);
static_assert(!MakesBoolean<std::int64_t>);
static_assert(MakesInteger<int>);
static_assert(MakesInteger<std::int64_t>);
static_assert(!MakesInteger<bool>);
static_assert(!MakesNumber<bool>);
static_assert(MakesNumber<double>);
static_assert(std::is_nothrow_move_constructible_v<AnyValue>);

} // namespace

TEST(AnyDict, EqualityIgnoresKeyOrderButNotContent) {
    AnyDict a = dictOf({{"x", AnyValue::integer(1)}, {"y", AnyValue::text("t")}});
    AnyDict b = dictOf({{"y", AnyValue::text("t")}, {"x", AnyValue::integer(1)}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(AnyValue::dict(a), AnyValue::dict(b));

    AnyDict c = dictOf({{"y", AnyValue::text("t")}, {"x", AnyValue::integer(2)}});
    EXPECT_NE(a, c);
    AnyDict d = dictOf({{"x", AnyValue::integer(1)}});
    EXPECT_NE(a, d);
    EXPECT_NE(d, a);
    AnyDict e = dictOf({{"x", AnyValue::integer(1)}, {"z", AnyValue::text("t")}});
    EXPECT_NE(a, e);
}

TEST(AnyDict, SetReplacesInPlaceAndKeepsInsertionOrder) {
    AnyDict d = dictOf({{"b", AnyValue::integer(1)}, {"a", AnyValue::integer(2)}, {"c", AnyValue::null()}});
    d.set("a", AnyValue::text("new"));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(*d.find("a"), AnyValue::text("new"));
    EXPECT_TRUE(d.contains("c"));     // a null value is still a key
    EXPECT_EQ(d.indexOf("b", 2), 0u); // the scan wraps around from the hint
    EXPECT_EQ(d.indexOf("zz", 1), AnyDict::npos);
    EXPECT_TRUE(d.erase("b"));
    EXPECT_FALSE(d.erase("b"));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c"}));
}

// Many keys, so that keys of every length and ending share a class: each is
// found, replaced in place rather than added twice, and absent keys stay
// absent, also after erasing, copying and moving.
TEST(AnyDict, ManyKeysAreFoundAndReplacedInPlace) {
    AnyDict d;
    const int n = 300;
    const auto keyOf = [](int i) {
        return "key" + std::string(static_cast<std::size_t>(i % 7), '_') + std::to_string(i);
    };
    for (int i = 0; i < n; ++i)
        d.set(AnyKey(keyOf(i)), AnyValue::integer(i));
    for (int i = 0; i < n; ++i)
        d.set(AnyKey(keyOf(i)), AnyValue::integer(-i));
    ASSERT_EQ(d.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const AnyValue *v = d.find(keyOf(i));
        ASSERT_NE(v, nullptr) << keyOf(i);
        EXPECT_EQ(*v, AnyValue::integer(-i));
        EXPECT_EQ(d.indexOf(keyOf(i), static_cast<std::size_t>(n - 1 - i)), static_cast<std::size_t>(i));
    }
    for (const std::string absent : {"", "k", "key", "key_", "key300", "kez0", "key 1"})
        EXPECT_FALSE(d.contains(absent)) << absent;

    EXPECT_TRUE(d.erase(keyOf(5)));
    EXPECT_FALSE(d.contains(keyOf(5)));
    d.set(AnyKey(keyOf(5)), AnyValue::text("back"));
    EXPECT_EQ(d.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(d.keyAt(static_cast<std::size_t>(n - 1)), keyOf(5));

    const AnyDict copy = d;
    EXPECT_EQ(copy, d);
    EXPECT_EQ(*copy.find(keyOf(n - 1)), AnyValue::integer(-(n - 1)));
    AnyDict moved = std::move(d);
    EXPECT_EQ(moved, copy);
    d = AnyDict(); // reused after the move
    EXPECT_FALSE(d.contains(keyOf(0)));
    d.set(AnyKey(keyOf(0)), AnyValue::integer(7));
    d.set(AnyKey(keyOf(0)), AnyValue::integer(8));
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(*d.find(keyOf(0)), AnyValue::integer(8));
}

// A shared dictionary reads like any other; a change through one holder
// gives that holder its own entries and leaves every other copy as it was.
TEST(AnyDict, SharedDictionaryCopiesOnChange) {
    const AnyValue shared = AnyValue::sharedDict(dictOf(
        {{"hex", AnyValue::text("0123456789abcdef0123456789abcdef")}, {"slot", AnyValue::integer(1)}}));
    AnyValue copy = shared;
    EXPECT_EQ(copy.kind(), AnyValue::Kind::dict);
    EXPECT_EQ(copy.kindName(), "Dictionary");
    EXPECT_TRUE(copy.isSharedDict());
    EXPECT_EQ(std::as_const(copy).asDict(), shared.asDict()); // one set of entries
    EXPECT_EQ(copy, AnyValue::dict(*shared.asDict()));        // equal to an owned dictionary alike
    EXPECT_EQ(AnyValue::dict(*shared.asDict()), copy);
    EXPECT_EQ(copy.toJSON(), R"({"hex":"0123456789abcdef0123456789abcdef","slot":1})");

    copy.asDict()->set("slot", AnyValue::integer(2));
    EXPECT_FALSE(copy.isSharedDict());
    EXPECT_EQ(copy.asDict()->find("slot")->asInt()->value, 2);
    EXPECT_EQ(shared.asDict()->find("slot")->asInt()->value, 1);
    EXPECT_NE(copy, shared);

    AnyDict record;
    record.set("a", shared);
    record.set("b", shared);
    AnyDict deep = record; // a record holding shared nodes copies references
    deep.find("a")->asDict()->erase("hex");
    EXPECT_EQ(deep.find("a")->asDict()->size(), 1u);
    EXPECT_EQ(record.find("a")->asDict()->size(), 2u);
    EXPECT_EQ(*deep.find("b"), shared);
    EXPECT_NE(deep, record);
    EXPECT_EQ(AnyValue::sharedDict(AnyDict()), AnyValue::dict(AnyDict()));
    EXPECT_NE(AnyValue::sharedDict(AnyDict()), AnyValue::list({}));
}

// A shared list reads like any other list; a change through one holder gives
// that holder its own elements and leaves every other copy as it was.
TEST(AnyValue, SharedListCopiesOnChange) {
    AnyList elements;
    elements.push_back(AnyValue::sharedDict(dictOf({{"slot", AnyValue::integer(1)}})));
    const AnyValue shared = AnyValue::sharedList(elements);
    AnyValue copy = shared;
    EXPECT_EQ(copy.kind(), AnyValue::Kind::list);
    EXPECT_EQ(copy.kindName(), "Array");
    EXPECT_EQ(std::as_const(copy).asList(), shared.asList()); // one set of elements
    EXPECT_EQ(copy, AnyValue::list(elements));
    EXPECT_EQ(AnyValue::list(elements), copy);
    EXPECT_NE(copy, AnyValue::list({}));
    EXPECT_NE(copy, AnyValue::sharedDict(AnyDict()));
    EXPECT_EQ(copy.toJSON(), R"([{"slot":1}])");

    copy.asList()->push_back(AnyValue::integer(2));
    EXPECT_EQ(copy.asList()->size(), 2u);
    EXPECT_EQ(shared.asList()->size(), 1u);
    EXPECT_NE(copy, shared);

    AnyDict record;
    record.set("refs", shared);
    AnyDict deep = record;
    deep.find("refs")->asList()->front().asDict()->set("slot", AnyValue::integer(3));
    EXPECT_EQ(shared.toJSON(), R"([{"slot":1}])");
    EXPECT_EQ(deep.find("refs")->toJSON(), R"([{"slot":3}])");
    EXPECT_EQ(AnyValue::sharedList({}), AnyValue::list({}));
}

// Literal keys are kept by reference; every other key text is copied, so a
// dictionary never refers to a caller's buffer, and copies own their keys.
TEST(AnyDict, KeysOutliveTheTextsTheyWereMadeFrom) {
    AnyDict d;
    {
        std::string computed = "a computed key, longer than any short-string buffer";
        d.set(computed, AnyValue::integer(1));
        d.set(std::string_view(computed).substr(2, 8), AnyValue::integer(2));
        computed.assign(computed.size(), 'x');
    }
    d.set("literal", AnyValue::integer(3));
    AnyDict copy = d;
    d = AnyDict();
    EXPECT_EQ(copy.keys(), (std::vector<std::string>{"a computed key, longer than any short-string buffer",
                                                     "computed", "literal"}));
    EXPECT_EQ(*copy.find("computed"), AnyValue::integer(2));
    EXPECT_EQ(copy.keyAt(2), "literal");
    copy.set(std::string("literal"), AnyValue::null()); // same key, whatever its storage
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_TRUE(copy.valueAt(2).isNull());
    std::string withNul("a\0b", 3); // a computed key keeps every byte
    copy.set(withNul, AnyValue::integer(4));
    EXPECT_EQ(copy.find(std::string_view("a\0b", 3))->asInt()->value, 4);
    EXPECT_EQ(copy.find("a"), nullptr);
}

// Every kind of node survives being copied, moved and assigned over a node
// of any kind, and a copy or a moved-to node never shares what it holds with
// its source.
TEST(AnyValue, EveryKindCopiesMovesAndReplacesEveryOther) {
    AnyList list;
    list.push_back(AnyValue::text("an element text, longer than any short-string buffer"));
    list.push_back(AnyValue::integer(3));
    const std::vector<AnyValue> kinds = {
        AnyValue::null(),
        AnyValue::boolean(true),
        AnyValue::uint64(std::numeric_limits<std::uint64_t>::max()),
        AnyValue::float32(0.5f),
        AnyValue::text("a text longer than any short-string buffer, so that it lives on the heap"),
        AnyValue::list(list),
        AnyValue::dict(dictOf({{"k", AnyValue::text("v")}, {"n", AnyValue::list(list)}})),
        AnyValue::sharedDict(dictOf({{"shared", AnyValue::boolean(false)}})),
        AnyValue::sharedList(list),
    };
    for (const AnyValue &a : kinds) {
        const std::string json = a.toJSON();
        AnyValue copy = a;
        EXPECT_EQ(copy, a);
        EXPECT_EQ(copy.kindName(), a.kindName());
        AnyValue moved = std::move(copy);
        EXPECT_EQ(moved.toJSON(), json);
        // The node moved from stays a readable node of its kind.
        EXPECT_EQ(copy.kind(), a.kind());
        EXPECT_FALSE(copy.toJSON().empty());
        EXPECT_EQ(AnyValue(copy).toJSON(), copy.toJSON());
        for (const AnyValue &b : kinds) {
            AnyValue target = b;
            target = a;
            EXPECT_EQ(target, a) << json << " over " << b.toJSON();
            AnyValue source = b;
            target = std::move(source);
            EXPECT_EQ(target, b) << b.toJSON() << " moved over " << json;
            AnyValue &self = target;
            target = self;
            EXPECT_EQ(target, b);
        }
        EXPECT_EQ(a.toJSON(), json); // the sources of every copy are as they were
    }
    AnyValue owner = kinds[6];
    AnyValue other = owner;
    owner.asDict()->set("k", AnyValue::integer(1));
    EXPECT_EQ(*other.asDict()->find("k"), AnyValue::text("v"));
    EXPECT_EQ(kinds[4].asInt(), nullptr);
    EXPECT_EQ(kinds[2].asText(), nullptr);
    EXPECT_EQ(kinds[5].asDict(), nullptr);
    EXPECT_EQ(kinds[7].asList(), nullptr);
    EXPECT_EQ(kinds[8].asDict(), nullptr);
}

TEST(AnyValue, NumbersCompareByValueKindsNever) {
    EXPECT_EQ(AnyValue::integer(7), AnyValue::uint32(7));
    EXPECT_EQ(AnyValue::int32(-7), AnyValue::integer(-7));
    EXPECT_EQ(AnyValue::float32(0.5f), AnyValue::number(0.5));
    EXPECT_NE(AnyValue::integer(1), AnyValue::boolean(true));
    EXPECT_NE(AnyValue::integer(1), AnyValue::number(1.0));
    EXPECT_NE(AnyValue::integer(0), AnyValue::null());
    EXPECT_NE(AnyValue::text("1"), AnyValue::integer(1));
    // The unsigned upper half is its own value, not the negative that shares its bits.
    EXPECT_NE(AnyValue::uint64(std::numeric_limits<std::uint64_t>::max()), AnyValue::integer(-1));
    EXPECT_EQ(AnyValue::uint64(1ull << 63), AnyValue::uint64(1ull << 63));
    EXPECT_EQ(AnyValue::uint64(5), AnyValue::integer(5));
    EXPECT_NE(AnyValue::number(std::nan("")), AnyValue::number(std::nan("")));
}

TEST(AnyValue, KindNamesCarryTheStoredWidth) {
    EXPECT_EQ(AnyValue::null().kindName(), "Null");
    EXPECT_EQ(AnyValue::boolean(false).kindName(), "Bool");
    EXPECT_EQ(AnyValue::integer(1).kindName(), "Int64");
    EXPECT_EQ(AnyValue::uint32(1).kindName(), "UInt32");
    EXPECT_EQ(AnyValue::integerOfWidth(1, AnyValue::IntWidth::i16).kindName(), "Int16");
    EXPECT_EQ(AnyValue::number(1).kindName(), "Double");
    EXPECT_EQ(AnyValue::float32(1).kindName(), "Float");
    EXPECT_EQ(AnyValue::text("").kindName(), "String");
    EXPECT_EQ(AnyValue::list({}).kindName(), "Array");
    EXPECT_EQ(AnyValue::dict({}).kindName(), "Dictionary");
}

TEST(AnyValueJSON, RendersSortedKeysAndEveryKind) {
    AnyDict inner = dictOf({{"z", AnyValue::boolean(true)}, {"a", AnyValue::null()}});
    AnyDict d = dictOf(
        {{"zeta", AnyValue::integer(-3)},
         {"Alpha", AnyValue::uint64(18446744073709551615ull)},
         {"mid", AnyValue::list({AnyValue::number(0.25), AnyValue::text("a/\"b\""), AnyValue::dict(inner)})},
         {"nan", AnyValue::number(std::nan(""))},
         {"_x", AnyValue::uint32(4000000000u)}});
    EXPECT_EQ(AnyValue::dict(d).toJSON(),
              R"({"Alpha":18446744073709551615,"_x":4000000000,"mid":[0.25,"a/\"b\"",{"a":null,"z":true}],)"
              R"("nan":null,"zeta":-3})");
    EXPECT_EQ(AnyValue::list({AnyValue::integer(1)}).toJSON(1), "[\n 1\n]");
}

TEST(AnyValueJSON, ReadsBackWhatItWrites) {
    std::string text =
        R"({"a":[1,-2,2.5,"s",null,true,{"k":{}}],"big":18446744073709551615,"top":9223372036854775807})";
    AnyValue v = AnyValue::fromJSON(text);
    EXPECT_EQ(v.toJSON(), text);
    const AnyDict &d = *v.asDict();
    EXPECT_EQ(d.find("top")->asInt()->width, AnyValue::IntWidth::i64);
    EXPECT_TRUE(d.find("big")->asInt()->isLargeUnsigned());
    EXPECT_EQ((*d.find("a")->asList())[0].asInt()->width, AnyValue::IntWidth::i64);
}

TEST(AnyValueJSON, RejectsMalformedAndTooDeepText) {
    EXPECT_THROW(AnyValue::fromJSON("{\"a\":"), CorvaneError);
    EXPECT_THROW(AnyValue::fromJSON(""), CorvaneError);
    EXPECT_THROW(AnyValue::fromJSON(std::string(100000, '[')), CorvaneError);
    EXPECT_NO_THROW(AnyValue::fromJSON(std::string(500, '[') + std::string(500, ']')));
}
