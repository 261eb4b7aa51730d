// The report's JSON writer writes what the standard encoder (nlohmann's, keys
// in byte order) writes for the same values, byte for byte, and fails on what
// JSON cannot hold with the key path of the failing value.
#include "Velloc/report/model/ReportJSON.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// The text as the standard encoder writes the value it holds: its keys
// sorted, its texts and numbers in the encoder's own forms.
std::string reencoded(const std::string &text) {
    return nlohmann::json::parse(text).dump();
}

TEST(ReportJSONText, WritesWhatTheStandardEncoderWrites) {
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
        const std::string text = writeReportJSON(c.model);
        EXPECT_EQ(text, reencoded(text));
        EXPECT_EQ(writeReportJSON(readReportJSON<ReportModel>(text)), text);
    }
    for (const MediaCheckPayload &payload : {fullPayload(), minimalPayload()}) {
        const std::string text = writeReportJSON(payload);
        EXPECT_EQ(text, reencoded(text));
    }
    // Both zeros as 0, a tiny rate in the encoder's shortest form.
    EXPECT_NE(writeReportJSON(zero).find("\"edit_rate_decimal\":0,"), std::string::npos);
    EXPECT_NE(writeReportJSON(small).find("\"edit_rate_decimal\":1e-300,"), std::string::npos);
}

std::string failureOf(const std::function<std::string()> &write) {
    try {
        write();
    } catch (const ReportJSONError &e) {
        return e.what();
    }
    return "no failure";
}

TEST(ReportJSONText, FailsOnWhatJSONCannotHoldWithItsPath) {
    ReportModel badText = standardModel(true);
    badText.clips->front().otherSourceMobIDs = std::vector<std::string>{"fine", "\xff"};
    ReportModel badNumber = standardModel(true);
    badNumber.composition->editRateDecimal = std::numeric_limits<double>::infinity();
    MediaCheckPayload badMapKey = fullPayload();
    badMapKey.availability["\xc0\xaf"] = "readable";
    struct Case {
        const char *name;
        std::function<std::string()> write;
        const char *failure;
    } cases[] = {
        {"text", [&] { return writeReportJSON(badText); },
         "report JSON: clips[0].other_source_mob_ids[1]: text is not valid UTF-8"},
        {"number", [&] { return writeReportJSON(badNumber); },
         "report JSON: composition.edit_rate_decimal: number is not finite"},
        {"map key", [&] { return writeReportJSON(badMapKey); },
         "report JSON: availability[\"\xc0\xaf\"]: text is not valid UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.write), c.failure);
    }
    // The check made before a text is handed out a block at a time refuses
    // exactly these, and takes what the writer takes.
    EXPECT_FALSE(report_json_text::isWritable(badText));
    EXPECT_FALSE(report_json_text::isWritable(badNumber));
    EXPECT_FALSE(report_json_text::isWritable(badMapKey));
    ReportModel awkward = standardModel(true);
    awkward.clips->front().name = awkwardText();
    awkward.clips->front().comment = "caf\xc3\xa9 and a text longer than one held in place";
    for (const ReportModel &model :
         {standardModel(true), standardModel(false), awkward, recoveryModel(fullRecovery())})
        EXPECT_TRUE(report_json_text::isWritable(model));
    EXPECT_TRUE(report_json_text::isWritable(fullPayload()));
}

// Collects what a writer hands over, block by block.
struct CollectedBlocks final : report_json_text::TextSink {
    std::vector<std::string> blocks;
    void take(std::string_view block) override { blocks.emplace_back(block); }
    std::string whole() const {
        std::string text;
        for (const std::string &block : blocks)
            text += block;
        return text;
    }
};

// Written a block at a time, a report is the same text as written whole,
// handed over in blocks no longer than asked for unless one piece is longer
// by itself (a long comment), and never an empty block.
TEST(ReportJSONText, ASinkGetsTheWholeTextABlockAtATime) {
    ReportModel longComment = standardModel(true);
    longComment.clips->front().comment = std::string(5000, 'c') + "\n" + std::string(3000, 'd');
    ReportModel manyClips = standardModel(true);
    for (int i = 0; i < 500; ++i)
        manyClips.clips->push_back(manyClips.clips->front());
    struct Case {
        const char *name;
        ReportModel model;
        std::size_t blockSize;
        std::size_t longestPiece;
    } cases[] = {
        {"a short report in one block", standardModel(true), 1 << 20, 0},
        {"the smallest blocks", standardModel(true), 64, 0},
        {"a block size that splits pieces", manyClips, 1000, 0},
        {"a comment longer than a block", longComment, 256, 8004},
        {"a recovery report", recoveryModel(fullRecovery()), 100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectedBlocks sink;
        writeReportJSON(c.model, sink, c.blockSize);
        EXPECT_EQ(sink.whole(), writeReportJSON(c.model));
        for (const std::string &block : sink.blocks) {
            EXPECT_FALSE(block.empty());
            EXPECT_LE(block.size(), std::max(c.blockSize, c.longestPiece + 2));
        }
    }
}

// A value the writer refuses fails as it does when written whole; what went
// before it has been handed over, which is why a caller checks first.
TEST(ReportJSONText, ASinkWriterFailsAsTheWholeTextWriterDoes) {
    ReportModel lateBadText = standardModel(true);
    for (int i = 0; i < 50; ++i)
        lateBadText.clips->push_back(lateBadText.clips->front());
    lateBadText.clips->back().sourceBasename = "bad \xff";
    CollectedBlocks sink;
    EXPECT_EQ(failureOf([&] {
                  writeReportJSON(lateBadText, sink, 256);
                  return std::string();
              }),
              failureOf([&] { return writeReportJSON(lateBadText); }));
    EXPECT_FALSE(sink.blocks.empty());
    EXPECT_FALSE(report_json_text::isWritable(lateBadText));
}

// Texts are scanned a block at a time while they are plain ASCII: every
// byte that needs an escape, starts a character beyond ASCII or breaks UTF-8
// is found wherever it falls in a block, and a failed text leaves nothing of
// itself behind.
TEST(ReportJSONText, TextsMatchTheStandardEncoderAtEveryOffset) {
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
            for (std::size_t after : {0, 3, 9, 17}) {
                const std::string text = std::string(offset, 'a') + piece + std::string(after, 'b');
                SCOPED_TRACE(testing::Message()
                             << "offset " << offset << ", " << after << " after: " << text);
                std::string expected;
                try {
                    expected = nlohmann::json(text).dump();
                } catch (const nlohmann::json::exception &) {
                    expected = "report JSON: top level: text is not valid UTF-8";
                }
                std::string out = "[";
                try {
                    report_json_text::appendText(out, text);
                    EXPECT_EQ(out, "[" + expected);
                } catch (const ReportJSONError &e) {
                    EXPECT_EQ(e.what(), expected);
                    EXPECT_EQ(out, "[");
                }
            }

    // Longer than any one step the output is lengthened by, plain and escaped.
    std::string longText(70000, 'a');
    for (int i = 0; i < 30000; ++i)
        longText += "\xc3\xa9\n";
    const std::vector<std::string> texts{longText, std::string(140000, 'b')};
    EXPECT_EQ(writeReportJSON(texts), nlohmann::json(texts).dump());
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
    EXPECT_EQ(writeReportJSON(sparse), R"({"alpha":1,"nested":{"basename":"b","path":"p","size_bytes":2}})");
    EXPECT_EQ(
        writeReportJSON(full),
        R"({"alpha":-3,"middle":["m"],"nested":{"basename":"c","path":"q","size_bytes":4},"zeta":"z"})");
    EXPECT_EQ(writeReportJSON(std::vector<LaidOutRecord>{sparse, full}),
              "[" + writeReportJSON(sparse) + "," + writeReportJSON(full) + "]");

    EXPECT_EQ(writeReportJSON(MadeKeyRecord{"fine"}),
              R"({"a key made longer than any short string at run time":"fine"})");
    const MadeKeyRecord badText{"\xff"};
    EXPECT_EQ(failureOf([&] { return writeReportJSON(badText); }),
              "report JSON: a key made longer than any short string at run time: text is not valid UTF-8");

    const std::string failure = failureOf([] { return writeReportJSON(ForeignMemberRecord{1}); });
    EXPECT_NE(failure.find("outside"), std::string::npos) << failure;
}

} // namespace
