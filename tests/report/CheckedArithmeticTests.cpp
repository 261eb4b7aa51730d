// Counts from a file can be anything. These tables hold the extreme ones
// (the 64-bit limits, 2^62 sample counts, non-finite seconds, rates n/0 and
// 0/0); the sanitizer build turns any overflow on the way into a failure.
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/RateText.h"
#include "Velloc/report/text/TimecodeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velloc;
using corvane::AAFParsedRational;

namespace {

// Large enough that adding it to itself gives 2^63, one more than int64Max, while -2 times it is
// exactly int64Min and still fits.
constexpr std::int64_t two62 = std::int64_t{1} << 62;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The checked functions answer an overflow with an empty optional, the saturating ones with the
// limit on the side of the true result. Both run on the same operands so that the two families
// cannot drift apart.
TEST(CheckedArithmetic, SumsAndProducts) {
    using O = std::optional<std::int64_t>;
    struct Case {
        std::int64_t a, b;
        O sum, difference, product;
        std::int64_t saturatedSum, saturatedDifference, saturatedProduct;
    };
    // The saturated side depends on the operation, not just on the operands: int64Min and -1 add
    // up to less than int64Min and clamp there, but their product is +2^63 and clamps to int64Max.
    // In the last row, 0 - int64Min is also +2^63, so the difference has no value and saturates
    // upwards.
    const Case cases[] = {
        {2, 3, 5, -1, 6, 5, -1, 6},
        {int64Max, 1, O{}, int64Max - 1, int64Max, int64Max, int64Max - 1, int64Max},
        {int64Min, -1, O{}, int64Min + 1, O{}, int64Min, int64Min + 1, int64Max},
        {int64Min, 1, int64Min + 1, O{}, int64Min, int64Min + 1, int64Min, int64Min},
        {two62, 2, two62 + 2, two62 - 2, O{}, two62 + 2, two62 - 2, int64Max},
        {two62, -2, two62 - 2, two62 + 2, -2 * two62, two62 - 2, two62 + 2, -2 * two62},
        {two62, two62, O{}, 0, O{}, int64Max, 0, int64Max},
        {0, int64Min, int64Min, O{}, 0, int64Min, int64Max, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(checkedAdd(c.a, c.b), c.sum);
        EXPECT_EQ(checkedSubtract(c.a, c.b), c.difference);
        EXPECT_EQ(checkedMultiply(c.a, c.b), c.product);
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.saturatedSum);
        EXPECT_EQ(saturatingSubtract(c.a, c.b), c.saturatedDifference);
        EXPECT_EQ(saturatingMultiply(c.a, c.b), c.saturatedProduct);
    }
    // The result is unsigned because the magnitude of int64Min, 2^63, has no signed 64-bit form;
    // negating it as a signed value would overflow.
    EXPECT_EQ(magnitude(int64Min), std::uint64_t{1} << 63);
    EXPECT_EQ(magnitude(int64Max), static_cast<std::uint64_t>(int64Max));
    EXPECT_EQ(magnitude(-5), 5u);
}

TEST(CheckedArithmetic, RoundingDoubles) {
    using O = std::optional<std::int64_t>;
    struct Case {
        double x;
        O rounded;
        std::int64_t saturated;
    };
    // Halves round away from zero, so 0.5 gives 1 and -2.5 gives -3. NaN has no side to clamp to
    // and saturates to 0. The last row is 2^63 - 1024, the largest double below 2^63, so it must
    // still convert exactly.
    const Case cases[] = {
        {0.5, 1, 1},
        {-0.5, -1, -1},
        {2.4999, 2, 2},
        {-2.5, -3, -3},
        {nan, O{}, 0},
        {inf, O{}, int64Max},
        {-inf, O{}, int64Min},
        {1e300, O{}, int64Max},
        {-1e300, O{}, int64Min},
        // 2^63 is just out of range; -2^63 is in it.
        {9223372036854775808.0, O{}, int64Max},
        {-9223372036854775808.0, int64Min, int64Min},
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(roundedToInt64(c.x), c.rounded);
        EXPECT_EQ(saturatingRound(c.x), c.saturated);
    }
}

// Every count and rate formatter over every extreme count and rate: no
// overflow anywhere (the sanitizer build would stop), and texts of the
// expected shape.
TEST(CheckedArithmetic, FormattersOnExtremeInputs) {
    const std::int64_t counts[] = {int64Min, int64Min + 1, -two62, -1, 0, 1, two62, int64Max - 1, int64Max};
    const std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    const std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
    // The list mixes usable rates with zero denominators, a zero numerator and negative parts.
    // int32Min stands on either side and over -1 because its negation does not fit in 32 bits.
    const AAFParsedRational rates[] = {
        {0, 0},
        {25, 0},
        {-25, 0},
        {0, 25},
        {48000, 1},
        {30000, 1001},
        {1, int32Max},
        {int32Max, 1},
        {int32Min, 1},
        {1, int32Min},
        {int32Min, int32Min},
        {int32Min, -1},
        {int32Max, int32Max - 1},
    };
    const std::int64_t fpsValues[] = {int64Min, -30, 0, 1, 2, 25, 30, 60, two62, int64Max};

    // The least length of 11 is eight characters for hh:mm:ss, one separator and two digits. A
    // minus is accepted only as the first character, so a field that came out negative, as in
    // 00:-1, fails the character check. Hours may grow beyond two digits.
    auto isTimecodeShape = [](const std::string &text, char last) {
        // sign, then at least "hh:mm:ss" and a separator and digits
        const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
        return text.size() >= start + 11 &&
               text.find_first_not_of("0123456789:;.", start) == std::string::npos &&
               text.rfind(last) != std::string::npos;
    };
    for (const std::int64_t v : counts) {
        for (const AAFParsedRational &r : rates) {
            SCOPED_TRACE(testing::Message() << v << " @" << r.num << "/" << r.den);
            EXPECT_TRUE(isTimecodeShape(timecodeFromEditUnits(v, r), ':'));
            EXPECT_TRUE(isTimecodeShape(clockFromEditUnits(v, r), '.'));
            // Each count is converted between every pair of the 13 rates, a rate to itself
            // included: 9 counts make 1,521 conversions.
            for (const AAFParsedRational &to : rates) {
                const std::int64_t converted = convertEditUnits(v, r, to);
                // The sign follows the count; invalid rates give 0.
                if (v == 0 || !isValidRate(r) || !isValidRate(to)) {
                    EXPECT_EQ(converted, 0);
                } else {
                    // Zero is a valid result for a non-zero count: one unit at 48000/1 is far less
                    // than one unit at 1/int32Max. The sign is compared only when something is
                    // left.
                    EXPECT_TRUE(converted == 0 || (converted < 0) == (v < 0));
                }
            }
        }
        for (const std::int64_t fps : fpsValues) {
            SCOPED_TRACE(testing::Message() << v << " @" << fps << " fps");
            EXPECT_TRUE(isTimecodeShape(timecodeString(v, fps, false), ':'));
            // The semicolon follows the drop flag alone and is expected even for fps values of 0
            // or below.
            EXPECT_TRUE(isTimecodeShape(timecodeString(v, fps, true), ';'));
            const std::int64_t adjusted = dropFrameAdjusted(v, fps);
            // Renumbering only ever adds frames to a non-negative count.
            if (v >= 0) {
                EXPECT_GE(adjusted, v);
            }
        }
        // A 2^62-sample essence at any bit depth and rate.
        EXPECT_TRUE(formatSummary("WAV", v, v).has_value() == (v >= 1));
    }
    // Invalid rates still get a text, so a caller can print the result without testing the rate
    // first.
    for (const AAFParsedRational &r : rates) {
        EXPECT_FALSE(rationalText(r).empty());
        EXPECT_NE(frameRateText(r).find(" fps"), std::string::npos);
    }

    // Finite values too large for the formatter clamp to 64 bits of milliseconds: int64Max is
    // 9223372036854775807 ms, which reads 2562047788015:12:55.807, and int64Min ends in .808. 1e15
    // seconds are 1e18 ms and still fit. Non-finite values read as zero, and neither the smallest
    // positive double nor -0.0 leaves a sign or a digit behind.
    const std::pair<double, std::string> seconds[] = {
        {nan, "00:00:00.000"},
        {inf, "00:00:00.000"},
        {-inf, "00:00:00.000"},
        {std::numeric_limits<double>::max(), "2562047788015:12:55.807"},
        {std::numeric_limits<double>::lowest(), "-2562047788015:12:55.808"},
        {static_cast<double>(two62), "2562047788015:12:55.807"},
        {1e15, "277777777777:46:40.000"},
        {std::numeric_limits<double>::denorm_min(), "00:00:00.000"},
        {-0.0, "00:00:00.000"},
    };
    for (const auto &[x, text] : seconds)
        EXPECT_EQ(clockFromSeconds(x), text) << x;
}

} // namespace
