// The one writer of dates and times, and every text of the parse that writes
// one through it: the header's dates, a value's text and an MXF timestamp
// write the same day alike, the year in four digits.
#include "Corvane/mxf/MXFKLV.h"
#include "Corvane/storage/base/ISODateTime.h"
#include "Corvane/storage/types/AAFValueText.h"
#include "Corvane/walk/HeaderRecords.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono;

// Checks the instant writer on its own, with no other writer involved. The input is a signed count
// of seconds from 1970, so times before that year are negative.
TEST(ISODateTime, InstantsInUTC) {
    struct Case {
        std::int64_t seconds;
        const char *text;
    };
    // The value -1 must step back into the previous day instead of rounding toward zero, and
    // 951782400 lands on the leap day of a century year divisible by 400. The last two rows are
    // the first and last second of the years 1 to 9999.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1797185192, "2026-12-13T18:06:32Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isoDateTimeUTC(sys_seconds{seconds{c.seconds}}), c.text) << c.seconds;
}

// Feeds one moment through each writer and compares the results with a single literal, so a writer
// that drifts from the others fails here. Years 999 and 5 show the zero padding.
TEST(ISODateTime, EveryWriterOfTheParseWritesTheSameText) {
    struct Case {
        int year;
        unsigned month, day;
        int hour, minute, second;
        const char *text;
    };
    const Case cases[] = {
        {2024, 2, 29, 23, 59, 59, "2024-02-29T23:59:59Z"},  {1969, 12, 31, 0, 0, 1, "1969-12-31T00:00:01Z"},
        {999, 1, 2, 3, 4, 5, "0999-01-02T03:04:05Z"},       {5, 6, 7, 8, 9, 10, "0005-06-07T08:09:10Z"},
        {9999, 12, 31, 23, 59, 59, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases) {
        const std::string text = c.text;
        const sys_seconds at = sys_days{year_month_day{year{c.year}, month{c.month}, day{c.day}}} +
                               hours{c.hour} + minutes{c.minute} + seconds{c.second};
        const AAFInstant instant{at.time_since_epoch().count(), 0};
        AAFDateComponents date;
        date.year = c.year;
        date.month = c.month;
        date.day = c.day;
        const MXFTimestamp mxf{c.year,  static_cast<int>(c.month), static_cast<int>(c.day), c.hour, c.minute,
                               c.second};
        EXPECT_EQ(isoDateTimeUTC(at), text);
        EXPECT_EQ(HeaderRecords::isoDateString(instant), text);
        EXPECT_EQ(shortValueText(AAFValue(aafv::Timestamp{instant})), "timestamp " + text);
        // A date structure has no time of day, so only the first ten characters are expected, such
        // as 2024-02-29.
        EXPECT_EQ(shortValueText(AAFValue(aafv::DateStruct{date})), "date " + text.substr(0, 10));
        EXPECT_EQ(mxf.isoText(), text);
    }
}

} // namespace
} // namespace corvane
