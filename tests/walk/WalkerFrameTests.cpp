// The walk context's value helpers and essence registration.
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

namespace {

// Sixty-four lowercase hex digits, 32 bytes, already in the form canonicalMobIDHex returns, so the
// constant serves as both input and expected result.
const std::string kDigits = "060a2b340101010101010f0013000000a1b2c3d4e5f60718293a4b5c6d7e8f90";

// Puts sep between groups of eight digits. The i > 0 test prevents a leading separator, so 64
// digits give eight groups and seven separators.
std::string dotted(const std::string &digits, char sep) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 8 == 0)
            out.push_back(sep);
        out.push_back(digits[i]);
    }
    return out;
}

// Works on a copy, so kDigits stays lowercase, and leaves digits and separators alone.
std::string upper(std::string s) {
    for (auto &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

// Known prefixes contain hex letters themselves, such as the e and d in "urn:smpte:umid:", so they
// must be removed whole or the digit count would pass 64. Case and separators do not matter, but
// any count other than 64 yields no value instead of a padded or shortened one.
TEST(CanonicalMobIDHex, AcceptsTheTextFormsOfOneMobID) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {"urn:smpte:umid:" + dotted(kDigits, '.'), kDigits},
        {"urn:smpte:umid:" + upper(dotted(kDigits, '.')), kDigits},
        {dotted(kDigits, '-'), kDigits},
        {"URN:X-AAF:MOBID:" + kDigits, kDigits},
        {"urn:smpte:" + kDigits, kDigits},
        {"0x" + kDigits, kDigits},
        {std::nullopt, std::nullopt},
        {kDigits.substr(1), std::nullopt}, // 63 digits
        {kDigits + "0", std::nullopt},     // 65 digits
        // "0X" in the middle is dropped with the zero, leaving 63 digits.
        {kDigits.substr(0, 10) + "0X" + kDigits.substr(11), std::nullopt},
        // An unknown prefix is scanned from its first byte: the d of "uuid" counts.
        {"urn:uuid:" + kDigits.substr(1), "d" + kDigits.substr(1)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalMobIDHex(c.text), c.expected) << c.text.value_or("<absent>");
}

// The sign ends up on the numerator and the greatest common divisor is taken out: -6/-4 becomes
// 3/2. A zero denominator bypasses the reduction, because dividing 5/0 by its divisor 5 would give
// 1/0 where 5/0 is expected.
TEST(RationalRecord, NormalisesSignsAndLowestTerms) {
    struct Case {
        std::int32_t n, d;
        std::int64_t num, den;
    } cases[] = {
        {48000, 1, 48000, 1}, {30000, 1001, 30000, 1001},
        {0, 0, 0, 0},         {5, 0, 5, 0},
        {-6, -4, 3, 2},       {6, -4, -3, 2},
        {0, 5, 0, 1},         {0, -5, 0, 1},
    };
    for (const auto &c : cases) {
        auto r = rationalRecord(aafv::Rational{c.n, c.d});
        ASSERT_TRUE(r) << c.n << "/" << c.d;
        EXPECT_EQ(r->keys(), (std::vector<std::string>{"num", "den"}));
        EXPECT_EQ(r->find("num")->asInt()->value, c.num) << c.n << "/" << c.d;
        EXPECT_EQ(r->find("den")->asInt()->value, c.den) << c.n << "/" << c.d;
    }
    EXPECT_FALSE(rationalRecord(std::nullopt));
}

TEST(RationalRecord, ValueBeyondThirtyTwoBitsIsAbsent) {
    const auto min = std::numeric_limits<std::int32_t>::min();
    // Moving the sign to the numerator turns -2147483648/-1 into 2147483648, one more than a
    // 32-bit integer holds, so there is no record. With denominator 1 the same numerator still
    // fits.
    EXPECT_FALSE(rationalRecord(aafv::Rational{min, -1}));
    auto r = rationalRecord(aafv::Rational{min, 1});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("num")->asInt()->value, min);
}

// The digits are counted from the first significant one, not from the decimal point, so
// 123456789.6 rounds to a whole number. 1.5e-310 is subnormal: scaling it up to nine digits in one
// step would need a power of ten beyond the range of double.
TEST(RoundToNineDigits, KeepsNineSignificantDigits) {
    struct Case {
        double x, expected;
    } cases[] = {
        {0.123456789012, 0.123456789},
        {1234.56789012345, 1234.56789},
        {2.0000000005, 2.0},
        {123456789.6, 123456790.0},
        {-0.5, -0.5},
        {1e30, 1e30},
        {1e-20, 1e-20},
        {-0.0, 0.0},
        {1.5e-310, 1.5e-310},
    };
    for (const auto &c : cases) {
        auto r = roundToNineDigits(c.x);
        ASSERT_TRUE(r) << c.x;
        EXPECT_DOUBLE_EQ(*r, c.expected) << c.x;
        // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the sign of a zero result needs its
        // own check.
        EXPECT_FALSE(std::signbit(*r) && c.expected == 0.0);
    }
    EXPECT_FALSE(roundToNineDigits(std::nan("")));
    EXPECT_FALSE(roundToNineDigits(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(roundToNineDigits(std::nullopt));
}

TEST(GreatestCommonDivisor, IsNonNegative) {
    EXPECT_EQ(greatestCommonDivisor(-12, 18), 6);
    EXPECT_EQ(greatestCommonDivisor(7, 0), 7);
    EXPECT_EQ(greatestCommonDivisor(0, -9), 9);
    // The magnitude of the minimum is 2^63, which has no positive 64-bit signed counterpart, so
    // plain negation would overflow. 2^63 and 6 share only the factor 2.
    EXPECT_EQ(greatestCommonDivisor(std::numeric_limits<std::int64_t>::min(), 6), 2);
}

TEST(WalkerFrame, RegistersEssencesAndTheLastOneWinsAKey) {
    WalkContext context(nullptr);
    EssenceCatalog catalog;
    auto essence = [](const std::string &hex, std::int64_t slot) {
        AnyDict id;
        id.set("raw", AnyValue::text("urn"));
        id.set("hex", AnyValue::text(hex));
        AnyDict r;
        r.set("master_mob_id", AnyValue::dict(id));
        r.set("master_mob_slot_id", AnyValue::integer(slot));
        // A null source id gives the record no source key, which is why indexBySource stays empty
        // below.
        r.set("source_mob_id", AnyValue::null());
        r.set("source_mob_slot_id", AnyValue::integer(slot));
        return r;
    };
    catalog.add(essence("aa", 2));
    catalog.add(essence("aa", 2));
    catalog.add(essence("bb", 1));
    ASSERT_EQ(catalog.records.size(), 3u);
    EXPECT_EQ(catalog.records[2].find("index")->asInt()->value, 2);
    // Both "aa" records are kept, at positions 0 and 1, while their shared key now points to the
    // later one. The "index" field is set by add, since the lambda leaves it out.
    EXPECT_EQ((catalog.indexByMaster.at({"aa", 2})), 1);
    EXPECT_EQ((catalog.indexByMaster.at({"bb", 1})), 2);
    EXPECT_TRUE(catalog.indexBySource.empty());

    context.logWalkerError("emitClip", "boom");
    ASSERT_EQ(context.errors.size(), 1u);
    EXPECT_EQ(context.errors[0].keys(), (std::vector<std::string>{"_walk_error", "_at"}));
    EXPECT_EQ(*context.errors[0].find("_at")->asText(), "emitClip");
}

TEST(WrappingArithmetic, WrapsInsteadOfOverflowing) {
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(wrappingAdd(max, 1), min);
    EXPECT_EQ(wrappingSub(min, 1), max);
    // Twice the maximum is 2^64 - 2, which wraps to -2. The plain signed operators would be
    // undefined behaviour here.
    EXPECT_EQ(wrappingMul(max, 2), -2);
    EXPECT_EQ(wrappingNeg(min), min);
    EXPECT_EQ(unsignedMagnitude(min), 0x8000000000000000ull);
}
