// The dictionary decoder: the coercion table, keyed/unkeyed/single-value
// containers, and errors with their exact messages and key paths.
#include "Corvane/storage/tree/DictionaryDecoder.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace corvane;
using Kind = DictionaryDecodingError::Kind;
using Path = std::vector<std::string>;
using velloc::test::requireError;

namespace {

// Whole numbers in the text become Int64 nodes, which is why the messages below say "from Int64"
// even for small values.
AnyValue json(std::string_view text) {
    return AnyValue::fromJSON(text);
}

// Runs f, which must throw a DictionaryDecodingError, and hands the error back so that its parts
// can be checked.
template <class F> DictionaryDecodingError failure(F f) {
    return requireError<DictionaryDecodingError>(f);
}

// The meaning of typeOrKey depends on the kind: the missing key for keyNotFound, the requested
// type for typeMismatch and valueNotFound.
void expectError(const DictionaryDecodingError &e, Kind kind, const std::string &typeOrKey, const Path &path,
                 const std::string &message) {
    EXPECT_EQ(e.kind(), kind) << message;
    EXPECT_EQ(e.typeOrKey(), typeOrKey);
    EXPECT_EQ(e.codingPath(), path) << message;
    EXPECT_EQ(e.debugDescription(), message);
}

// Decodes a single node as T; "mismatch" when the table refuses it (and then
// checks the message), otherwise the value as text.
template <class T> std::string attempt(const AnyValue &node) {
    try {
        T v = decodeTree<T>(node);
        if constexpr (std::is_same_v<T, std::string>)
            return "\"" + v + "\"";
        else if constexpr (std::is_same_v<T, bool>)
            return v ? "true" : "false";
        else if constexpr (std::is_floating_point_v<T>) {
            // Infinity gets a fixed spelling here. It turns up not only for an infinite node but
            // also when a finite double such as 1e300 is read as a float.
            if (std::isinf(v))
                return v > 0 ? "inf" : "-inf";
            std::ostringstream s;
            // A stream prints six significant digits by default, so 2147483648 shows as
            // 2.14748e+09. The floating-point columns are compared only to that precision.
            s << v;
            return s.str();
        } else
            return std::to_string(v);
    } catch (const DictionaryDecodingError &e) {
        // A refusal must be a type mismatch, and its path must be empty because the node is the
        // root. Any other kind of exception leaves this function and fails the test.
        EXPECT_EQ(e.kind(), Kind::typeMismatch);
        EXPECT_EQ(e.debugDescription(), "DictionaryDecoder: cannot decode " + codingName<T>() + " from " +
                                            std::string(node.kindName()));
        EXPECT_TRUE(e.codingPath().empty());
        return "mismatch";
    }
}

// Marks a refused conversion in the table. It equals the text that attempt returns, so refusals
// and values are compared in the same way.
const std::string X = "mismatch";

} // namespace

// Every node kind against every requested primitive type.
TEST(DictionaryDecoder, CoercionTable) {
    // One expected text for each requested type. Rows are filled by position, so a new column must
    // be added at the same place in every row.
    struct Row {
        const char *what;
        AnyValue node;
        std::string asString, asBool, asDouble, asFloat, asInt64, asInt32, asUInt32;
    };
    // Fits a double but is far above the largest float, so the float column expects infinity and
    // not a refusal.
    const double big = 1e300;
    // Text and Bool convert only to themselves, and numbers only to numbers. An integer is
    // accepted when its value fits the requested type, whatever width the node has. A double is
    // cut toward zero first: 3.9 gives 3, and -3.9 gives -3 for the signed types but is refused
    // for UInt32. 2^31 fits UInt32 but is one too large for Int32; -2^63 as a double still fits
    // Int64, while 2^63 does not.
    const std::vector<Row> rows = {
        {"null", AnyValue::null(), X, X, X, X, X, X, X},
        {"true", AnyValue::boolean(true), X, "true", X, X, X, X, X},
        {"text", AnyValue::text("2"), "\"2\"", X, X, X, X, X, X},
        {"list", AnyValue::list({}), X, X, X, X, X, X, X},
        {"dict", AnyValue::dict({}), X, X, X, X, X, X, X},
        {"int 0", AnyValue::integer(0), X, X, "0", "0", "0", "0", "0"},
        {"int 1", AnyValue::integer(1), X, X, "1", "1", "1", "1", "1"},
        {"int -3", AnyValue::integer(-3), X, X, "-3", "-3", "-3", "-3", X},
        {"int32 -3", AnyValue::int32(-3), X, X, "-3", "-3", "-3", "-3", X},
        {"int 2^31", AnyValue::integer(2147483648), X, X, "2.14748e+09", "2.14748e+09", "2147483648", X,
         "2147483648"},
        {"int -2^31", AnyValue::integer(-2147483648ll), X, X, "-2.14748e+09", "-2.14748e+09", "-2147483648",
         "-2147483648", X},
        {"int 2^32", AnyValue::integer(4294967296ll), X, X, "4.29497e+09", "4.29497e+09", "4294967296", X, X},
        {"uint32 max", AnyValue::uint32(4294967295u), X, X, "4.29497e+09", "4.29497e+09", "4294967295", X,
         "4294967295"},
        {"int16", AnyValue::integerOfWidth(-5, AnyValue::IntWidth::i16), X, X, "-5", "-5", "-5", "-5", X},
        {"uint8", AnyValue::integerOfWidth(200, AnyValue::IntWidth::u8), X, X, "200", "200", "200", "200",
         "200"},
        {"uint64 small", AnyValue::uint64(12), X, X, "12", "12", "12", "12", "12"},
        {"uint64 2^63", AnyValue::uint64(1ull << 63), X, X, "9.22337e+18", "9.22337e+18", X, X, X},
        {"int64 min", AnyValue::integer(std::numeric_limits<std::int64_t>::min()), X, X, "-9.22337e+18",
         "-9.22337e+18", "-9223372036854775808", X, X},
        {"double 3.9", AnyValue::number(3.9), X, X, "3.9", "3.9", "3", "3", "3"},
        {"double -3.9", AnyValue::number(-3.9), X, X, "-3.9", "-3.9", "-3", "-3", X},
        {"float 2.5", AnyValue::float32(2.5f), X, X, "2.5", "2.5", "2", "2", "2"},
        {"double NaN", AnyValue::number(std::nan("")), X, X, "nan", "nan", X, X, X},
        {"double inf", AnyValue::number(INFINITY), X, X, "inf", "inf", X, X, X},
        {"double 1e300", AnyValue::number(big), X, X, "1e+300", "inf", X, X, X},
        {"double -1e300", AnyValue::number(-big), X, X, "-1e+300", "-inf", X, X, X},
        {"double 2^63", AnyValue::number(9223372036854775808.0), X, X, "9.22337e+18", "9.22337e+18", X, X, X},
        {"double -2^63", AnyValue::number(-9223372036854775808.0), X, X, "-9.22337e+18", "-9.22337e+18",
         "-9223372036854775808", X, X},
        {"double 2^31", AnyValue::number(2147483648.0), X, X, "2.14748e+09", "2.14748e+09", "2147483648", X,
         "2147483648"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(attempt<std::string>(r.node), r.asString);
        EXPECT_EQ(attempt<bool>(r.node), r.asBool);
        EXPECT_EQ(attempt<double>(r.node), r.asDouble);
        EXPECT_EQ(attempt<float>(r.node), r.asFloat);
        EXPECT_EQ(attempt<std::int64_t>(r.node), r.asInt64);
        EXPECT_EQ(attempt<long long>(r.node), r.asInt64); // the word-sized type follows the same rule
        EXPECT_EQ(attempt<std::int32_t>(r.node), r.asInt32);
        EXPECT_EQ(attempt<std::uint32_t>(r.node), r.asUInt32);
    }
}

// A double just above the largest float is rounded to the nearest float, so it does not turn into
// infinity until it is half a step away.
TEST(DictionaryDecoder, FloatRoundsAtTheTopOfItsRange) {
    const double maxFloat = std::numeric_limits<float>::max();
    // Floats at the top of the range are 2^104 apart, so half a step is 2^103.
    const double halfUlp = std::ldexp(1.0, 103);
    // A quarter step above the maximum is nearer to the maximum than to the next step, 2^128, so
    // it rounds back.
    EXPECT_EQ(decodeTree<float>(AnyValue::number(maxFloat + halfUlp / 2)), std::numeric_limits<float>::max());
    // Exactly half way the tie goes to the even neighbour, which would be 2^128. A float can't
    // hold that, so the result is infinity.
    EXPECT_TRUE(std::isinf(decodeTree<float>(AnyValue::number(maxFloat + halfUlp))));
    EXPECT_EQ(decodeTree<float>(AnyValue::number(-(maxFloat + halfUlp / 2))),
              -std::numeric_limits<float>::max());
}

// Range checks at the edges of the types that the table leaves out.
TEST(DictionaryDecoder, NarrowAndUnsignedIntegerRequests) {
    // All 64 bits set is 2^64 - 1, above the Int64 range, so it must pass through without a signed
    // step in between.
    EXPECT_EQ(decodeTree<std::uint64_t>(AnyValue::uint64(~0ull)), ~0ull);
    EXPECT_EQ(decodeTree<std::uint64_t>(AnyValue::integer(5)), 5u);
    EXPECT_EQ(failure([] { decodeTree<std::uint64_t>(AnyValue::integer(-1)); }).debugDescription(),
              "DictionaryDecoder: cannot decode UInt64 from Int64");
    // -32768 is the lowest Int16, and 32768 below is one past the highest.
    EXPECT_EQ(decodeTree<std::int16_t>(AnyValue::integer(-32768)), -32768);
    EXPECT_EQ(failure([] { decodeTree<std::int16_t>(AnyValue::integer(32768)); }).debugDescription(),
              "DictionaryDecoder: cannot decode Int16 from Int64");
    // True is refused although 1 would fit: a Bool is not treated as a number for any integer
    // width.
    EXPECT_EQ(failure([] { decodeTree<std::uint8_t>(AnyValue::boolean(true)); }).debugDescription(),
              "DictionaryDecoder: cannot decode UInt8 from Bool");
}

namespace {

// The smallest record: one required field. It shows how a type takes part in decoding, through a
// static decode that opens the keyed container and fills its fields.
struct Counted {
    std::int32_t count = 0;
    static Counted decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Counted r;
        c("count", r.count);
        return r;
    }
};

// Shows the three ways to ask for a key: required, optional, and with a default.
struct Named {
    std::string name;
    std::optional<std::string> nick;
    double ratio = 1.5;
    static Named decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Named r;
        // Two arguments and a plain field make the key required, so both a missing key and a null
        // are errors.
        c("name", r.name);
        // The optional field makes the key optional: missing or null leaves it empty.
        c("nick", r.nick);
        // The third argument is the value used when the key is missing or null.
        c("ratio", r.ratio, 1.5);
        return r;
    }
};

} // namespace

TEST(DictionaryDecoder, RequiredOptionalAndDefaultedKeys) {
    EXPECT_EQ(decodeTree<Counted>(json(R"({"count":3})")).count, 3);
    // 3.9 is cut to 3 as in the table, and a key the record does not ask for causes no error.
    EXPECT_EQ(decodeTree<Counted>(json(R"({"count":3.9,"other":"ignored"})")).count, 3);
    // One more than the largest Int32. The path ends with the key, because the value was found and
    // only its conversion failed.
    expectError(failure([] { decodeTree<Counted>(json(R"({"count":2147483648})")); }), Kind::typeMismatch,
                "Int32", {"count"}, "DictionaryDecoder: cannot decode Int32 from Int64");
    expectError(failure([] { decodeTree<Counted>(json(R"({"count":true})")); }), Kind::typeMismatch, "Int32",
                {"count"}, "DictionaryDecoder: cannot decode Int32 from Bool");
    expectError(failure([] { decodeTree<Counted>(json(R"({"count":"3"})")); }), Kind::typeMismatch, "Int32",
                {"count"}, "DictionaryDecoder: cannot decode Int32 from String");

    // A null under a required key has its own kind, and the path includes the key. With the key
    // missing altogether, as in the next check, the path stops at the enclosing record.
    expectError(failure([] { decodeTree<Named>(json(R"({"name":null})")); }), Kind::valueNotFound, "String",
                {"name"}, "null for key name");
    expectError(failure([] { decodeTree<Named>(json(R"({})")); }), Kind::keyNotFound, "name", {},
                "no value for key name");
    // With an empty path the description is just the message, without the "(at ...)" part that a
    // nested failure gets.
    EXPECT_EQ(failure([] { decodeTree<Named>(json(R"({})")); }).description(), "no value for key name");

    Named a = decodeTree<Named>(json(R"({"name":"n","nick":null,"ratio":null})"));
    EXPECT_EQ(a.name, "n");
    EXPECT_FALSE(a.nick);
    EXPECT_EQ(a.ratio, 1.5);
    // The stored order differs from the order in which decode asks for the keys.
    Named b = decodeTree<Named>(json(R"({"ratio":2,"nick":"k","name":"n"})"));
    EXPECT_EQ(b.nick, "k");
    EXPECT_EQ(b.ratio, 2.0);
    // A present optional or defaulted value of the wrong kind still fails.
    expectError(failure([] { decodeTree<Named>(json(R"({"name":"n","nick":5})")); }), Kind::typeMismatch,
                "String", {"nick"}, "DictionaryDecoder: cannot decode String from Int64");
    expectError(failure([] { decodeTree<Named>(json(R"({"name":"n","ratio":"2"})")); }), Kind::typeMismatch,
                "Double", {"ratio"}, "DictionaryDecoder: cannot decode Double from String");
    // The record itself must be a dictionary.
    expectError(failure([] { decodeTree<Named>(json(R"([])")); }), Kind::typeMismatch, "Dictionary", {},
                "DictionaryDecoder: cannot decode Dictionary from Array");
}

// Queries on a keyed container directly, without a record type in between.
TEST(DictionaryDecoder, KeyedContainerQueries) {
    AnyValue tree = json(R"({"n":null,"v":1,"d":{"x":2},"l":[3]})");
    // The empty link makes this decoder the root, so paths start with the first key below it.
    DictionaryDecoder d(tree, CodingPathLink{});
    auto c = d.keyed();
    EXPECT_TRUE(c.contains("n"));
    EXPECT_TRUE(c.decodeNil("n"));
    EXPECT_FALSE(c.contains("missing"));
    // A missing key also counts as nil, so only contains can tell it from a stored null.
    EXPECT_TRUE(c.decodeNil("missing"));
    EXPECT_FALSE(c.decodeNil("v"));
    // The key with the null value is counted too.
    EXPECT_EQ(c.allKeys().size(), 4u);

    // A nested container carries the path it was reached by, so a failure inside it names both "d"
    // and "x".
    auto nested = c.nestedKeyed("d");
    EXPECT_EQ(nested.decode<std::int64_t>("x"), 2);
    EXPECT_EQ(nested.codingPath(), Path{"d"});
    expectError(failure([&] { nested.decode<std::string>("x"); }), Kind::typeMismatch, "String", {"d", "x"},
                "DictionaryDecoder: cannot decode String from Int64");
    auto list = c.nestedUnkeyed("l");
    EXPECT_EQ(list.decode<std::int32_t>(), 3);
    expectError(failure([&] { c.nestedKeyed("missing"); }), Kind::keyNotFound, "missing", {},
                "no value for key missing");
    // A null where a container is needed is a type mismatch, unlike the valueNotFound that a plain
    // required value gives.
    expectError(failure([&] { c.nestedKeyed("n"); }), Kind::typeMismatch, "Dictionary", {"n"},
                "DictionaryDecoder: cannot decode Dictionary from Null");
    expectError(failure([&] { c.nestedUnkeyed("d"); }), Kind::typeMismatch, "Array", {"d"},
                "DictionaryDecoder: cannot decode Array from Dictionary");
    expectError(failure([&] { c.superDecoder("missing"); }), Kind::keyNotFound, "missing", {},
                "no value for key missing");
    // With a key, superDecoder gives a decoder for that key's node without opening it as a
    // container, so it can be read as a single value. The stored integer 1 is then read as a
    // double.
    auto sub = c.superDecoder("v");
    EXPECT_EQ(sub.codingPath(), Path{"v"});
    EXPECT_EQ(sub.singleValue().decode<double>(), 1.0);
    // Without a key it stands at the container's own node, here the whole tree.
    EXPECT_EQ(c.superDecoder().value(), tree);
}

// Keys asked for in the stored order are found at the next entry; any other
// order (back, repeated, skipped, a key the next entry's text only resembles)
// must find the same values.
TEST(DictionaryDecoder, KeysAreFoundInAnyOrder) {
    // The keys are chosen to be mixed up easily: "a" is a prefix of "ab", and "a", "b" and "c"
    // have the same length.
    const AnyValue tree = json(R"({"a":1,"ab":2,"b":3,"c":4})");
    const struct {
        const char *what;
        std::vector<std::string> asked;
        std::vector<std::string> expected; // the values, or "-" when absent
    } cases[] = {
        {"stored order", {"a", "ab", "b", "c"}, {"1", "2", "3", "4"}},
        {"backwards", {"c", "b", "ab", "a"}, {"4", "3", "2", "1"}},
        {"repeated", {"b", "b", "c", "c", "a"}, {"3", "3", "4", "4", "1"}},
        {"skipping", {"ab", "c", "a", "b"}, {"2", "4", "1", "3"}},
        {"same length, other text", {"a", "c", "ab", "b"}, {"1", "4", "2", "3"}},
        {"absent between", {"a", "x", "ab", "abc", "b"}, {"1", "-", "2", "-", "3"}},
        {"a prefix of the next key", {"a", "a", "ab"}, {"1", "1", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new container, so the position reached in one case can't help or
        // disturb the next.
        DictionaryDecoder d(tree, CodingPathLink{});
        auto keyed = d.keyed();
        std::vector<std::string> got;
        for (const std::string &key : c.asked) {
            // The tree holds no nulls, so an empty result can only mean that the key is absent.
            std::optional<std::int64_t> v = keyed.decodeIfPresent<std::int64_t>(key);
            got.push_back(v ? std::to_string(*v) : "-");
        }
        EXPECT_EQ(got, c.expected);
    }
}

// An unkeyed container is a cursor over the list. Each successful read moves it on by one element,
// and so does a failed decode, while a decodeNil that finds no null leaves it in place.
TEST(DictionaryDecoder, UnkeyedContainerWalksItsList) {
    AnyValue empty = json("[]");
    DictionaryDecoder de(empty, CodingPathLink{});
    auto e = de.unkeyed();
    // An empty list is at its end from the start. The two gentle queries then return false or
    // nothing; only decode throws.
    EXPECT_TRUE(e.isAtEnd());
    EXPECT_FALSE(e.decodeNil());
    EXPECT_FALSE(e.decodeIfPresent<std::int64_t>());
    // Past the end the error names "Any" and not the requested Int64.
    expectError(failure([&] { e.decode<std::int64_t>(); }), Kind::valueNotFound, "Any", {},
                "unkeyed container is at end");

    AnyValue tree = json(R"([null, 1, "x", null, {"count": 4}, [5]])");
    DictionaryDecoder d(tree, CodingPathLink{});
    auto u = d.unkeyed();
    EXPECT_EQ(u.count(), 6);
    EXPECT_TRUE(u.decodeNil());  // takes the null
    EXPECT_FALSE(u.decodeNil()); // does not take the 1
    // Only the null at index 0 has been taken; the refused decodeNil did not move the cursor past
    // the 1.
    EXPECT_EQ(u.currentIndex(), 1);
    EXPECT_EQ(u.decodeIfPresent<std::int64_t>(), 1);
    // A failing element is taken all the same.
    expectError(failure([&] { u.decode<std::int64_t>(); }), Kind::typeMismatch, "Int64", {},
                "DictionaryDecoder: cannot decode Int64 from String");
    // The cursor was at 2, on "x". The failed decode still moved it on, so the next read starts at
    // the null at index 3.
    EXPECT_EQ(u.currentIndex(), 3);
    EXPECT_FALSE(u.decodeIfPresent<std::string>()); // null: taken, absent
    // Opening a nested container takes its element as well: the dictionary at index 4 here, then
    // the list at index 5, which leaves the outer cursor at the end.
    auto k = u.nestedKeyed();
    EXPECT_EQ(k.decode<std::int32_t>("count"), 4);
    auto inner = u.nestedUnkeyed();
    EXPECT_EQ(inner.decode<std::int64_t>(), 5);
    EXPECT_TRUE(u.isAtEnd());
    // A plain null element where a value is needed is a mismatch, not "not found".
    AnyValue nulls = json("[null]");
    expectError(failure([&] { decodeTree<std::vector<std::string>>(nulls); }), Kind::typeMismatch, "String",
                {}, "DictionaryDecoder: cannot decode String from Null");
    // Optional elements accept the null, so the list keeps its length with one empty entry.
    EXPECT_EQ(decodeTree<std::vector<std::optional<std::string>>>(nulls).size(), 1u);
}

// One bad element fails the whole list. The error carries the key of the list but not the position
// of the element.
TEST(DictionaryDecoder, ListsDecodeWholeOrFailWithTheListsPath) {
    struct Flags {
        std::vector<std::int64_t> flags;
        std::vector<std::string> names;
        static Flags decode(const DictionaryDecoder &d) {
            auto c = d.keyed();
            Flags r;
            c("flags", r.flags);
            c("names", r.names, std::vector<std::string>{});
            return r;
        }
    };
    Flags ok = decodeTree<Flags>(json(R"({"flags":[1,2,3],"names":["a","b"]})"));
    EXPECT_EQ(ok.flags, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ok.names, (std::vector<std::string>{"a", "b"}));
    // Elements of other widths go through the element rule.
    AnyDict mixed;
    // Nodes of three different number kinds in one list. Each converts by the same rules as a
    // single value, so 3.5 becomes 3.
    mixed.set("flags", AnyValue::list({AnyValue::int32(1), AnyValue::uint32(2), AnyValue::number(3.5)}));
    EXPECT_EQ(decodeTree<Flags>(AnyValue::dict(mixed)).flags, (std::vector<std::int64_t>{1, 2, 3}));

    // The second element is at fault, yet the path is just "flags".
    expectError(failure([] { decodeTree<Flags>(json(R"({"flags":[1,"x"]})")); }), Kind::typeMismatch, "Int64",
                {"flags"}, "DictionaryDecoder: cannot decode Int64 from String");
    expectError(failure([] { decodeTree<Flags>(json(R"({"flags":[],"names":["a",2]})")); }),
                Kind::typeMismatch, "String", {"names"},
                "DictionaryDecoder: cannot decode String from Int64");
    // When the node is not a list at all, the message names the full type Array<Int64>, not the
    // element type.
    expectError(failure([] { decodeTree<Flags>(json(R"({"flags":{}})")); }), Kind::typeMismatch,
                "Array<Int64>", {"flags"}, "DictionaryDecoder: cannot decode Array<Int64> from Dictionary");
}

// A small walk-shaped tree: a track holding clips, each with a nested rate
// record, an optional source reference and a list of gain points.
namespace {

// Both fields are required once a rate record is present. The initial values 0 and 1 are seen only
// when the whole record is absent and the caller supplies Rate{} as its default.
struct Rate {
    std::int32_t num = 0, den = 1;
    static Rate decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Rate r;
        c("num", r.num);
        c("den", r.den);
        return r;
    }
};

// The slot number is unsigned, so a negative one is refused as a type mismatch and does not wrap
// to a large value.
struct Source {
    std::string hex;
    std::uint32_t slotID = 0;
    static Source decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Source r;
        c("hex", r.hex);
        c("slot_id", r.slotID);
        return r;
    }
};

// Only start and length are required. The other fields are optional or have a default, so a clip
// may leave them out or set them to null.
struct Clip {
    static constexpr std::string_view codingName = "Clip";
    std::string name;
    std::int64_t start = 0, length = 0;
    Rate editRate;
    std::optional<Source> source;
    std::vector<double> gain;
    bool muted = false;
    static Clip decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Clip r;
        c("name", r.name, "");
        c("start", r.start);
        c("length", r.length);
        // The default stands in for a missing or null record only. A record that is present but
        // broken still fails, with its own key in the path.
        c("edit_rate", r.editRate, Rate{});
        c("source", r.source);
        c("gain", r.gain, std::vector<double>{});
        c("muted", r.muted, false);
        return r;
    }
};

// All three keys are required. A track without clips must still hold an empty list.
struct Track {
    static constexpr std::string_view codingName = "Track";
    std::string name;
    std::int64_t slotID = 0;
    std::vector<Clip> clips;
    static Track decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Track r;
        c("name", r.name);
        c("slot_id", r.slotID);
        c("clips", r.clips);
        return r;
    }
};

struct Walk {
    std::vector<Track> tracks;
    static Walk decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Walk r;
        c("tracks", r.tracks);
        return r;
    }
};

// The first clip has a rate, a source and gain points but leaves out muted. The second has a null
// name and source, no rate and no gain. Between them they cover the present, null and missing
// forms, and schema_version is a key no record asks for.
const char *kWalk = R"({
  "schema_version": 1,
  "tracks": [
    {"name": "A1", "slot_id": 2, "clips": [
      {"name": "door", "start": 0, "length": 48, "edit_rate": {"num": 24, "den": 1},
       "source": {"hex": "0a", "slot_id": 1}, "gain": [0.5, 1]},
      {"name": null, "start": 48, "length": 12, "source": null, "muted": true}
    ]},
    {"name": "A2", "slot_id": 3, "clips": []}
  ]
})";

} // namespace

// Decodes through four levels of records and checks both the stored values and the defaults.
TEST(DictionaryDecoder, WalkShapedTreeDecodes) {
    Walk w = decodeTree<Walk>(json(kWalk));
    ASSERT_EQ(w.tracks.size(), 2u);
    const Track &a1 = w.tracks[0];
    EXPECT_EQ(a1.name, "A1");
    EXPECT_EQ(a1.slotID, 2);
    ASSERT_EQ(a1.clips.size(), 2u);
    EXPECT_EQ(a1.clips[0].editRate.num, 24);
    ASSERT_TRUE(a1.clips[0].source);
    EXPECT_EQ(a1.clips[0].source->hex, "0a");
    EXPECT_EQ(a1.clips[0].gain, (std::vector<double>{0.5, 1.0}));
    // The stored name is null, so the default empty text is used.
    EXPECT_EQ(a1.clips[1].name, "");
    EXPECT_FALSE(a1.clips[1].source);
    // The second clip has no edit_rate, so the denominator comes from the default Rate{}.
    EXPECT_EQ(a1.clips[1].editRate.den, 1);
    EXPECT_TRUE(a1.clips[1].muted);
    EXPECT_TRUE(w.tracks[1].clips.empty());
}

// Each case damages the first clip in one way and checks that the failure carries the keys from
// the root down to the damage.
TEST(DictionaryDecoder, BrokenWalkTreesFailWithTheirKeyPath) {
    struct Case {
        const char *what;
        // Changes the given clip in place, before the tree is decoded.
        std::function<void(AnyDict &clip)> breakClip;
        Kind kind;
        std::string typeOrKey;
        Path path;
        std::string message;
    };
    // Paths hold keys only, so the first clip of the first track is just "tracks", "clips". A
    // missing key ends the path at its record, while a null or a wrong type adds the key itself:
    // compare "missing start" with "null length".
    const std::vector<Case> cases = {
        {"missing start",
         [](AnyDict &c) { c.erase("start"); },
         Kind::keyNotFound,
         "start",
         {"tracks", "clips"},
         "no value for key start"},
        {"null length",
         [](AnyDict &c) { c.set("length", AnyValue::null()); },
         Kind::valueNotFound,
         "Int64",
         {"tracks", "clips", "length"},
         "null for key length"},
        {"start as digits",
         [](AnyDict &c) { c.set("start", AnyValue::text("0")); },
         Kind::typeMismatch,
         "Int64",
         {"tracks", "clips", "start"},
         "DictionaryDecoder: cannot decode Int64 from String"},
        {"rate too large",
         [](AnyDict &c) { c.find("edit_rate")->asDict()->set("num", AnyValue::integer(1ll << 40)); },
         Kind::typeMismatch,
         "Int32",
         {"tracks", "clips", "edit_rate", "num"},
         "DictionaryDecoder: cannot decode Int32 from Int64"},
        {"rate as number",
         [](AnyDict &c) { c.set("edit_rate", AnyValue::integer(24)); },
         Kind::typeMismatch,
         "Dictionary",
         {"tracks", "clips", "edit_rate"},
         "DictionaryDecoder: cannot decode Dictionary from Int64"},
        {"source slot negative",
         [](AnyDict &c) { c.find("source")->asDict()->set("slot_id", AnyValue::integer(-1)); },
         Kind::typeMismatch,
         "UInt32",
         {"tracks", "clips", "source", "slot_id"},
         "DictionaryDecoder: cannot decode UInt32 from Int64"},
        {"source without hex",
         [](AnyDict &c) { c.find("source")->asDict()->erase("hex"); },
         Kind::keyNotFound,
         "hex",
         {"tracks", "clips", "source"},
         "no value for key hex"},
        {"gain point as text",
         [](AnyDict &c) { c.find("gain")->asList()->push_back(AnyValue::text("1")); },
         Kind::typeMismatch,
         "Double",
         {"tracks", "clips", "gain"},
         "DictionaryDecoder: cannot decode Double from String"},
        {"muted as integer",
         [](AnyDict &c) { c.set("muted", AnyValue::integer(1)); },
         Kind::typeMismatch,
         "Bool",
         {"tracks", "clips", "muted"},
         "DictionaryDecoder: cannot decode Bool from Int64"},
        {"clip is a list",
         [](AnyDict &c) { c = AnyDict(); },
         Kind::keyNotFound,
         "start",
         {"tracks", "clips"},
         "no value for key start"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The tree is parsed again for each case, so that one change does not carry over into the
        // next.
        AnyValue tree = json(kWalk);
        // These references reach into the tree itself. Working on copies would leave the tree
        // whole, and nothing would fail.
        AnyDict &track = *(*tree.asDict()->find("tracks")->asList())[0].asDict();
        // It has to be the first clip: several cases look up its rate, source and gain, and the
        // second clip has no such records.
        AnyDict &clip = *(*track.find("clips")->asList())[0].asDict();
        k.breakClip(clip);
        expectError(failure([&] { decodeTree<Walk>(tree); }), k.kind, k.typeOrKey, k.path, k.message);
    }
    // The description names the path for people reading logs.
    AnyValue tree = json(kWalk);
    (*tree.asDict()->find("tracks")->asList())[1].asDict()->set("slot_id", AnyValue::boolean(true));
    // The description adds the path joined with dots. The damage is in the second track, but again
    // no index shows.
    EXPECT_EQ(failure([&] { decodeTree<Walk>(tree); }).description(),
              "DictionaryDecoder: cannot decode Int64 from Bool (at tracks.slot_id)");
}

namespace {

// A record that counts its decodes and asks to be decoded once per shared node.
struct SharedSource {
    static constexpr std::string_view codingName = "SharedSource";
    // Opts the type in to being decoded once per shared node. It has an effect only while a
    // SharedDecodeMemo is alive.
    static constexpr bool decodesSharedOnce = true;
    // The counter belongs to the type and keeps its value between decodes, so it is set back to 0
    // before each measurement.
    static inline int decodes = 0;
    std::string hex;
    std::int64_t slot = 0;
    static SharedSource decode(const DictionaryDecoder &d) {
        // Counts runs of decode, not values: a copy handed out by the memo does not raise it.
        ++decodes;
        auto c = d.keyed();
        SharedSource s;
        c("hex", s.hex);
        c("slot", s.slot);
        return s;
    }
};

// Builds the same content either as a shared node, whose copies refer to one dictionary, or as an
// ordinary one that the memo does not recognize.
AnyValue sourceNode(bool shared, std::int64_t slot) {
    AnyDict d;
    d.set("hex", AnyValue::text("0a"));
    d.set("slot", AnyValue::integer(slot));
    return shared ? AnyValue::sharedDict(std::move(d)) : AnyValue::dict(std::move(d));
}

} // namespace

TEST(DictionaryDecoder, SharedRecordsDecodeOncePerMemo) {
    const AnyValue shared = sourceNode(true, 3);
    const AnyValue other = sourceNode(true, 4);
    // Five elements: one shared node three times, an ordinary node with equal content, and a
    // second shared node.
    const AnyValue list = AnyValue::list({shared, sourceNode(false, 3), shared, other, shared});
    const auto slots = [](const std::vector<SharedSource> &v) {
        std::vector<std::int64_t> out;
        for (const auto &s : v)
            out.push_back(s.slot);
        return out;
    };

    SharedSource::decodes = 0;
    const auto plain = decodeTree<std::vector<SharedSource>>(list);
    // Without a memo, the type's wish to be decoded once changes nothing: every element is
    // decoded.
    EXPECT_EQ(SharedSource::decodes, 5);
    {
        // Being alive is enough: the memo is not passed to decodeTree, which finds it as the
        // active one.
        SharedDecodeMemo memo;
        SharedSource::decodes = 0;
        const auto remembered = decodeTree<std::vector<SharedSource>>(list);
        // The memo may change how often decode runs, but not the values or their order.
        EXPECT_EQ(slots(remembered), slots(plain));
        EXPECT_EQ(remembered[2].hex, "0a");
        // The shared node once, the owned one, the other shared node once.
        EXPECT_EQ(SharedSource::decodes, 3);
        // A node changed through asDict() is its own again, and decoded anew.
        AnyValue changed = shared;
        // asDict() gives write access, so the changed copy parts from the shared node. An answer
        // from the memo would still say 3 here.
        changed.asDict()->set("slot", AnyValue::integer(9));
        EXPECT_EQ(decodeTree<SharedSource>(changed).slot, 9);
    }
    // The memo stops being active when its scope ends, and decoding goes back to five runs for the
    // list.
    EXPECT_EQ(SharedDecodeMemo::active(), nullptr);
    SharedSource::decodes = 0;
    decodeTree<std::vector<SharedSource>>(list);
    EXPECT_EQ(SharedSource::decodes, 5);
}

namespace {

// A shared record that counts its live copies, to tell when the memo lets
// go of the value it decoded.
struct CountedSource {
    static constexpr std::string_view codingName = "CountedSource";
    static constexpr bool decodesSharedOnce = true;
    // One counter shows how often decode ran, the other how many objects exist now, including a
    // copy held inside the memo.
    static inline int decodes = 0;
    static inline int alive = 0;
    std::int64_t slot = 0;
    CountedSource() { ++alive; }
    // Declaring the copy constructor leaves the type without a move constructor, so moves become
    // copies and are counted here too.
    CountedSource(const CountedSource &other) : slot(other.slot) { ++alive; }
    // Assignment changes the value of an existing object and creates none, so it must leave the
    // count alone.
    CountedSource &operator=(const CountedSource &) = default;
    ~CountedSource() { --alive; }
    static CountedSource decode(const DictionaryDecoder &d) {
        ++decodes;
        auto c = d.keyed();
        CountedSource s;
        c("slot", s.slot);
        return s;
    }
};

} // namespace

// A memo told to forget lets go of what it decoded, while the copies handed
// out stay whole, and a node met again (the same one, or a new one at the
// address a dropped node had) is decoded anew rather than answered from the
// forgotten table.
TEST(DictionaryDecoder, ForgottenMemoDecodesAnewAndKeepsHandedOutValues) {
    CountedSource::decodes = 0;
    // Held in an optional so that the test can end the memo's life at a chosen point, before the
    // last check.
    std::optional<SharedDecodeMemo> memo(std::in_place);
    AnyDict d;
    d.set("slot", AnyValue::integer(7));
    // Also in an optional, so that the node can be dropped later while the memo lives on.
    std::optional<AnyValue> node(AnyValue::sharedDict(std::move(d)));
    // Both elements refer to one node, so decode runs once and the second element is a copy. The
    // list itself is a temporary and is gone after this line.
    const auto first = decodeTree<std::vector<CountedSource>>(AnyValue::list({*node, *node}));
    EXPECT_EQ(CountedSource::decodes, 1);
    // Taken after all temporary copies are gone, so a later difference can only come from the
    // memo.
    const int aliveBefore = CountedSource::alive;

    memo->forget();
    // The memo's own value is gone; the two copies remain.
    EXPECT_EQ(CountedSource::alive, aliveBefore - 1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].slot, 7);
    EXPECT_EQ(first[1].slot, 7);

    EXPECT_EQ(decodeTree<CountedSource>(*node).slot, 7);
    EXPECT_EQ(CountedSource::decodes, 2);
    // Still remembering after a forget: the node is decoded once more only.
    EXPECT_EQ(decodeTree<CountedSource>(*node).slot, 7);
    EXPECT_EQ(CountedSource::decodes, 2);

    // A node made after the old one is dropped may take its address: it is
    // read as itself.
    memo->forget();
    // The memo must forget before the node goes. Otherwise an entry for the old node could answer
    // for a new one at the same address.
    node.reset();
    AnyDict e;
    e.set("slot", AnyValue::integer(9));
    const AnyValue other = AnyValue::sharedDict(std::move(e));
    // 9 comes from the new node; a stale answer would be 7.
    EXPECT_EQ(decodeTree<CountedSource>(other).slot, 9);
    memo.reset();
    EXPECT_EQ(SharedDecodeMemo::active(), nullptr);
}

// A shared node that can't be decoded must fail each time it is met, with the path of that place
// and not the path of the first failure.
TEST(DictionaryDecoder, BadSharedRecordFailsAtEveryPathUnderAMemo) {
    AnyDict broken;
    // hex must be text. The missing slot does not matter, because hex is asked for first and the
    // decode stops there.
    broken.set("hex", AnyValue::integer(1));
    const AnyValue bad = AnyValue::sharedDict(std::move(broken));
    struct Holder {
        SharedSource a;
        static Holder decode(const DictionaryDecoder &d) {
            auto c = d.keyed();
            Holder h;
            c("a", h.a);
            return h;
        }
    };
    // One memo covers both rounds, so the second round meets a node that has already failed under
    // it.
    SharedDecodeMemo memo;
    for (const char *key : {"first", "second"}) {
        AnyDict outer;
        AnyDict inner;
        // The copy refers to the same shared node as in the other round; only the path to it
        // differs.
        inner.set("a", bad);
        outer.set(std::string(key), AnyValue::dict(std::move(inner)));
        auto e =
            failure([&] { decodeTree<std::map<std::string, Holder>>(AnyValue::dict(std::move(outer))); });
        // The key of the map is part of the path, unlike a position in a list, so the two rounds
        // must report different paths.
        expectError(e, Kind::typeMismatch, "String", {key, "a", "hex"},
                    "DictionaryDecoder: cannot decode String from Int64");
    }
}
