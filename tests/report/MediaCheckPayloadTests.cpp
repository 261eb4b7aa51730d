/*
 * Checks that a finished media check and the report it ran on turn into the expected payload, both
 * as a structure and after a trip through JSON. Most expectations sit in a table of cases that
 * pair an outcome with a report model and list what must come out; one test loops over them. Three
 * further tests cover where a file was found by name, the exact counts, and building on another
 * thread from a shared snapshot. The table relies on the fixed finish time and default scope that
 * outcomeOf supplies.
 */
#include "MediaCheckFixtures.h"
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"

#include <gtest/gtest.h>

#include <thread>

namespace velloc {
namespace {

using test::embeddedSource;
using test::linkedSource;
using test::onDrive;
using test::outcomeOf;
using test::resultOf;
using test::withReason;
using A = MediaAvailability;
using Texts = std::map<std::string, std::string>;

// One payload: the check and the report it was run for, and what the payload
// must say.
struct PayloadCase {
    // Rows are filled by position, so a member added in the middle shifts the values of the
    // existing rows. The pointer must outlive the row; string literals do.
    const char *what;
    MediaCheckOutcome outcome;
    ReportModel model;
    Texts availability;
    Texts notes;
    std::optional<std::string> usedLine;
    std::optional<std::string> notUsedLine;
    std::vector<std::string> findingCodes;
    std::optional<RecoveryMediaFacts> recovery;
    // Last and with a default, so a row that stops before it expects a finished check; the one
    // incomplete case names it.
    std::string state = "checked";
};

// Makes a finding that is already in the report before the check, by changing three fields of the
// minimal one. The caller picks the evidence kind to tell a local check's finding from the file's
// own.
Finding staleFinding(const char *code, const char *evidence) {
    Finding f = test::minimalFinding();
    f.code = code;
    f.evidenceKind = evidence;
    f.severity = "action-needed";
    return f;
}

ReportModel recoveryWith(std::optional<std::string> qualifier) {
    RecoveryPayload recovery = test::minimalRecovery();
    // The recovered count is 3 whenever a qualifier is given, whatever number of results a case
    // has. With no qualifier it stays as minimalRecovery made it.
    if (qualifier)
        recovery.recovered.recoveredEssenceCount = RecoveredValue<std::int64_t>{3, *qualifier};
    return test::recoveryModel(recovery);
}

RecoveryMediaFacts facts(std::string onThisMac, std::optional<std::string> missing = std::nullopt,
                         std::optional<std::string> unchecked = std::nullopt) {
    return {std::move(onThisMac), std::nullopt, std::move(missing), std::move(unchecked)};
}

std::vector<PayloadCase> payloadCases() {
    std::vector<PayloadCase> cases;
    const ReportModel embedded3 = test::mediaModel(
        {embeddedSource("e1", "E1"), embeddedSource("e2", "E2"), embeddedSource("e3", "E3")}, {}, 3);

    // There are no results, yet the three embedded sources must come out as readable: their answer
    // comes from the report. The 3 in the line agrees with the embedded count given to mediaModel.
    cases.push_back({"empty check of an embedded-only report",
                     outcomeOf({}),
                     embedded3,
                     Texts{{"e1", "readable"}, {"e2", "readable"}, {"e3", "readable"}},
                     Texts{},
                     "none \u00B7 3 audio files embedded",
                     std::nullopt,
                     {},
                     std::nullopt});
    cases.push_back({"one embedded file",
                     outcomeOf({}),
                     test::mediaModel({embeddedSource("e", "E")}, {}, 1),
                     Texts{{"e", "readable"}},
                     Texts{},
                     "none \u00B7 1 audio file embedded",
                     std::nullopt,
                     {},
                     std::nullopt});
    cases.push_back({"nothing at all",
                     outcomeOf({}),
                     test::mediaModel({}),
                     Texts{},
                     Texts{},
                     "none",
                     std::nullopt,
                     {},
                     std::nullopt});
    // Found adds up readable and filename_match, so a and b give 2. The drive name appears twice:
    // as the note for c, which has no reason of its own, and in brackets behind the not found
    // count.
    cases.push_back(
        {"readable plus not found on a drive",
         outcomeOf({resultOf("a", "A", A::readable), resultOf("b", "B", A::filenameMatch),
                    onDrive(resultOf("c", "C", A::notFound), "Audio")}),
         test::mediaModel({linkedSource("a", "A"), linkedSource("b", "B"), linkedSource("c", "C")}),
         Texts{{"a", "readable"}, {"b", "filename_match"}, {"c", "not_found"}},
         Texts{{"c", "located on drive Audio"}},
         "3 files \u00B7 2 found \u00B7 1 not found (located on drive Audio) \u00B7 see Findings",
         std::nullopt,
         {"media.not_found"},
         std::nullopt});
    // A picture file a picture clip plays is used on the timeline: its line counts it and says
    // how many of its files are pictures; the source files' counts and findings stay the audio's,
    // so a missing picture file sends nobody to the findings.
    cases.push_back({"a picture file the picture clips play",
                     outcomeOf({resultOf("a", "A", A::readable),
                                resultOf("linked:0", "P0", A::notFound, MediaUsage::pictureInTimeline),
                                resultOf("linked:1", "P1", A::notFound, MediaUsage::picture)}),
                     test::mediaModel({linkedSource("a", "A")}),
                     Texts{{"a", "readable"}, {"linked:0", "not_found"}, {"linked:1", "not_found"}},
                     Texts{},
                     "2 files \u00B7 1 found \u00B7 1 not found \u00B7 1 picture",
                     "1 file \u00B7 1 not found \u00B7 1 picture",
                     {},
                     std::nullopt});
    cases.push_back({"all found, unused and picture media too",
                     outcomeOf({resultOf("a", "A", A::readable), resultOf("b", "B", A::filenameMatch),
                                resultOf("linked:1", "M1", A::readable, MediaUsage::unused),
                                resultOf("linked:2", "M2", A::filenameMatch, MediaUsage::unused),
                                resultOf("linked:3", "P", A::readable, MediaUsage::picture)}),
                     test::mediaModel({linkedSource("a", "A"), linkedSource("b", "B")}),
                     Texts{{"a", "readable"},
                           {"b", "filename_match"},
                           {"linked:1", "readable"},
                           {"linked:2", "filename_match"},
                           {"linked:3", "readable"}},
                     Texts{},
                     "2 files \u00B7 all found",
                     "3 files \u00B7 all found \u00B7 1 picture",
                     {},
                     std::nullopt});
    {
        // A linked channel shares its mob id with an embedded one: the checked
        // answer stays; the embedded source alone is marked readable.
        PayloadCase c{
            "embedded override",
            outcomeOf({resultOf("x", "X", A::notFound), resultOf("only", "O", A::readable)}),
            test::mediaModel({embeddedSource("x", "X"), linkedSource("x", "X"), embeddedSource("e", "E")}, {},
                             2),
            Texts{{"x", "not_found"}, {"only", "readable"}, {"e", "readable"}},
            Texts{},
            "2 files \u00B7 1 found \u00B7 1 not found \u00B7 see Findings",
            std::nullopt,
            {"media.not_found"},
            std::nullopt};
        // The line counts the 2 results; the embedded e gets its answer without adding to it, and
        // the embedded count goes unmentioned. The result with id only has no source in the model
        // and still keeps its answer.
        cases.push_back(c);
    }
    {
        ReportModel model = test::mediaModel({linkedSource("a", "A")});
        // The first of these must be gone afterwards. The other two must stay, in their order and
        // ahead of the new media.uncheckable finding.
        model.findings = {staleFinding("media.not_found", "local check"),
                          staleFinding("media.no_location", "file"), test::minimalFinding()};
        PayloadCase c{"stale finding dropped, incomplete rerun",
                      outcomeOf({withReason(resultOf("a", "A", A::uncheckable), "incomplete_walk")}),
                      model,
                      Texts{{"a", "uncheckable"}},
                      Texts{{"a", "incomplete_walk"}},
                      "1 file \u00B7 1 not checked (search stopped early) \u00B7 see Findings",
                      std::nullopt,
                      {"media.no_location", "read.limitation", "media.uncheckable"},
                      std::nullopt,
                      "incomplete"};
        // outcomeOf has no parameter for this flag, so it is set on the finished row. It has to
        // agree with the state text given above, since the test loop compares both with that text.
        c.outcome.incomplete = true;
        cases.push_back(c);
    }
    // The result for a comes first with limit_reached, but the brackets must name the missing
    // access, so the suffix doesn't follow the order of the results. Two different reasons give
    // two media.uncheckable findings, while the unused linked:0 adds none.
    cases.push_back(
        {"not-checked suffix: no access before the limit",
         outcomeOf(
             {withReason(resultOf("a", "A", A::uncheckable), "limit_reached"),
              withReason(resultOf("b", "B", A::uncheckable), "no_access"),
              withReason(resultOf("linked:0", "M", A::uncheckable, MediaUsage::unused), "remote_locator")}),
         test::mediaModel({linkedSource("a", "A"), linkedSource("b", "B")}),
         Texts{{"a", "uncheckable"}, {"b", "uncheckable"}, {"linked:0", "uncheckable"}},
         Texts{{"a", "check limit reached"}, {"b", "no access"}, {"linked:0", "network location"}},
         "2 files \u00B7 2 not checked (no access to the folder) \u00B7 see Findings",
         "1 file \u00B7 1 not checked",
         {"media.uncheckable", "media.uncheckable"},
         std::nullopt});
    // The drive name wins over no_access in the line, though the note for a still gives the
    // reason. The ambiguous c reads 0 candidates because resultOf adds none. The findings have
    // their own order: uncheckable comes before ambiguous, the reverse of the line.
    cases.push_back(
        {"not-checked suffix: a recorded location first",
         outcomeOf({onDrive(withReason(resultOf("a", "A", A::uncheckable), "no_access"), "Backup"),
                    resultOf("b", "B", A::unreadable), resultOf("c", "C", A::ambiguous)}),
         test::mediaModel({linkedSource("a", "A"), linkedSource("b", "B"), linkedSource("c", "C")}),
         Texts{{"a", "uncheckable"}, {"b", "unreadable"}, {"c", "ambiguous"}},
         Texts{{"a", "no access"}, {"c", "0 candidates"}},
         "3 files \u00B7 1 could not be opened \u00B7 1 matched more than one file \u00B7 1 not checked "
         "(located on drive Backup) \u00B7 see Findings",
         std::nullopt,
         {"media.unreadable", "media.uncheckable", "media.ambiguous"},
         std::nullopt});
    {
        // The file is found, so it stays readable and the line says all found without pointing to
        // the findings, even though one is expected.
        MediaCheckResult shortFile = resultOf("a", "A", A::readable);
        shortFile.sizeBytes = 1044;
        shortFile.header = MediaHeader{1000, 44, 4};
        SourceMobEntry source = linkedSource("a", "A");
        // linkedSource leaves the length empty; this gives the source a declared length for the
        // file to fall short of.
        source.lengthEditUnits = 1000;
        cases.push_back({"found but short",
                         outcomeOf({shortFile}),
                         test::mediaModel({source}),
                         Texts{{"a", "readable"}},
                         Texts{},
                         "1 file \u00B7 all found",
                         std::nullopt,
                         {"media.shorter_than_declared"},
                         std::nullopt});
    }
    // Found is essence:0 plus essence:3, so 2 of 5; the 5 is the number of results, not the
    // recovered count of 3 set by recoveryWith. The missing names are joined in result order, and
    // the unchecked file becomes a count followed by its reason.
    cases.push_back(
        {"recovery: 2 of 5 found",
         outcomeOf({resultOf("essence:0", "One", A::readable), resultOf("essence:1", "Two", A::notFound),
                    withReason(resultOf("essence:2", "Three", A::uncheckable), "remote_locator"),
                    resultOf("essence:3", "Four", A::filenameMatch),
                    resultOf("essence:4", "Five", A::notFound)}),
         recoveryWith("complete"),
         Texts{{"essence:0", "readable"},
               {"essence:1", "not_found"},
               {"essence:2", "uncheckable"},
               {"essence:3", "filename_match"},
               {"essence:4", "not_found"}},
         Texts{{"essence:2", "network location"}},
         "5 files \u00B7 2 found \u00B7 2 not found \u00B7 1 not checked \u00B7 see Findings",
         std::nullopt,
         {"media.not_found", "media.uncheckable"},
         facts("2 of 5 found", "Two, Five", "1 source file. Network location.")});
    {
        std::vector<MediaCheckResult> missing;
        Texts availability;
        // The third name is empty: that file still counts towards the 7 but can't be listed. Six
        // names remain, of which A, B and C are shown while D, E and F become "3 more". The loop
        // bound below must match the length of this array.
        const char *names[] = {"A", "B", "", "C", "D", "E", "F"};
        for (int i = 0; i < 7; ++i) {
            const std::string id = "essence:" + std::to_string(i);
            missing.push_back(resultOf(id, names[i], A::notFound));
            availability[id] = "not_found";
        }
        cases.push_back({"recovery: six missing names",
                         outcomeOf(missing),
                         recoveryWith(std::nullopt),
                         availability,
                         Texts{},
                         "7 files \u00B7 7 not found \u00B7 see Findings",
                         std::nullopt,
                         {"media.not_found"},
                         facts("None of the 7 found", "A, B, C, and 3 more")});
    }
    auto allFound = [&](const char *what, std::optional<std::string> qualifier, std::string verdict) {
        cases.push_back(
            {what,
             outcomeOf({resultOf("essence:0", "One", A::readable), resultOf("essence:1", "Two", A::readable),
                        resultOf("essence:2", "Three", A::filenameMatch)}),
             recoveryWith(qualifier),
             Texts{{"essence:0", "readable"}, {"essence:1", "readable"}, {"essence:2", "filename_match"}},
             Texts{},
             "3 files \u00B7 all found",
             std::nullopt,
             {},
             facts(verdict)});
    };
    // The wording with All needs a count marked complete; with partial, the same three files read
    // 3 of 3 found.
    allFound("recovery: all found, complete count", "complete", "All 3 found");
    allFound("recovery: all found, partial count", "partial", "3 of 3 found");
    // Even for a recovery report, no results means no recovery facts at all, rather than facts
    // with empty texts.
    cases.push_back({"recovery: no results",
                     outcomeOf({}),
                     recoveryWith("complete"),
                     Texts{},
                     Texts{},
                     "none",
                     std::nullopt,
                     {},
                     std::nullopt});
    // With a single unreadable file the verdict drops the numbers. The reason EACCES must not show
    // up as an availability note, unlike the reasons on the uncheckable results above.
    cases.push_back({"recovery: one found but unreadable",
                     outcomeOf({withReason(resultOf("essence:0", "One", A::unreadable), "EACCES")}),
                     recoveryWith(std::nullopt),
                     Texts{{"essence:0", "unreadable"}},
                     Texts{},
                     "1 file \u00B7 1 could not be opened \u00B7 see Findings",
                     std::nullopt,
                     {"media.unreadable"},
                     facts("Found but not readable")});
    // The 1 of 4 is essence:0 alone; the unreadable and the ambiguous file are named separately
    // after it, and neither joins the missing list.
    cases.push_back(
        {"recovery: found, unreadable, ambiguous and missing",
         outcomeOf({resultOf("essence:0", "One", A::readable), resultOf("essence:1", "Two", A::unreadable),
                    resultOf("essence:2", "Three", A::ambiguous),
                    resultOf("essence:3", "Four", A::notFound)}),
         recoveryWith(std::nullopt),
         Texts{{"essence:0", "readable"},
               {"essence:1", "unreadable"},
               {"essence:2", "ambiguous"},
               {"essence:3", "not_found"}},
         Texts{{"essence:2", "0 candidates"}},
         "4 files \u00B7 1 found \u00B7 1 not found \u00B7 1 could not be opened \u00B7 1 matched more "
         "than one file \u00B7 see Findings",
         std::nullopt,
         {"media.unreadable", "media.not_found", "media.ambiguous"},
         facts("1 of 4 found, 1 found but not readable, 1 found but ambiguous", "Four")});
    // Nothing is readable and nothing is missing, so the verdict skips the "0 of 3" part and
    // starts with the ambiguous files. essence:2 has no reason, so its text ends after the count
    // and it gets no note.
    cases.push_back(
        {"recovery: none found, two ambiguous",
         outcomeOf({resultOf("essence:0", "One", A::ambiguous), resultOf("essence:1", "Two", A::ambiguous),
                    resultOf("essence:2", "Three", A::uncheckable)}),
         recoveryWith(std::nullopt),
         Texts{{"essence:0", "ambiguous"}, {"essence:1", "ambiguous"}, {"essence:2", "uncheckable"}},
         Texts{{"essence:0", "0 candidates"}, {"essence:1", "0 candidates"}},
         "3 files \u00B7 2 matched more than one file \u00B7 1 not checked \u00B7 see Findings",
         std::nullopt,
         {"media.ambiguous", "media.uncheckable"},
         facts("2 found but ambiguous", std::nullopt, "1 source file.")});
    return cases;
}

TEST(MediaCheckPayload, EveryCaseReadsBackAsBuilt) {
    for (const PayloadCase &c : payloadCases()) {
        const MediaCheckPayloadResult built = buildMediaCheckPayload(c.outcome, c.model, 42);
        // The comparisons below run on what is parsed back from the JSON, so a field lost or
        // misnamed on the way shows up here.
        const MediaCheckPayload payload = readReportJSON<MediaCheckPayload>(built.json);
        EXPECT_EQ(payload.requestID, 42u) << c.what;
        EXPECT_EQ(payload.mediaCheck, built.mediaCheck) << c.what;
        EXPECT_EQ(payload.findings, built.findings) << c.what;
        // Builds the structure a second time without JSON; equality shows that writing and reading
        // kept the compared fields.
        EXPECT_EQ(payload, mediaCheckPayload(c.outcome, c.model, 42)) << c.what;

        EXPECT_EQ(payload.availability, c.availability) << c.what;
        EXPECT_EQ(payload.availabilityNote, c.notes) << c.what;
        const MediaCheck &check = payload.mediaCheck;
        EXPECT_EQ(check.state, c.state) << c.what;
        EXPECT_EQ(check.incomplete, c.state == "incomplete") << c.what;
        EXPECT_EQ(check.checkedAt, "2026-09-06T14:05:09Z") << c.what;
        EXPECT_EQ(check.usedLine, c.usedLine) << c.what;
        EXPECT_EQ(check.notUsedLine, c.notUsedLine) << c.what;
        EXPECT_EQ(check.notInTimeline.has_value(), c.notUsedLine.has_value()) << c.what;
        EXPECT_EQ(check.scope, c.outcome.scope) << c.what;
        // The rows all keep the default scope of outcomeOf, so one text fits them; a row with its
        // own scope would fail here.
        EXPECT_EQ(check.searchedLine, "the AAF\u2019s containing folder and subfolders") << c.what;
        std::vector<std::string> codes;
        for (const Finding &f : payload.findings)
            codes.push_back(f.code);
        EXPECT_EQ(codes, c.findingCodes) << c.what;
        EXPECT_EQ(payload.recoveryMedia, c.recovery) << c.what;
        // The literal is a backslash and a slash. JSON allows that escaped form, but the builder
        // must write slashes plainly.
        EXPECT_EQ(built.json.find("\\/"), std::string::npos) << c.what;
    }
}

// A file matched by its name says where it was found; a later result for the same reference
// takes its answer back.
TEST(MediaCheckPayload, FoundByNameSaysWhere) {
    MediaCheckResult byName = resultOf("essence:0", "One", A::filenameMatch);
    byName.resolvedPath = "/delivery/Audio Files/One.wav";
    // Has a resolved path as well, but its state is readable, so it must not appear in foundAt.
    MediaCheckResult atRecorded = resultOf("essence:1", "Two", A::readable);
    atRecorded.resolvedPath = "/recorded/Two.wav";
    MediaCheckResult again = resultOf("essence:2", "Three", A::filenameMatch);
    again.resolvedPath = "/delivery/Three.wav";
    // Same id as the result before it in the list below, so its not found answer must win and the
    // earlier path must go.
    const MediaCheckResult replaced = resultOf("essence:2", "Three", A::notFound);
    const ReportModel model = test::mediaModel({});
    const MediaCheckPayload payload = readReportJSON<MediaCheckPayload>(
        buildMediaCheckPayload(outcomeOf({byName, atRecorded, again, replaced}), model, 1).json);
    const std::map<std::string, std::string> expected{{"essence:0", "/delivery/Audio Files/One.wav"}};
    EXPECT_EQ(payload.foundAt, expected);
    // With nothing matched by name the map is absent, not empty.
    EXPECT_EQ(mediaCheckPayload(outcomeOf({atRecorded}), model, 1).foundAt, std::nullopt);
}

TEST(MediaCheckPayload, CountsAndTheLimitFollowTheResults) {
    // The first four results take the default usage and feed the counts; l0 to l5 are picture or
    // unused and feed the summary of files outside the timeline.
    MediaCheckOutcome outcome = outcomeOf(
        {resultOf("a", "A", A::readable), resultOf("b", "B", A::checking), resultOf("c", "C", A::notChecked),
         withReason(resultOf("d", "D", A::uncheckable), "cancelled"),
         resultOf("l0", "P", A::notFound, MediaUsage::picture),
         resultOf("l1", "U", A::unreadable, MediaUsage::unused),
         resultOf("l2", "U2", A::ambiguous, MediaUsage::unused),
         withReason(resultOf("l3", "U3", A::uncheckable, MediaUsage::unused), "no_access"),
         onDrive(resultOf("l4", "U4", A::notFound, MediaUsage::unused), "Music"),
         resultOf("l5", "U5", A::checking, MediaUsage::unused)},
        {"the locations the AAF lists, including on connected drives",
         "the delivery folder /d (search stopped early: large folder)"});
    outcome.limitReached = true;
    const MediaCheck check = buildMediaCheckPayload(outcome, test::mediaModel({}), 1).mediaCheck;
    // Two of the four results are counted, a as readable and d as uncheckable; those in checking
    // and notChecked add to no count.
    EXPECT_EQ(check.counts, (MediaCheckCounts{1, 0, 0, 0, 0, 1}));
    // Not found (l0, l4), not checked (l3) and the joint count for unreadable and ambiguous (l1,
    // l2) make 2 + 1 + 2 = 5. The sixth file is l5, still in checking, which shows in the total
    // alone.
    EXPECT_EQ(check.notInTimeline, (NotInTimelineSummary{6, 1, 0, 2, 1, 2}));
    EXPECT_TRUE(check.limitReached);
    EXPECT_FALSE(check.incomplete);
    EXPECT_EQ(check.state, "checked");
    EXPECT_EQ(check.notUsedLine,
              "6 files \u00B7 2 not found (located on drive Music) \u00B7 1 not checked (no "
              "access to the folder) \u00B7 2 could not be opened or matched more than one "
              "file \u00B7 1 picture");
    EXPECT_EQ(check.searchedLine,
              "the locations the AAF lists, including on connected drives, then the delivery "
              "folder /d (search stopped early: large folder)");
}

TEST(MediaCheckPayload, BuiltFromASnapshotOnAnotherThread) {
    auto snapshot = std::make_shared<const ReportModel>(test::mediaModel({linkedSource("a", "A")}));
    const MediaCheckOutcome outcome = outcomeOf({resultOf("a", "A", A::notFound)});
    const std::string expected = buildMediaCheckPayload(outcome, *snapshot, 7).json;
    MediaCheckPayloadResult result;
    // The capture copies the pointer when the lambda is created, before reset runs, so the thread
    // keeps the model alive by itself. outcome and result are captured by reference and must
    // outlive the join, and result may be read just after it.
    std::thread check([&, model = snapshot] { result = buildMediaCheckPayload(outcome, model, 7); });
    snapshot.reset();
    check.join();
    EXPECT_EQ(result.json, expected);
    // A null model is accepted too, and the count still comes from the results: one not found.
    EXPECT_EQ(
        buildMediaCheckPayload(outcome, std::shared_ptr<const ReportModel>(), 7).mediaCheck.counts.notFound,
        1);
}

} // namespace
} // namespace velloc
