// The direct writer gives the tree writer's text byte for byte, and fails
// where it fails, with the same key path.
#include "Velloc/report/ReportJSON.h"
#include "Velloc/report/ReportJSONText.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace velloc;
using namespace velloc::test;

// Every control character, the characters JSON escapes, "/" and text beyond ASCII.
std::string awkwardText() {
    std::string text;
    for (int c = 0; c < 0x20; ++c)
        text += static_cast<char>(c);
    text += "\"\\/\x7f caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xf0\x9f\x8e\xac";
    return text;
}

TEST(ReportJSONText, WritesWhatTheTreeWriterWrites) {
    ReportModel awkward = standardModel(true);
    awkward.sourceProperties->name = awkwardText();
    awkward.clips->front().name = awkwardText();
    awkward.clips->front().inEditUnits = std::numeric_limits<std::int64_t>::min();
    awkward.clips->front().outEditUnits = std::numeric_limits<std::int64_t>::max();
    awkward.reportIdentity.requestID = std::numeric_limits<std::uint64_t>::max();
    ReportModel zero = standardModel(false);
    zero.composition->editRateDecimal = -0.0;
    ReportModel small = standardModel(false);
    small.composition->editRateDecimal = 1e-300;
    struct Case {
        const char *name;
        ReportModel model;
    } cases[] = {
        {"full standard", standardModel(true)},
        {"minimal standard", standardModel(false)},
        {"awkward texts and extreme integers", awkward},
        {"negative zero", zero},
        {"a tiny rate", small},
        {"full recovery", recoveryModel(fullRecovery())},
        {"minimal recovery", recoveryModel(minimalRecovery())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeReportJSONText(c.model), writeReportJSON(c.model));
    }
    EXPECT_EQ(writeReportJSONText(fullPayload()), writeReportJSON(fullPayload()));
    EXPECT_EQ(writeReportJSONText(minimalPayload()), writeReportJSON(minimalPayload()));
}

std::string failureOf(const std::function<std::string()> &write) {
    try {
        write();
    } catch (const ReportJSONError &e) {
        return e.what();
    }
    return "no failure";
}

TEST(ReportJSONText, FailsWhereTheTreeWriterFailsWithTheSamePath) {
    ReportModel badText = standardModel(true);
    badText.clips->front().otherSourceMobIDs = std::vector<std::string>{"fine", "\xff"};
    ReportModel badNumber = standardModel(true);
    badNumber.composition->editRateDecimal = std::numeric_limits<double>::infinity();
    MediaCheckPayload badMapKey = fullPayload();
    badMapKey.availability["\xc0\xaf"] = "readable";
    struct Case {
        const char *name;
        std::function<std::string()> tree;
        std::function<std::string()> text;
        const char *path;
    } cases[] = {
        {"text", [&] { return writeReportJSON(badText); }, [&] { return writeReportJSONText(badText); },
         "clips[0].other_source_mob_ids[1]"},
        {"number", [&] { return writeReportJSON(badNumber); }, [&] { return writeReportJSONText(badNumber); },
         "composition.edit_rate_decimal"},
        {"map key", [&] { return writeReportJSON(badMapKey); },
         [&] { return writeReportJSONText(badMapKey); }, "availability"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = failureOf(c.tree);
        EXPECT_NE(expected.find(c.path), std::string::npos) << expected;
        EXPECT_EQ(failureOf(c.text), expected);
    }
}

} // namespace
