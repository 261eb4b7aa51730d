// How the report writes times, rates and formats: one table per
// function, from the cases an editor meets and the edges that matter.
#include "Velloc/report/text/InternetDateTime.h"
#include "Velloc/report/text/RateText.h"
#include "Velloc/report/text/TimecodeText.h"
#include "Velloc/report/text/UnicodeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

using namespace velloc;
using corvane::AAFParsedIdentification;
using corvane::AAFParsedRational;

namespace {

// The two ends of the range are not mirror images: the magnitude of i64min is one more than
// i64max, so negating it in 64 bits overflows. Many tables below use both for that reason.
constexpr std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64min = std::numeric_limits<std::int64_t>::min();

TEST(ReportFormatting, TimecodeString) {
    struct Case {
        std::int64_t frames;
        std::int64_t fps;
        bool drop;
        std::string text;
    };
    // Drop-frame skips numbers, not frames, in each minute but every tenth. At 30 fps, 17982
    // frames have passed nine such minutes, so 9 x 2 is added and 18000 reads as ten minutes. A
    // negative count is written as its magnitude with a sign, which is why i64min ends one frame
    // later than i64max. The last row is renumbered beyond 64 bits: without the skipped numbers it
    // would read 85401592933840 hours.
    const Case cases[] = {
        {0, 30, false, "00:00:00:00"},
        {1800, 30, true, "00:01:00;02"},
        {17982, 30, true, "00:10:00;00"},
        {1799, 30, true, "00:00:59;29"},
        {3600, 60, true, "00:01:00;04"},
        // 119.88 and 120 drop-frame drop 8 numbers a minute; one hour is
        // 431,568 frames.
        {7200, 120, true, "00:01:00;08"},
        {431568, 120, true, "01:00:00;00"},
        {71928, 120, true, "00:10:00;00"},
        // ";" at rates outside the 30-frame family, but no renumbering.
        {1800, 25, true, "00:01:12;00"},
        {2997, 29, true, "00:01:43;10"},
        {-30, 30, false, "-00:00:01:00"},
        {-1800, 30, true, "-00:01:00;02"},
        // Below 2 fps every frame is a second.
        {90, 0, false, "00:01:30:00"},
        {90, 1, false, "00:01:30:00"},
        {90, -5, false, "00:01:30:00"},
        // Hours are not wrapped at 24.
        {100 * 3600 * 25, 25, false, "100:00:00:00"},
        {i64max, 25, false, "102481911520608:37:12:07"},
        {i64min, 25, false, "-102481911520608:37:12:08"},
        {i64min, 1, false, "-2562047788015215:30:08:00"},
        {i64max, 30, true, "85487080013854:22:15;29"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " @" << c.fps << (c.drop ? " drop" : ""));
        EXPECT_EQ(timecodeString(c.frames, c.fps, c.drop), c.text);
    }
}

TEST(ReportFormatting, DropFrameAdjusted) {
    struct Case {
        std::int64_t frames;
        std::int64_t fps;
        std::int64_t adjusted;
    };
    // The first minute skips nothing, so 1799 stays and 1800 becomes 1802. At 60 fps four numbers
    // go each time: 35964 plus 9 x 4 is 36000. Unlike timecodeString, this function returns a
    // 64-bit count, so i64max has no room to grow and stays as it is.
    const Case cases[] = {
        {0, 30, 0},
        {1799, 30, 1799},
        {1800, 30, 1802},
        {17982, 30, 18000},
        {17983, 30, 18001},
        {3600, 60, 3604},
        {35964, 60, 36000},
        {7200, 120, 7208},
        // The renumbering itself is defined for any rate; timecodeString
        // applies it at the multiples of 30 fps only.
        {1800, 25, 1802},
        // Rates that drop nothing, or whose frame counts per minute are not
        // positive, leave the count alone.
        {1800, 7, 1800},
        {1800, 1, 1800},
        {1800, 0, 1800},
        {1800, -30, 1800},
        // A count past the range saturates.
        {i64max, 30, i64max},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " @" << c.fps);
        EXPECT_EQ(dropFrameAdjusted(c.frames, c.fps), c.adjusted);
    }
}

TEST(ReportFormatting, TimecodeFromEditUnits) {
    struct Case {
        std::int64_t editUnits;
        AAFParsedRational rate;
        std::string text;
    };
    // Frames are counted at the rate rounded to a whole number, so 24 units at 24000/1001 fill one
    // second. The frame field widens when needed, as 47999 shows. Below one unit a second the
    // units become seconds: 7 at 1/2 last 14 seconds. A rate with a zero or negative part gives
    // zero time. In the last row even the hours exceed 64 bits.
    const Case cases[] = {
        {48000, {48000, 1}, "00:00:01:00"},
        {47999, {48000, 1}, "00:00:00:47999"},
        {24, {24000, 1001}, "00:00:01:00"},
        {30, {30000, 1001}, "00:00:01:00"},
        {25 * 3661 + 3, {25, 1}, "01:01:01:03"},
        {50, {50, 2}, "00:00:02:00"},
        {-25, {25, 1}, "-00:00:01:00"},
        {7, {1, 2}, "00:00:14:00"},
        {100, {0, 0}, "00:00:00:00"},
        {100, {-25, 1}, "00:00:00:00"},
        {100, {25, -1}, "00:00:00:00"},
        {100, {25, 0}, "00:00:00:00"},
        {i64min, {25, 1}, "-102481911520608:37:12:08"},
        {i64max, {1, std::numeric_limits<std::int32_t>::max()}, "5501955727595197877606591:08:49:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.editUnits << " @" << c.rate.num << "/" << c.rate.den);
        EXPECT_EQ(timecodeFromEditUnits(c.editUnits, c.rate), c.text);
    }
}

TEST(ReportFormatting, ClockTimes) {
    struct Case {
        std::int64_t editUnits;
        AAFParsedRational rate;
        std::string text;
    };
    // Real time, not the rounded rate: 1001 units at 30000/1001 last 1001 x 1001 / 30000, or
    // 33.40003 seconds. Milliseconds are cut, not rounded, so two thirds of a second gives .666.
    // In the last two rows one more unit of magnitude adds 2147483647 seconds, or 596523:14:07,
    // which is just the difference between their texts.
    const Case cases[] = {
        {48000, {48000, 1}, "00:00:01.000"},
        {1, {3, 1}, "00:00:00.333"},
        {2, {3, 1}, "00:00:00.666"},
        {-48000 * 61, {48000, 1}, "-00:01:01.000"},
        {1001, {30000, 1001}, "00:00:33.400"},
        {90000 * 3600, {1000, 1}, "90:00:00.000"},
        {1, {0, 0}, "00:00:00.000"},
        {1, {-3, 1}, "00:00:00.000"},
        {i64min, {1000, 1}, "-2562047788015:12:55.808"},
        // Milliseconds past 2^64.
        {i64max, {1, std::numeric_limits<std::int32_t>::max()}, "5501955727595197877606591:08:49.000"},
        {i64min, {1, std::numeric_limits<std::int32_t>::max()}, "-5501955727595197878203114:22:56.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.editUnits << " @" << c.rate.num << "/" << c.rate.den);
        EXPECT_EQ(clockFromEditUnits(c.editUnits, c.rate), c.text);
    }

    // Here milliseconds are rounded, away from zero for both signs, whereas the edit unit form
    // above cuts them. Values that are not finite give zero, and must be caught before any
    // conversion to an integer, which would be undefined for them.
    const std::pair<double, std::string> seconds[] = {
        {0.0, "00:00:00.000"},
        {1.0, "00:00:01.000"},
        {1.0005, "00:00:01.001"},
        {-1.0005, "-00:00:01.001"},
        {3661.25, "01:01:01.250"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"},
        {std::numeric_limits<double>::infinity(), "00:00:00.000"},
        {-std::numeric_limits<double>::infinity(), "00:00:00.000"},
        // Milliseconds beyond the 64-bit range saturate.
        {1e300, "2562047788015:12:55.807"},
        {-1e300, "-2562047788015:12:55.808"},
    };
    for (const auto &[x, text] : seconds)
        EXPECT_EQ(clockFromSeconds(x), text) << x;
}

TEST(ReportFormatting, RatiosAndRates) {
    struct Case {
        std::int64_t a, b;
        ReducedRatio reduced;
    };
    // The sign always moves to the numerator. A zero denominator keeps only the sign, so 7/0
    // becomes 1/0, and 0/0 stays. In the last row the denominator would have to be 2^63, one more
    // than fits, so it is capped at i64max.
    const Case ratios[] = {
        {30000, 1001, {30000, 1001}},
        {50, 2, {25, 1}},
        {0, 0, {0, 0}},
        {7, 0, {1, 0}},
        {-7, 0, {-1, 0}},
        {0, 5, {0, 1}},
        {3, -6, {-1, 2}},
        {-3, -6, {1, 2}},
        {i64min, i64min, {1, 1}},
        {i64min, 2, {i64min / 2, 1}},
        {1, i64min, {-1, i64max}},
    };
    for (const Case &c : ratios)
        EXPECT_EQ(reducedRatio(c.a, c.b), c.reduced) << c.a << "/" << c.b;

    struct RateCase {
        AAFParsedRational rate;
        std::string rational;
        std::string frameRate;
    };
    // The rate text keeps at most two decimals and no trailing zeros: 24000/1001 is 23.976 and
    // reads 23.98, while 25/2 reads 12.5. A zero denominator reads as 0 fps instead of dividing.
    // The last row turns positive and no longer fits 32 bits, so the work needs a wider type.
    const RateCase rates[] = {
        {{30000, 1001}, "30000/1001", "29.97 fps"},
        {{60000, 1001}, "60000/1001", "59.94 fps"},
        {{24000, 1001}, "24000/1001", "23.98 fps"},
        {{25, 1}, "25/1", "25 fps"},
        {{50, 2}, "25/1", "25 fps"},
        {{25, 2}, "25/2", "12.5 fps"},
        {{0, 0}, "0/0", "0 fps"},
        {{5, 0}, "1/0", "0 fps"},
        {{0, 7}, "0/1", "0 fps"},
        {{-25, 1}, "-25/1", "-25 fps"},
        {{48000, -2}, "-24000/1", "-24000 fps"},
        {{std::numeric_limits<std::int32_t>::min(), -1}, "2147483648/1", "2147483648 fps"},
    };
    for (const RateCase &c : rates) {
        SCOPED_TRACE(c.rational);
        EXPECT_EQ(rationalText(c.rate), c.rational);
        EXPECT_EQ(frameRateText(c.rate), c.frameRate);
    }
}

TEST(ReportFormatting, ConvertEditUnits) {
    struct Case {
        std::int64_t v;
        AAFParsedRational from, to;
        std::int64_t converted;
    };
    // The result is cut toward zero: 7 units at 3 a second are 2.33 seconds, or 4.67 units at 2 a
    // second, giving 4, and -7 gives -4. If either rate is not positive the result is 0.
    const Case cases[] = {
        {48000, {48000, 1}, {25, 1}, 25},
        {7, {3, 1}, {2, 1}, 4},
        {-7, {3, 1}, {2, 1}, -4},
        {1001, {30000, 1001}, {48000, 1}, 1603201},
        {100, {50, 2}, {25, 1}, 100},
        {100, {0, 0}, {25, 1}, 0},
        {100, {25, 1}, {-25, 1}, 0},
        {100, {25, 0}, {25, 1}, 0},
        // Saturation instead of overflow.
        {i64max, {1, 1}, {48000, 1}, i64max},
        {i64min, {1, 1}, {48000, 1}, i64min},
        {i64min, {48000, 1}, {1, 1}, i64min / 48000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.from.num << "/" << c.from.den << " -> " << c.to.num
                                        << "/" << c.to.den);
        EXPECT_EQ(convertEditUnits(c.v, c.from, c.to), c.converted);
    }
}

TEST(ReportFormatting, ChannelAndAudioFormats) {
    const std::pair<std::int64_t, std::string> channels[] = {
        {1, "mono"},  {2, "stereo"}, {5, "5.0"},   {6, "5.1"},   {8, "7.1"},    {0, "multi"},
        {3, "multi"}, {4, "multi"},  {7, "multi"}, {9, "multi"}, {-2, "multi"},
    };
    for (const auto &[count, name] : channels)
        EXPECT_EQ(channelFormatName(count), name) << count;

    using O = std::optional<std::string>;
    // Case is ignored but the rest must match exactly, so a leading space is enough to get no
    // name.
    const std::pair<std::string, O> types[] = {
        {"PCM", "WAV"},   {"wave", "WAV"}, {"Wav", "WAV"}, {"AIFC", "AIFF"},
        {"aiff", "AIFF"}, {"MP3", O{}},    {"", O{}},      {" WAV", O{}},
    };
    for (const auto &[type, name] : types)
        EXPECT_EQ(audioFileTypeName(type), name) << type;

    struct Case {
        O type;
        std::int64_t bits, rate;
        O summary;
    };
    // The summary needs a type, bits and a rate; if one is absent or zero there is no text. The
    // last row shows every digit of i64max, which a double could not hold, so the kilohertz must
    // come from integer work.
    const Case summaries[] = {
        {"WAV", 24, 48000, "WAV 24/48"},
        {"AIFF", 16, 44100, "AIFF 16/44.1"},
        {"WAV", 24, 88200, "WAV 24/88.2"},
        // Exact kilohertz: 22,050 Hz is not 22.1.
        {"WAV", 16, 22050, "WAV 16/22.05"},
        {"WAV", 16, 11025, "WAV 16/11.025"},
        {"WAV", 24, 1, "WAV 24/0.001"},
        {"WAV", 24, 0, O{}},
        {"WAV", 0, 48000, O{}},
        {O{}, 24, 48000, O{}},
        {"WAV", i64max, i64max, "WAV 9223372036854775807/9223372036854775.807"},
    };
    for (const Case &c : summaries) {
        SCOPED_TRACE(testing::Message() << c.type.value_or("(none)") << " " << c.bits << " " << c.rate);
        EXPECT_EQ(formatSummary(c.type, c.bits, c.rate), c.summary);
    }
}

TEST(ReportFormatting, TextsAndJoins) {
    using O = std::optional<std::string>;
    // Text that is blank after trimming becomes nullopt, so callers need not test for empty text
    // separately.
    const std::pair<O, O> trims[] = {
        {O{}, O{}},
        {"", O{}},
        {" \t\r\n", O{}},
        {"  Take 1 \n", "Take 1"},
        // No-break space, line separator and ideographic space are white space.
        {"\xC2\xA0Take\xE2\x80\xA8", "Take"},
        {"\xE3\x80\x80x\xE3\x80\x80", "x"},
        // Bytes that are not UTF-8 stay.
        {" \xFF ", "\xFF"},
    };
    for (const auto &[text, trimmed] : trims)
        EXPECT_EQ(trimmedOrNil(text), trimmed) << text.value_or("(none)");

    EXPECT_EQ(joinedNonNil("A", "B"), O{"A - B"});
    EXPECT_EQ(joinedNonNil("A", O{}), O{"A"});
    EXPECT_EQ(joinedNonNil(O{}, "B"), O{"B"});
    EXPECT_EQ(joinedNonNil(O{}, O{}), O{});
}

// Pins the process's time zone for one test and puts the old one back.
class ZoneScope {
  public:
    // The environment belongs to the whole process, so no other thread may read or set it while a
    // scope is alive.
    explicit ZoneScope(const char *zone) {
        // The text is copied because the pointer from getenv may stop being valid once setenv
        // replaces the variable.
        if (const char *old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone; it is called again after the old value is put
        // back.
        tzset();
    }
    ~ZoneScope() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Empty when TZ was not set at all, which differs from set to empty text: the destructor then
    // removes the variable.
    std::optional<std::string> old_;
};

AAFParsedIdentification identification(std::optional<std::string> date) {
    AAFParsedIdentification i;
    i.date = std::move(date);
    return i;
}

TEST(ReportFormatting, CreatedAt) {
    using O = std::optional<std::string>;
    struct Case {
        const char *zone;
        std::vector<O> dates;
        O text;
    };
    // Paris shows one hour ahead in March and two in July, so the offset must come from the date
    // itself. New York moves 02:30 back five hours, over midnight into a leap day. An offset in
    // the text is taken off first: 17:05 at +02:30 is 14:35. Seconds are dropped, so 59.999 does
    // not reach the next minute. The rejected rows cover form, such as a lower-case t, and range,
    // such as hour 24.
    const Case cases[] = {
        {"UTC0", {"2024-03-01T17:05:09Z"}, "2024-03-01, 17:05"},
        {"Europe/Paris", {"2024-03-01T17:05:09Z"}, "2024-03-01, 18:05"},
        {"Europe/Paris", {"2024-07-01T17:05:09Z"}, "2024-07-01, 19:05"},
        {"America/New_York", {"2024-03-01T02:30:00Z"}, "2024-02-29, 21:30"},
        {"UTC0", {"2024-03-01T17:05:09+02:30"}, "2024-03-01, 14:35"},
        {"UTC0", {"2024-03-01T17:05:09-01:00"}, "2024-03-01, 18:05"},
        // Only the last identification counts.
        {"UTC0", {"2001-01-01T00:00:00Z", "2024-03-01T17:05:09Z"}, "2024-03-01, 17:05"},
        {"UTC0", {"2001-01-01T00:00:00Z", O{}}, O{}},
        {"UTC0", {}, O{}},
        // Not internet dates and times.
        {"UTC0", {"2024-03-01 17:05:09Z"}, O{}},
        {"UTC0", {"2024-03-01T17:05:09"}, O{}},
        // A fraction of a second is read, as every internet date and time is.
        {"UTC0", {"2024-03-01T17:05:59.999Z"}, "2024-03-01, 17:05"},
        {"UTC0", {"2024-03-01T17:05:09.5+01:00"}, "2024-03-01, 16:05"},
        {"UTC0", {"2024-03-01T17:05:09.Z"}, O{}},
        {"UTC0", {"2024-03-01t17:05:09Z"}, O{}},
        {"UTC0", {"2023-02-29T00:00:00Z"}, O{}},
        {"UTC0", {"2024-13-01T00:00:00Z"}, O{}},
        {"UTC0", {"2024-03-01T24:00:00Z"}, O{}},
        {"UTC0", {"-001-03-01T00:00:00Z"}, O{}},
        {"UTC0", {"32767-03-01T00:00:00Z"}, O{}},
        {"UTC0", {"2024-03-01T17:05:09+2:00"}, O{}},
        {"UTC0", {""}, O{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.zone << " " << (c.dates.empty() ? "(none)" : c.dates.back().value_or("(none)")));
        // Must come before createdAtText, which writes local time. It ends with each pass of the
        // loop, so the next row starts from the original zone.
        ZoneScope zone(c.zone);
        std::vector<AAFParsedIdentification> identifications;
        for (const O &d : c.dates)
            identifications.push_back(identification(d));
        EXPECT_EQ(createdAtText(identifications), c.text);
    }
}

} // namespace
