// The report's JSON text byte for byte: key order at every level, optional
// members left out, required lists always written, texts and numbers in the
// form the page reads, and writes that fail as a whole.
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/model/ReportModel.h"
#include "report/ReportFixtures.h"
#include "support/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velloc;
using namespace velloc::test;

namespace {

// Kept apart from its test because the minimal recovery document contains the same record and
// splices this text in.
const std::string notCheckedJSON =
    R"({"counts":{"ambiguous":0,"filename_match":0,"not_found":0,"readable":0,"uncheckable":0,"unreadable":0},)"
    R"("incomplete":false,"limit_reached":false,"scope":[],"state":"not_checked"})";

TEST(ReportJSONWriting, NotCheckedMediaCheck) {
    // Counts of 0, flags that are false and the empty scope all appear: a required member is
    // written whatever its value.
    EXPECT_EQ(writeReportJSON(MediaCheck::notChecked()), notCheckedJSON);
}

TEST(ReportJSONWriting, MinimalRecoveryDocument) {
    // Neighbouring literals are joined before any "+" applies, so the sum is one literal, the
    // shared media check text and a second literal. A new key has to go in at its place in byte
    // order, since the comparison covers the whole text.
    const std::string expected =
        R"({"findings":[],)"
        R"("input":{"basename":"Reel 1.aaf","path":"/Volumes/Delivery/Reel 1.aaf","size_bytes":0},)"
        R"("media_check":)" +
        notCheckedJSON +
        R"(,"quorrix_version":"corvane-0.1",)"
        R"("recovery":{"codes":[],"media_sources":[{"id":"essence:0","name":"Dialogue 1"}],)"
        R"("next_step":"Ask for a new export.","outcome_detail":"It holds no bytes.",)"
        R"("outcome_title":"The file is empty","reason_code":"recovery.empty_file","recovered":{},)"
        R"("technical":{"app_version":"0.1.0","codes":[],"engine_revision":"corvane","file_size":0,)"
        R"("location":"/Volumes/Delivery/Reel 1.aaf","locations":[]},"unverified":[],"what_happened":[]},)"
        R"("report_identity":{"app_version":"0.1.0","engine_revision":"corvane",)"
        R"("generated_at":"2026-12-13T18:06:32Z","request_id":1},)"
        R"("report_kind":"recovery","run_id":"6f1c2a52-2b8e-4c55-9d36-0a1b2c3d4e5f",)"
        R"("run_started_at":"2026-12-13T18:06:32Z","schema_version":"2.6"})";
    // The sections of a standard report, such as clips and composition, leave no key here, while
    // "recovered" is written as {} although it holds nothing.
    EXPECT_EQ(writeReportJSON(recoveryModel(minimalRecovery())), expected);
}

TEST(ReportJSONWriting, MinimalClipHasExactlyItsRequiredKeys) {
    // The source name and mob id are empty but required, so they appear as "" and are not left
    // out.
    EXPECT_EQ(
        writeReportJSON(minimalClip()),
        R"({"clip_index":1,"duration_timecode":"00:00:01:00","in_edit_units":0,"in_timecode":"00:00:00:00",)"
        R"("is_rendered":false,"out_edit_units":24,"out_timecode":"00:00:01:00","source_basename":"",)"
        R"("source_mob_id":"","track_index":1})");
}

TEST(ReportJSONWriting, FindingWithAndWithoutHostNote) {
    // With the note present, host_note falls between "files" and "needs_app", and its date and
    // reference appear inside "technical".
    EXPECT_EQ(writeReportJSON(fullFinding()),
              R"({"action":"Choose the delivery folder.",)"
              R"("affects":{"clip_count":2,"sources":["Dialogue 1.wav"],)"
              R"("time_ranges":["00:00:01:00 - 00:00:02:00"],"tracks":[1,3]},)"
              R"("checked":"The recorded location and the delivery folder.","code":"media.not_found",)"
              R"("consequence":"The clip will import offline.","evidence_kind":"local check",)"
              R"("family":"Availability",)"
              R"("files":[{"expected_at":"/Volumes/Delivery/Audio Files/Dialogue 1.wav",)"
              R"("found_at":"/Volumes/Other/Dialogue 1.wav","name":"Dialogue 1.wav"}],)"
              R"("host_note":"The host imported the clip as offline.","needs_app":true,)"
              R"("severity":"action-needed",)"
              R"("technical":{"codes":["media.not_found"],"host_note_date":"2026-09-06",)"
              R"("host_note_reference":"tests/DiagnosticFixtures/host-evidence/example.json",)"
              R"("locations":["/Volumes/Delivery/Audio Files"]},)"
              R"("title":"1 source file was not found","unknown":"Whether the file exists elsewhere."})");
    // Without the note all three of its keys are gone, and no null stands in for them. The lists
    // under "affects" and "technical" remain as [].
    EXPECT_EQ(
        writeReportJSON(minimalFinding()),
        R"({"action":"Ask for a new export.",)"
        R"("affects":{"clip_count":0,"sources":[],"time_ranges":[],"tracks":[]},)"
        R"("checked":"The AAF.","code":"read.limitation","consequence":"Some clips may be missing.",)"
        R"("evidence_kind":"file","family":"Reading","files":[],"needs_app":false,"severity":"caution",)"
        R"("technical":{"codes":[],"locations":[]},)"
        R"("title":"Part of the file could not be read","unknown":"What the unreadable part held."})");
}

TEST(ReportJSONWriting, StandardDocumentTopLevelKeyOrder) {
    // Sections with empty lists are written, not left out.
    ReportModel model = standardModel(false);
    model.markers = std::vector<MarkerEntry>{};
    const std::string text = writeReportJSON(model);
    // The ordered tree keeps keys as they come in the text. The plain json type would sort them
    // itself, and the check below would then pass for any order the writer used.
    const auto tree = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto &[key, value] : tree.items())
        keys.push_back(key);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(keys, (std::vector<std::string>{"clips", "composition", "findings", "input", "linked_media",
                                              "markers", "media_check", "quorrix_version", "report_identity",
                                              "report_kind", "run_id", "run_started_at", "schema_version",
                                              "source_mobs", "source_properties", "summary", "tracks"}));
    EXPECT_EQ(tree["markers"].dump(), "[]");
    // An absent optional inside a section that is present leaves no key either.
    EXPECT_FALSE(tree["source_properties"].contains("start_timecode"));
}

TEST(ReportJSONWriting, MapsKeyedByDataSortByTheirBytes) {
    // "essence:10" before "essence:2"; upper case before lower case; a
    // non-ASCII key (lead byte 0xC3) after every ASCII key.
    const std::map<std::string, std::string> map = {
        {"essence:2", "a"}, {"essence:10", "b"}, {"z", "c"}, {"\xC3\xA9", "d"}, {"Z", "e"}};
    // std::string compares bytes as unsigned values, so "1" (0x31) puts essence:10 before
    // essence:2, and 0xC3 comes last. As signed characters, 0xC3 would be negative and come first.
    EXPECT_EQ(writeReportJSON(map),
              "{\"Z\":\"e\",\"essence:10\":\"b\",\"essence:2\":\"a\",\"z\":\"c\",\"\xC3\xA9\":\"d\"}");
}

TEST(ReportJSONWriting, TextsAreEscapedOnlyAsJSONRequires) {
    const std::vector<std::string> texts = {
        "/Volumes/Delivery/Reel 1.aaf",  // the solidus stays plain
        "caf\xC3\xA9 \xE6\xBC\xA2",      // non-ASCII stays raw UTF-8
        "say \"hi\" \\ bye",             // quotation mark and reverse solidus
        "\b\f\n\r\t",                    // the short escapes
        std::string("\x01\x1f\x7f<", 4), // other controls as \u00xx in lower case; DEL and "<" raw
    };
    // Read this through two layers of escaping: three backslashes and a quotation mark in the
    // source are a backslash and a quotation mark in the JSON, which stand for one quotation mark
    // in the text.
    EXPECT_EQ(writeReportJSON(texts),
              "[\"/Volumes/Delivery/Reel 1.aaf\",\"caf\xC3\xA9 \xE6\xBC\xA2\","
              "\"say \\\"hi\\\" \\\\ bye\",\"\\b\\f\\n\\r\\t\",\"\\u0001\\u001f\x7f<\"]");
}

TEST(ReportJSONWriting, NumbersReadBackToTheSameValue) {
    struct Case {
        double value;
        const char *expectedText; // nullptr: any text that reads back equal
    };
    // 30000/1001 has no finite decimal form, 5e-324 is the smallest positive double, and
    // 9007199254740993 is 2^53 + 1, which the compiler already rounds to a neighbouring double.
    // What counts is that the same double comes back, so only the two zeros have a fixed text.
    const Case cases[] = {
        {0.0, "0"},      {-0.0, "0"},      {2.0, nullptr},    {30000.0 / 1001.0, nullptr},
        {-1.5, nullptr}, {1e300, nullptr}, {5e-324, nullptr}, {9007199254740993.0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = writeReportJSON(c.value);
        if (c.expectedText) {
            EXPECT_EQ(text, c.expectedText);
        }
        const double back = readReportJSON<double>(text);
        EXPECT_EQ(back, c.value);
        // -0.0 == 0.0 is true, so the comparison above cannot tell the zeros apart; the sign bit
        // shows that minus zero comes back as plain zero.
        EXPECT_FALSE(std::signbit(back) && back == 0);
    }
    // Signed and unsigned 64-bit integers at their ends.
    EXPECT_EQ(writeReportJSON(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // This is 2^64 - 1. Written by way of a double it would become 18446744073709551616, so
    // integers need their own path to text.
    EXPECT_EQ(writeReportJSON(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

// Each case spoils one value deep in a full model. The writer has to throw, giving the caller no
// partial text, and name the value by its key path.
TEST(ReportJSONWriting, UnwritableValueFailsTheWholeWriteAndNamesIt) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(ReportModel &);
        const char *path;
    };
    // ED A0 80 has the shape of a three-byte character but stands for a surrogate, which UTF-8
    // forbids, so checking lead and continuation bytes alone would let it through.
    const Case cases[] = {
        {"NaN", [](ReportModel &m) { m.composition->editRateDecimal = std::nan(""); },
         "composition.edit_rate_decimal"},
        {"infinity", [](ReportModel &m) { m.composition->editRateDecimal = INFINITY; },
         "composition.edit_rate_decimal"},
        {"minus infinity", [](ReportModel &m) { m.composition->editRateDecimal = -INFINITY; },
         "composition.edit_rate_decimal"},
        {"text not UTF-8", [](ReportModel &m) { m.findings[0].files[0].name = "Dialogue \xFF.wav"; },
         "findings[0].files[0].name"},
        {"surrogate encoded in UTF-8", [](ReportModel &m) { m.clips->at(0).comment = "\xED\xA0\x80"; },
         "clips[0].comment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new full model for each case keeps earlier damage out; the edits also need its clips,
        // its composition and a finding that lists a file.
        ReportModel model = standardModel(true);
        c.spoil(model);
        const auto error = captureError<ReportJSONError>([&] { (void)writeReportJSON(model); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->keyPath(), c.path);
    }
    // A data key that is not UTF-8 is named as the key of its map.
    MediaCheckPayload payload = minimalPayload();
    // 0xC0 cannot occur in UTF-8. The value "readable" is fine, so the key alone makes the write
    // fail.
    payload.availability["essence:\xC0"] = "readable";
    const auto error = captureError<ReportJSONError>([&] { (void)writeReportJSON(payload); });
    ASSERT_TRUE(error);
    // The path repeats the key byte for byte, so the path itself is not valid UTF-8 here.
    EXPECT_EQ(error->keyPath(), "availability[\"essence:\xC0\"]");
}

TEST(ReportJSONWriting, ZeroDenominatorRateWritesZero) {
    ReportModel model = standardModel(false);
    model.composition->editRateDecimal = 0;
    const auto tree = nlohmann::json::parse(writeReportJSON(model));
    // Parsing keeps the kind of number: "0.0" would be read as a double and dumped as 0.0 again,
    // so this passes only if the writer wrote an integer 0.
    EXPECT_EQ(tree["composition"]["edit_rate_decimal"].dump(), "0");
    EXPECT_EQ(tree["report_identity"]["request_id"].dump(), "1");
}

} // namespace
