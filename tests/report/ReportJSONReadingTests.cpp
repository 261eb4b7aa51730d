// Reading report JSON back by the strict rules: what rejects the whole text
// (and where the error says it failed), what is accepted, and every record
// reading back equal to what was written.
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/model/ReportModel.h"
#include "report/ReportFixtures.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velloc;
using namespace velloc::test;

namespace {

using Tree = nlohmann::json;
using Edit = std::function<void(Tree &)>;

// Gives each case a new tree of a payload that reads without error, so whatever the case then
// changes is the only reason for a different result.
Tree payloadTree() {
    return Tree::parse(writeReportJSON(fullPayload()));
}

// Each case spoils one place in a full payload, turns the tree back into text and expects the read
// to throw with the key path of exactly that place.
TEST(ReportJSONReading, RejectsTheWholePayload) {
    struct Case {
        const char *name;
        Edit edit;
        // Record keys are joined by dots, list positions stand in brackets from 0, and a key of a
        // data map is quoted in brackets. The empty path means the text as a whole.
        const char *path;
    };
    // The edits rely on what fullPayload() holds, such as a second finding and a recovery_media
    // record. A misspelled key in an assignment would not fail by itself: operator[] on a tree
    // that can be changed adds the key, and the reader ignores extra keys.
    const std::vector<Case> cases = {
        {"missing required key", [](Tree &t) { t["findings"][1].erase("needs_app"); },
         "findings[1].needs_app"},
        {"null for a required key", [](Tree &t) { t["media_check"]["counts"]["uncheckable"] = nullptr; },
         "media_check.counts.uncheckable"},
        {"2.5 for an integer", [](Tree &t) { t["media_check"]["counts"]["uncheckable"] = 2.5; },
         "media_check.counts.uncheckable"},
        {"text for an integer", [](Tree &t) { t["media_check"]["counts"]["readable"] = "1"; },
         "media_check.counts.readable"},
        {"true for an integer", [](Tree &t) { t["findings"][0]["affects"]["clip_count"] = true; },
         "findings[0].affects.clip_count"},
        {"1 for a boolean", [](Tree &t) { t["media_check"]["limit_reached"] = 1; },
         "media_check.limit_reached"},
        {"text for needs_app", [](Tree &t) { t["findings"][0]["needs_app"] = "true"; },
         "findings[0].needs_app"},
        {"wrong element in an integer array",
         [](Tree &t) {
             // The first element is a proper integer, so the path has to name index 1 and not just
             // the list.
             t["findings"][0]["affects"]["tracks"] = {1, "2"};
         },
         "findings[0].affects.tracks[1]"},
        {"null element in a text array",
         [](Tree &t) {
             // Null is accepted for an optional member but not as an element of a list.
             t["media_check"]["scope"] = {"a", nullptr};
         },
         "media_check.scope[1]"},
        {"text where an array is required", [](Tree &t) { t["findings"][0]["files"] = "none"; },
         "findings[0].files"},
        {"array where a record is required", [](Tree &t) { t["media_check"] = Tree::array(); },
         "media_check"},
        {"wrong form inside a record element", [](Tree &t) { t["findings"][0]["files"][0]["name"] = 3; },
         "findings[0].files[0].name"},
        {"present optional of the wrong form", [](Tree &t) { t["recovery_media"]["missing"] = 5; },
         "recovery_media.missing"},
        {"missing required key of an optional record",
         [](Tree &t) { t["recovery_media"].erase("on_this_mac"); }, "recovery_media.on_this_mac"},
        {"map value that is not text", [](Tree &t) { t["availability"]["essence:2"] = 3; },
         "availability[\"essence:2\"]"},
        {"negative request_id", [](Tree &t) { t["request_id"] = -1; }, "request_id"},
        {"request_id of 2^64", [](Tree &t) { t["request_id"] = 18446744073709551616.0; }, "request_id"},
        {"fractional request_id", [](Tree &t) { t["request_id"] = 1.5; }, "request_id"},
        {"top level not an object", [](Tree &t) { t = Tree::array(); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree = payloadTree();
        c.edit(tree);
        // The tree is dumped first, so the reader gets text and not the tree's own types. The 2^64
        // case is a double there because no 64-bit integer holds it; the largest request_id is one
        // less.
        const auto error =
            captureError<ReportJSONError>([&] { (void)readReportJSON<MediaCheckPayload>(tree.dump()); });
        // Without an error there is nothing to dereference below, so the case has to stop here.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->keyPath(), c.path) << error->what();
    }
}

// These texts are written by hand because a parsed tree cannot hold a key twice, a number too
// large for a double or trailing text.
TEST(ReportJSONReading, RejectsTextThatIsNotOneCleanJSONValue) {
    // Complete by itself, so in the trailing text case the added "x" is the only reason to refuse
    // it.
    const std::string valid = payloadTree().dump();
    struct Case {
        const char *name;
        std::string text;
        const char *path;
    };
    // The duplicate cases also lack required keys, and findings[0] is an empty record, yet the
    // duplicate is what must be reported. Its path puts a map key after a dot, while a wrong value
    // in a map has its key quoted in brackets. 1e400 is over the double limit of about 1.8e308 and
    // is reported without a path.
    const std::vector<Case> cases = {
        {"duplicate top-level key", R"({"request_id":1,"request_id":2})", "request_id"},
        {"duplicate key in a map", R"({"availability":{"essence:1":"a","essence:1":"b"}})",
         "availability.essence:1"},
        {"duplicate key inside an array element", R"({"findings":[{},{"code":"a","code":"a"}]})",
         "findings[1].code"},
        {"number beyond a double", R"({"request_id":1e400})", ""},
        {"not JSON", "{", ""},
        {"trailing text", valid + "x", ""},
        {"empty text", "", ""},
        {"text not UTF-8", "{\"a\":\"\xFF\"}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto error =
            captureError<ReportJSONError>([&] { (void)readReportJSON<MediaCheckPayload>(c.text); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->keyPath(), c.path) << error->what();
    }
}

TEST(ReportJSONReading, AcceptsWhatTheRulesAllow) {
    struct Case {
        const char *name;
        Edit edit;
        // Looks at the payload after reading, since text that is accepted could still be read into
        // a wrong value.
        std::function<void(const MediaCheckPayload &)> check;
    };
    // The tree holds 2.0 and 1e2 as doubles, so the reader meets floating-point numbers without a
    // fraction and takes them as 2 and 100, where 2.5 is refused. The two large ids are 2^63 + 1
    // and 2^64 - 1; going through a double on the way would change both.
    const std::vector<Case> cases = {
        {"request_id above 2^63", [](Tree &t) { t["request_id"] = 9223372036854775809ULL; },
         [](const MediaCheckPayload &p) { EXPECT_EQ(p.requestID, 9223372036854775809ULL); }},
        {"largest request_id", [](Tree &t) { t["request_id"] = 18446744073709551615ULL; },
         [](const MediaCheckPayload &p) { EXPECT_EQ(p.requestID, 18446744073709551615ULL); }},
        {"whole number written 2.0", [](Tree &t) { t["media_check"]["counts"]["readable"] = 2.0; },
         [](const MediaCheckPayload &p) { EXPECT_EQ(p.mediaCheck.counts.readable, 2); }},
        {"whole number written 1e2", [](Tree &t) { t["findings"][0]["affects"]["clip_count"] = 1e2; },
         [](const MediaCheckPayload &p) { EXPECT_EQ(p.findings[0].affects.clipCount, 100); }},
        {"negative integer", [](Tree &t) { t["findings"][0]["affects"]["tracks"] = {-3}; },
         [](const MediaCheckPayload &p) {
             // The braces around -3 in the edit make a list of one element, not a plain number.
             EXPECT_EQ(p.findings[0].affects.tracks, std::vector<std::int64_t>{-3});
         }},
        {"null optional reads as absent",
         [](Tree &t) {
             // Null is tried on a member of a nested record, on a member of a list element and on
             // a whole optional record.
             t["media_check"]["checked_at"] = nullptr;
             t["findings"][0]["host_note"] = nullptr;
             t["recovery_media"] = nullptr;
         },
         [](const MediaCheckPayload &p) {
             EXPECT_FALSE(p.mediaCheck.checkedAt);
             EXPECT_FALSE(p.recoveryMedia);
             // Comparing with a full finding that lacks only its host note also shows that the
             // null left the other members alone.
             Finding expected = fullFinding();
             expected.hostNote.reset();
             EXPECT_EQ(p.findings[0], expected);
         }},
        {"extra keys at every level are ignored",
         [](Tree &t) {
             // The added values differ in kind, so an unknown key has to be skipped whatever it
             // holds.
             t["newer"] = 1;
             t["media_check"]["newer"] = Tree::array();
             t["media_check"]["counts"]["newer"] = "x";
             t["findings"][0]["newer"] = nullptr;
             t["findings"][0]["technical"]["newer"] = true;
         },
         [](const MediaCheckPayload &p) { EXPECT_EQ(p, fullPayload()); }},
        {"empty maps and lists",
         [](Tree &t) {
             // The keys stay present with empty values, which is not the same as leaving them out.
             t["availability"] = Tree::object();
             t["availability_note"] = Tree::object();
             t["findings"] = Tree::array();
         },
         [](const MediaCheckPayload &p) {
             EXPECT_TRUE(p.availability.empty());
             EXPECT_TRUE(p.availabilityNote.empty());
             EXPECT_TRUE(p.findings.empty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree = payloadTree();
        c.edit(tree);
        // Declared outside the macro, which runs its statement in a block of its own, so that the
        // check can still use it.
        MediaCheckPayload payload;
        // Ends the test if reading throws; the checks index findings[0] and would otherwise look
        // into an empty payload.
        ASSERT_NO_THROW(payload = readReportJSON<MediaCheckPayload>(tree.dump()));
        c.check(payload);
    }
}

TEST(ReportJSONReading, RecoveredValueNeedsItsQualifier) {
    Tree tree = Tree::parse(writeReportJSON(fullRecovery()));
    // The unedited text must read first, so that the later failure can come only from the erased
    // qualifier.
    ASSERT_NO_THROW((void)readReportJSON<RecoveryPayload>(tree.dump()));
    tree["recovered"]["recovered_source_names"].erase("qualifier");
    const auto error =
        captureError<ReportJSONError>([&] { (void)readReportJSON<RecoveryPayload>(tree.dump()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->keyPath(), "recovered.recovered_source_names.qualifier");
}

// Writes, reads and writes again. The first comparison finds a member lost or changed on the way,
// the second holds the writer to the same text for the record it read back. The record type needs
// operator== for this.
template <class T> void expectRoundTrip(const T &record) {
    const std::string text = writeReportJSON(record);
    const T back = readReportJSON<T>(text);
    EXPECT_EQ(back, record) << text;
    EXPECT_EQ(writeReportJSON(back), text);
}

// With every optional present, one that is dropped in writing or reading makes the records differ;
// with every optional absent, one that appears from nowhere does.
TEST(ReportJSONReading, EveryRecordReadsBackEqual) {
    const std::vector<std::pair<const char *, ReportModel>> models = {
        {"standard, every optional present", standardModel(true)},
        {"standard, every optional absent", standardModel(false)},
        {"recovery, every optional present", recoveryModel(fullRecovery())},
        {"recovery, every optional absent", recoveryModel(minimalRecovery())},
    };
    for (const auto &[name, model] : models) {
        SCOPED_TRACE(name);
        expectRoundTrip(model);
    }
    const std::vector<std::pair<const char *, MediaCheckPayload>> payloads = {
        {"payload, every optional present", fullPayload()},
        {"payload, every optional absent", minimalPayload()},
    };
    for (const auto &[name, payload] : payloads) {
        SCOPED_TRACE(name);
        expectRoundTrip(payload);
    }
}

TEST(ReportJSONReading, TextsWithEscapesReadBackUnchanged) {
    Finding finding = minimalFinding();
    // The quotation marks, line break, backslash and control byte are escaped in the text and must
    // come back as single bytes, while the two bytes of the accented letter pass through as they
    // are.
    finding.title = "say \"hi\"\nthen \\ /Volumes/Delivery caf\xC3\xA9 \x01";
    expectRoundTrip(finding);
}

} // namespace
