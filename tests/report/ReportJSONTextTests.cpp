// The direct writer gives the tree writer's text byte for byte, and fails
// where it fails, with the same key path.
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/model/ReportJSONText.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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

// Texts are scanned eight bytes at a time while they are plain ASCII: every
// byte that needs an escape, starts a character beyond ASCII or breaks UTF-8
// is found wherever it falls in a word, and a failed text leaves nothing of
// itself behind.
TEST(ReportJSONText, TextsMatchTheTreeWriterAtEveryOffset) {
    const std::string pieces[] = {
        std::string(1, '\0'),
        "\x1f",
        "\"",
        "\\",
        "/",
        "\x7f",
        " ",
        "caf\xc3\xa9",
        "\xf0\x9f\x8e\xac",
        // Not UTF-8: a stray continuation byte, a truncated sequence, an
        // overlong form, a surrogate and a byte that never occurs.
        "\x80",
        "\xe2\x82",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xff",
    };
    for (const std::string &piece : pieces)
        for (std::size_t offset = 0; offset <= 17; ++offset)
            for (std::size_t after : {0, 3, 9}) {
                const std::string text = std::string(offset, 'a') + piece + std::string(after, 'b');
                SCOPED_TRACE(testing::Message()
                             << "offset " << offset << ", " << after << " after: " << text);
                const std::string expected = failureOf([&] { return writeReportJSON(text); });
                std::string out = "[";
                try {
                    report_json_text::appendText(out, text);
                    EXPECT_EQ(out, "[" + writeReportJSON(text));
                } catch (const ReportJSONError &e) {
                    EXPECT_EQ(e.what(), expected);
                    EXPECT_EQ(out, "[");
                }
            }

    // Longer than any one step the output is lengthened by, plain and escaped.
    std::string longText(70000, 'a');
    for (int i = 0; i < 30000; ++i)
        longText += "\xc3\xa9\n";
    EXPECT_EQ(writeReportJSONText(std::vector<std::string>{longText, std::string(140000, 'b')}),
              writeReportJSON(std::vector<std::string>{longText, std::string(140000, 'b')}));
}

// A record type is laid out from the first record written, here one whose
// optionals are all absent; a later record's members are still all written,
// and a failure still names a key that describe() made and let go. A member
// named from outside the record cannot be laid out and is refused.
struct LaidOutRecord {
    std::optional<std::string> zeta;
    std::int64_t alpha;
    std::optional<std::vector<std::string>> middle;
    InputInfo nested;

    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("zeta", self.zeta);
        keys("alpha", self.alpha);
        keys("middle", self.middle);
        keys("nested", self.nested);
    }
};

const std::int64_t sharedCount = 7;

struct ForeignMemberRecord {
    std::int64_t own;

    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys("own", self.own);
        keys("shared", sharedCount);
    }
};

// Its keys made as it is described, gone once describe() returns.
struct MadeKeyRecord {
    std::string text;

    template <class Self, class Keys> static void describe(Self &self, Keys &keys) {
        keys(std::string("a key made longer than any short string") + " at run time", self.text);
    }
};

TEST(ReportJSONText, LaysOutEachRecordTypeOnceForEveryRecord) {
    const LaidOutRecord sparse{std::nullopt, 1, std::nullopt, InputInfo{"p", "b", 2}};
    const LaidOutRecord full{"z", -3, std::vector<std::string>{"m"}, InputInfo{"q", "c", 4}};
    EXPECT_EQ(writeReportJSONText(sparse), writeReportJSON(sparse));
    EXPECT_EQ(writeReportJSONText(full), writeReportJSON(full));
    EXPECT_EQ(
        writeReportJSONText(full),
        R"({"alpha":-3,"middle":["m"],"nested":{"basename":"c","path":"q","size_bytes":4},"zeta":"z"})");
    EXPECT_EQ(writeReportJSONText(std::vector<LaidOutRecord>{sparse, full}),
              writeReportJSON(std::vector<LaidOutRecord>{sparse, full}));

    EXPECT_EQ(writeReportJSONText(MadeKeyRecord{"fine"}), writeReportJSON(MadeKeyRecord{"fine"}));
    const MadeKeyRecord badText{"\xff"};
    EXPECT_EQ(failureOf([&] { return writeReportJSONText(badText); }),
              failureOf([&] { return writeReportJSON(badText); }));

    const std::string failure = failureOf([] { return writeReportJSONText(ForeignMemberRecord{1}); });
    EXPECT_NE(failure.find("outside"), std::string::npos) << failure;
}

} // namespace
