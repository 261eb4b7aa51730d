/*
 * Pins down how the results of a media check turn into the words and findings of a report. The
 * tests build results by hand, sizes and headers included, wrap them in an outcome, and pass that
 * with a model of source entries to mediaCheckFindings or incompleteMediaFindings. The smaller
 * text helpers are called directly, with the edge cases the larger tables do not reach. Wording is
 * compared in full, so a change to a sentence in the report has to be made here as well. Tests
 * share no state, but some steps inside a test reuse or alter values built earlier in it.
 */
#include "MediaCheckFixtures.h"
#include "Velloc/report/findings/IncompleteMediaFindings.h"
#include "Velloc/report/findings/MediaAvailabilityFindings.h"
#include "Velloc/report/model/ReportJSON.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

using test::linkedSource;
using test::onDrive;
using test::outcomeOf;
using test::resultOf;
using test::withPath;
using test::withReason;
using A = MediaAvailability;

// The state picks the group of notes first, and the reason is looked up within it: "EACCES" on an
// unreadable file gives no note, while known reasons on an uncheckable one are put into words.
TEST(MediaCheckFindings, AvailabilityNotes) {
    struct Case {
        MediaCheckResult result;
        std::optional<std::string> note;
    };
    MediaCheckResult mounted = resultOf("a", "a", A::readable);
    mounted.mountedVolume = "Share";
    // This result has both a recorded drive, "Other", and a mounted volume, "Share". The note must
    // name the mounted one, so the mounted volume is preferred over the recorded location.
    MediaCheckResult missingMounted = onDrive(resultOf("a", "a", A::notFound), "Other");
    missingMounted.mountedVolume = "Share";
    MediaCheckResult ambiguous = resultOf("a", "a", A::ambiguous);
    ambiguous.candidates = {"x/a.wav"};
    // A network server recorded without a name still gets a note, in general words.
    MediaCheckResult server = resultOf("a", "a", A::notFound);
    server.recordedLocation = RecordedLocation::networkServer(std::nullopt);
    // An uncheckable result with a reason that has no wording of its own, such as
    // "incomplete_walk", shows the reason code itself. With no reason at all there is no note.
    const Case cases[] = {
        {mounted, "at the listed location on drive Share"},
        {resultOf("a", "a", A::readable), std::nullopt},
        {missingMounted, "not at the listed location on drive Share"},
        {onDrive(resultOf("a", "a", A::notFound), "Drive"), "located on drive Drive"},
        {server, "located on a network server"},
        {withReason(resultOf("a", "a", A::notFound), "recorded_volume_unavailable"),
         "recorded volume not connected"},
        {resultOf("a", "a", A::notFound), std::nullopt},
        {ambiguous, "1 candidates"},
        {withReason(resultOf("a", "a", A::uncheckable), "remote_locator"), "network location"},
        {withReason(resultOf("a", "a", A::uncheckable), "foreign_path"), "Windows path"},
        {withReason(resultOf("a", "a", A::uncheckable), "volume_unavailable"), "volume not connected"},
        {withReason(resultOf("a", "a", A::uncheckable), "no_access"), "no access"},
        {withReason(resultOf("a", "a", A::uncheckable), "limit_reached"), "check limit reached"},
        {withReason(resultOf("a", "a", A::uncheckable), "cancelled"), "cancelled"},
        {withReason(resultOf("a", "a", A::uncheckable), "no_location"), "no recorded location"},
        {withReason(resultOf("a", "a", A::uncheckable), "incomplete_walk"), "incomplete_walk"},
        {resultOf("a", "a", A::uncheckable), std::nullopt},
        {withReason(resultOf("a", "a", A::unreadable), "EACCES"), std::nullopt},
        {resultOf("a", "a", A::filenameMatch), std::nullopt},
        {resultOf("a", "a", A::checking), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(availabilityNote(c.result), c.note) << mediaAvailabilityText(c.result.state);
}

TEST(MediaCheckFindings, PathsPhrasesAndFiles) {
    using Split = std::pair<std::string, std::optional<std::string>>;
    // The pair is the file name, then its folder. A missing path and an empty one give the same
    // result, an empty name with no folder.
    EXPECT_EQ(splitRecordedPath(std::nullopt), Split("", std::nullopt));
    EXPECT_EQ(splitRecordedPath(""), Split("", std::nullopt));
    EXPECT_EQ(splitRecordedPath("a.wav"), Split("a.wav", std::nullopt));
    // A file directly under the root has no folder, the same as a bare file name, rather than "/"
    // or an empty text.
    EXPECT_EQ(splitRecordedPath("/a.wav"), Split("a.wav", std::nullopt));
    // Percent escapes are decoded in the folder as well as the name, with hex digits in either
    // case. A drive letter also loses the slash that a file URL puts before it, so "/G%3a" becomes
    // "G:".
    EXPECT_EQ(splitRecordedPath("file:///V/My%20A/a.wav"), Split("a.wav", "/V/My A"));
    // The expected folder is written as two adjacent literals because a hex escape takes in every
    // hex digit after it: without the break, the "d" of "dia" would become part of the escape.
    EXPECT_EQ(splitRecordedPath("file:///G%3a/M%c3%a9dia/%e8%8a%b1.wav"),
              Split("\xE8\x8A\xB1.wav", "G:/M\xC3\xA9"
                                        "dia"));

    auto drive = [](const char *name) { return onDrive(resultOf("a", "a", A::notFound), name); };
    // A result with no recorded drive adds nothing to the phrase, so on its own it leaves the
    // phrase empty.
    EXPECT_EQ(locationPhrase({resultOf("a", "a", A::notFound)}), "");
    EXPECT_EQ(locationPhrase({drive("A"), drive("A")}), "drive A");
    // Drive A comes up twice but is named once, and the result without a drive between them is
    // passed over.
    EXPECT_EQ(locationPhrase({drive("A"), resultOf("a", "a", A::notFound), drive("B"), drive("A")}),
              "drive A and drive B");
    // From three different drives on, the phrase stops naming them and turns general.
    EXPECT_EQ(locationPhrase({drive("A"), drive("B"), drive("C")}), "other drives and servers");

    MediaCheckResult found = withPath(resultOf("1", "one", A::readable), "/rec/take.wav");
    found.resolvedPath = "/here/sub/take.wav";
    // The first two results record different folders but the same file name, so they become one
    // row, which keeps the first result's folders. The third has no recorded path and is listed
    // under its source name.
    const std::vector<FindingFile> files =
        findingFiles({found, withPath(resultOf("2", "two", A::notFound), "/other/take.wav"),
                      resultOf("3", "three", A::notFound)});
    const std::vector<FindingFile> expected{{"take.wav", "/rec", "/here/sub"},
                                            {"three", std::nullopt, std::nullopt}};
    EXPECT_EQ(files, expected);
}

// One row: the results of a check and what its first finding says.
struct GroupCase {
    const char *what;
    std::vector<MediaCheckResult> results;
    // Set when only the AAF's own folder was searched. It changes the title and action only while
    // no delivery folder is set.
    bool folderOnly;
    bool delivery;
    // The exact number of findings expected. At zero, the texts and codes below stay empty and are
    // not compared.
    std::size_t findingCount;
    std::string code, title, checked, action;
    // The finding's own code comes first, followed by the different reasons behind it.
    std::vector<std::string> codes;
};

// The rows also cover the grammar: the checked sentence speaks of "it" for one file and "them" for
// several, and the count in the title follows suit.
TEST(MediaCheckFindings, GroupsTitlesAndPronouns) {
    // The opening of the checked sentence in every row that has a finding, since the loop gives
    // outcomeOf no search places of its own.
    const std::string searched = "Searched: the AAF\u2019s containing folder and subfolders";
    const std::string notFoundAction =
        "The missing files need to travel with the AAF. If they are already on "
        "this computer, point Velloc at the folder holding them (File \u2192 Check "
        "Linked Media\u2026).";
    // Added to the action only for a folder-only check without a delivery folder. The first two
    // rows differ in nothing but the delivery folder, and only the first expects this sentence.
    const std::string settingsSentence =
        " To look at the locations the AAF lists instead, turn off the Linked "
        "media setting in Velloc\u2019s Settings.";
    // Three entries share the id "x", the source whose three channels one row reports as "x",
    // "x#2" and "x#3".
    ReportModel model = test::mediaModel({linkedSource("x", "Stereo"), linkedSource("x", "Stereo"),
                                          linkedSource("x", "Stereo"), linkedSource("y", "Other")});
    // Kept out of the table because the path is changed twice after the loop, to show that the
    // host note depends on it.
    std::vector<MediaCheckResult> smb{withReason(
        withPath(resultOf("y", "Other", A::uncheckable), "SMB://server/share/Other.wav"), "remote_locator")};
    // Results are grouped by state and reason, but not strictly. Missing files with and without a
    // reason join in one finding, and so do unreadable files with different error names, which are
    // listed in alphabetical order: EIO comes first in the row, EACCES in the text. The walk limit
    // and the incomplete walk stay two findings. The last row gives none: a source with no
    // location, one that is unused, one used for picture only and one that was read are all left
    // out.
    const GroupCase cases[] = {
        {"two drives, folder only",
         {onDrive(resultOf("x", "Stereo", A::notFound), "A"),
          onDrive(resultOf("y", "Other", A::notFound), "B")},
         true,
         false,
         1,
         "media.not_found",
         "2 source files not in the AAF\u2019s folder",
         searched + ". The AAF lists them as located on drive A and drive B, which was not searched.",
         notFoundAction + settingsSentence,
         {"media.not_found"}},
        {"two drives, delivery folder",
         {onDrive(resultOf("x", "Stereo", A::notFound), "A"),
          onDrive(resultOf("y", "Other", A::notFound), "B")},
         true,
         true,
         1,
         "media.not_found",
         "2 source files not found in the checked locations",
         searched + ". The AAF lists them as located on drive A and drive B, which was not searched.",
         notFoundAction,
         {"media.not_found"}},
        {"three channels of one source are one file",
         {withReason(resultOf("x", "Stereo", A::notFound), "recorded_volume_unavailable"),
          onDrive(resultOf("x#2", "Stereo", A::notFound), "A"), resultOf("x#3", "Stereo", A::notFound)},
         false,
         false,
         1,
         "media.not_found",
         "1 source file not found in the checked locations",
         searched + ". The AAF lists it as located on drive A, which was not searched.",
         notFoundAction,
         {"media.not_found", "recorded_volume_unavailable"}},
        {"two error names",
         {withReason(resultOf("x", "Stereo", A::unreadable), "EIO"),
          withReason(resultOf("y", "Other", A::unreadable), "EACCES")},
         false,
         false,
         1,
         "media.unreadable",
         "2 source files found but could not be opened",
         searched +
             ". Opening each file for reading failed (EACCES, EIO); the folder around it was readable.",
         "Check the permissions on these files and the volume they sit on. If they still cannot be opened, "
         "they "
         "need to be delivered again.",
         {"media.unreadable", "EACCES", "EIO"}},
        {"one ambiguous source",
         {resultOf("y", "Other", A::ambiguous)},
         false,
         false,
         1,
         "media.ambiguous",
         "1 source file matches more than one file in the checked locations",
         searched + ". The candidates are listed under technical details.",
         "Only one copy of each source file should sit alongside the AAF. Remove the duplicates, or "
         "establish "
         "which is current, before relinking.",
         {"media.ambiguous"}},
        {"limit and incomplete walk stay apart",
         {withReason(resultOf("x", "Stereo", A::uncheckable), "limit_reached"),
          withReason(resultOf("y", "Other", A::uncheckable), "incomplete_walk")},
         false,
         false,
         2,
         "media.uncheckable",
         "1 source file could not be checked before the check reached its limit",
         searched + ".",
         "Choose a smaller delivery folder closer to the media and check again.",
         {"media.uncheckable", "limit_reached"}},
        {"skipped results",
         {withReason(resultOf("x", "Stereo", A::notFound), "no_location"),
          resultOf("linked:1", "Music", A::notFound, MediaUsage::unused),
          resultOf("linked:2", "Picture", A::uncheckable, MediaUsage::picture),
          resultOf("y", "Other", A::readable)},
         false,
         false,
         0,
         "",
         "",
         "",
         "",
         {}},
    };
    for (const GroupCase &c : cases) {
        MediaCheckOutcome outcome = outcomeOf(c.results);
        outcome.folderOnly = c.folderOnly;
        // A delivery folder outweighs folderOnly: the title then speaks of the checked locations
        // instead of the AAF's folder.
        if (c.delivery)
            outcome.deliveryRoot = "/Volumes/Delivery";
        const std::vector<Finding> findings = mediaCheckFindings(outcome, model);
        // Findings must survive being written as JSON and read back with nothing lost. This runs
        // before the count is checked, so the empty list is covered too.
        EXPECT_EQ(readReportJSON<std::vector<Finding>>(writeReportJSON(findings)), findings) << c.what;
        // A wrong count ends the whole test here, because the lines below rely on it before they
        // take the first finding.
        ASSERT_EQ(findings.size(), c.findingCount) << c.what;
        if (findings.empty())
            continue;
        const Finding &f = findings.front();
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_EQ(f.title, c.title) << c.what;
        EXPECT_EQ(f.checked, c.checked) << c.what;
        EXPECT_EQ(f.action, c.action) << c.what;
        EXPECT_EQ(f.technical.codes, c.codes) << c.what;
        EXPECT_EQ(f.family, "Availability") << c.what;
        EXPECT_EQ(f.evidenceKind, "local check") << c.what;
        // No row in the table has a network share, the one case below that brings a host note.
        EXPECT_FALSE(f.hostNote) << c.what;
    }

    // The walk limit and the incomplete walk: the same texts, their own codes.
    MediaCheckOutcome limits = outcomeOf(cases[5].results);
    // The row is picked by its position in the table, so a row added or removed before "limit and
    // incomplete walk stay apart" must change that index as well.
    const std::vector<Finding> both = mediaCheckFindings(limits, model);
    EXPECT_EQ(both[1].title, both[0].title);
    EXPECT_EQ(both[1].technical.codes, (std::vector<std::string>{"media.uncheckable", "incomplete_walk"}));

    // A share recorded with the SMB scheme in capitals, or with white space
    // around it, carries the host note; another scheme does not.
    const Finding remote = mediaCheckFindings(outcomeOf(smb), model).front();
    EXPECT_EQ(remote.title, "1 source file is on a network share that was not checked");
    // The note is compared word for word, and its date and reference go with it among the
    // technical details.
    EXPECT_EQ(remote.hostNote,
              "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.");
    EXPECT_EQ(remote.technical.hostNoteDate, "2026-09-06");
    EXPECT_EQ(remote.technical.hostNoteReference,
              "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json");
    // The technical details keep the location as recorded, with the scheme still in capitals.
    EXPECT_EQ(remote.technical.locations, (std::vector<std::string>{"SMB://server/share/Other.wav"}));
    ASSERT_EQ(remote.files.size(), 1u);
    // Nothing was opened on the share, so the file has no folder where it was found.
    EXPECT_FALSE(remote.files[0].foundAt);
    // Only the path changes from here on, while the reason stays "remote_locator". So the scheme
    // alone, read without regard to case or surrounding white space, decides whether the note
    // appears.
    smb[0].reference.recordedPath = " \tsmb://server/share/Other.wav\n";
    EXPECT_TRUE(mediaCheckFindings(outcomeOf(smb), model).front().hostNote);
    smb[0].reference.recordedPath = "afp://server/share/Other.wav";
    EXPECT_FALSE(mediaCheckFindings(outcomeOf(smb), model).front().hostNote);
}

TEST(MediaCheckFindings, UncheckableTextsBySingularAndPlural) {
    // The first argument already holds the number and noun that open the title. The count only
    // chooses between singular and plural wording, and an empty reason gives the general text.
    const UncheckableTexts one = uncheckableTexts("1 source file", "", 1);
    EXPECT_EQ(one.title, "1 source file could not be checked");
    EXPECT_EQ(one.consequence, "Velloc did not establish whether it is present.");
    // Zero takes the plural, and a reason with no wording of its own, here "odd", falls back on
    // the same general text as an empty one.
    const UncheckableTexts none = uncheckableTexts("0 source files", "odd", 0);
    EXPECT_EQ(none.consequence, "Velloc did not establish whether they are present.");
    // The plural has to carry through the whole text: "are" in the title, then "these files were"
    // in the consequence.
    const UncheckableTexts noAccess = uncheckableTexts("2 source files", "no_access", 2);
    EXPECT_EQ(noAccess.title, "2 source files are in a folder Velloc was not allowed to read");
    EXPECT_EQ(noAccess.consequence, "This account may not read that folder, so these files were not able to "
                                    "be checked.");
    // Choosing the folder grants nothing on this system: the action says what does.
    EXPECT_EQ(noAccess.action,
              "Ask the folder\u2019s owner for read access, or check its permissions in the file "
              "manager, then check again (File \u2192 Check Linked Media\u2026). Or copy the "
              "media into a folder you can read and choose that folder.");
    const UncheckableTexts volume = uncheckableTexts("1 source file", "volume_unavailable", 1);
    EXPECT_EQ(volume.consequence,
              "The drive this AAF points to is not mounted, so Velloc could not find the file.");
    // The verb in the title follows the count, "has" here and "have" for the three files below.
    EXPECT_EQ(uncheckableTexts("1 source file", "foreign_path", 1).title,
              "1 source file has a Windows location Velloc cannot check");
    EXPECT_EQ(uncheckableTexts("3 source files", "unsupported_path", 3).title,
              "3 source files have a location Velloc does not recognise");
    EXPECT_EQ(uncheckableTexts("3 source files", "cancelled", 3).consequence,
              "The check stopped before reaching them.");
}

TEST(MediaCheckFindings, LocationsStopAtTwentyFour) {
    MediaCheckResult a = resultOf("x", "Stereo", A::ambiguous);
    MediaCheckResult b = resultOf("y", "Other", A::ambiguous);
    // Fifteen candidates from each result make thirty, six more than the list takes.
    for (int i = 0; i < 15; ++i) {
        a.candidates.push_back("a/" + std::to_string(i) + ".wav");
        b.candidates.push_back("b/" + std::to_string(i) + ".wav");
    }
    // The model holds no sources at all, and the finding is still made from the results alone.
    const Finding f = mediaCheckFindings(outcomeOf({a, b}), test::mediaModel({})).front();
    ASSERT_EQ(f.technical.locations.size(), 24u);
    EXPECT_EQ(f.technical.locations[14], "a/14.wav");
    // The candidates of the first result fill places 0 to 14, which leaves nine places for the
    // second, b/0 to b/8.
    EXPECT_EQ(f.technical.locations[23], "b/8.wav");
}

// Each place once, as a person reads it, with how many references use it; the title counts
// source names, the check files, so the finding says how many files it covers.
TEST(MediaCheckFindings, PlacesListEachLocationOnce) {
    const Finding shared =
        mediaCheckFindings(
            outcomeOf({withPath(resultOf("1", "A", A::notFound), "file:///D%3A/M/a.mxf"),
                       withPath(resultOf("2", "A", A::notFound), "file:///D%3A/M/a.mxf"),
                       withPath(resultOf("3", "B", A::notFound), "file://localhost/C:/x/b.wav")}),
            test::mediaModel({}))
            .front();
    // Two references share the first path, so it is listed once with a count of 2. Both URLs are
    // shown as drive paths: the escape is decoded, and the "localhost" host and the slash before
    // the drive letter are gone.
    const std::vector<FindingPlace> expected{{"D:/M/a.mxf", 2}, {"C:/x/b.wav", 1}};
    EXPECT_EQ(shared.technical.places, expected);
    // When everything fits, the number left out is absent rather than zero.
    EXPECT_EQ(shared.technical.morePlaces, std::nullopt);
    // This counts the references checked, so the two named "A" count separately.
    EXPECT_EQ(shared.technical.fileCount, 3);

    // Past the list's limit, the places left out are counted once each.
    MediaCheckResult a = resultOf("x", "Stereo", A::ambiguous);
    // Thirty candidates with only 27 different paths: i = 27, 28 and 29 repeat a/0, a/1 and a/2.
    for (int i = 0; i < 30; ++i)
        a.candidates.push_back("a/" + std::to_string(i % 27) + ".wav");
    const Finding many = mediaCheckFindings(outcomeOf({a}), test::mediaModel({})).front();
    // The list is optional, so it must be known to be there before it is dereferenced.
    ASSERT_TRUE(many.technical.places);
    ASSERT_EQ(many.technical.places->size(), 24u);
    EXPECT_EQ(many.technical.places->front(), (FindingPlace{"a/0.wav", 2}));
    // The 27 different places less the 24 listed. Counting repeated candidates would give more
    // than three as soon as one of those left out came up twice.
    EXPECT_EQ(many.technical.morePlaces, 3);
    // One reference was checked, however many candidates it matched.
    EXPECT_EQ(many.technical.fileCount, 1);
}

// A measured file: what was found, and the source length the AAF uses.
struct MeasuredCase {
    const char *what;
    // The file's full size in bytes, header included. Without it nothing can be measured, and the
    // row expects no finding.
    std::optional<std::int64_t> size;
    // Its three values are the declared payload size, the offset at which the payload begins, and
    // the bytes per frame, which may be unknown.
    std::optional<MediaHeader> header;
    // The length the AAF's source has, compared with the frames the payload holds.
    std::optional<std::int64_t> length;
    MediaAvailability state;
    MediaUsage usage;
    // Codes of every finding the row gives, not just the first. Empty means the file must pass
    // without one.
    std::vector<std::string> codes;
    std::vector<std::string> locations;
};

TEST(MediaCheckFindings, TruncatedAndShortFiles) {
    // A file of exactly 44 + 96000 = 96044 bytes is complete, and its payload holds 96000 / 4 =
    // 24000 frames.
    const MediaHeader wave{96000, 44, 4};
    // A file smaller than its header declares is truncated, and one that is complete but holds too
    // few frames is short. Frames are counted from the declared payload, not from the file's size:
    // the 500000-byte file still holds 24000, and a source of 24001 is one frame too long for it.
    // Where a value is missing, the declared size is negative, or 44 + INT64_MAX does not fit in
    // 64 bits, no finding is made. Files that were not found or that no clip uses are left out.
    const MeasuredCase cases[] = {
        {"cut short",
         1000044,
         MediaHeader{2000000, 44, 4},
         48000,
         A::readable,
         MediaUsage::clip,
         {"media.truncated"},
         {"/m/a.wav \u2014 1000044 bytes, its header declares 2000044"}},
        {"exactly as declared, long enough", 96044, wave, 24000, A::readable, MediaUsage::clip, {}, {}},
        {"exactly as declared, short",
         96044,
         wave,
         48000,
         A::readable,
         MediaUsage::clip,
         {"media.shorter_than_declared"},
         {"/m/a.wav \u2014 holds 24000 frames, the AAF references 48000"}},
        {"bytes past the payload are not audio",
         500000,
         wave,
         24001,
         A::filenameMatch,
         MediaUsage::clip,
         {"media.shorter_than_declared"},
         {"/m/a.wav \u2014 holds 24000 frames, the AAF references 24001"}},
        {"no block alignment",
         96044,
         MediaHeader{96000, 44, std::nullopt},
         48000,
         A::readable,
         MediaUsage::clip,
         {},
         {}},
        {"no header", 96044, std::nullopt, 48000, A::readable, MediaUsage::clip, {}, {}},
        {"no size", std::nullopt, wave, 48000, A::readable, MediaUsage::clip, {}, {}},
        {"no source length", 96044, wave, std::nullopt, A::readable, MediaUsage::clip, {}, {}},
        {"not used by clips", 10, wave, 48000, A::readable, MediaUsage::unused, {}, {}},
        {"not found", 10, wave, 48000, A::notFound, MediaUsage::clip, {}, {}},
        {"declared total overflows",
         10,
         MediaHeader{INT64_MAX, 44, 4},
         48000,
         A::readable,
         MediaUsage::clip,
         {},
         {}},
        {"negative declared size",
         10,
         MediaHeader{-100, 44, 4},
         48000,
         A::readable,
         MediaUsage::clip,
         {},
         {}},
    };
    for (const MeasuredCase &c : cases) {
        SourceMobEntry source = linkedSource("x", "Take");
        source.lengthEditUnits = c.length;
        MediaCheckResult result = resultOf("x", "Take", c.state, c.usage);
        result.resolvedPath = "/m/a.wav"; // a path on this machine, as the check finds it
        result.sizeBytes = c.size;
        result.header = c.header;
        const std::vector<Finding> findings =
            incompleteMediaFindings(outcomeOf({result}), test::mediaModel({source}));
        EXPECT_EQ(readReportJSON<std::vector<Finding>>(writeReportJSON(findings)), findings) << c.what;
        std::vector<std::string> codes, locations;
        // Gathering from all the findings makes a second, unexpected one fail the row.
        for (const Finding &f : findings) {
            codes.push_back(f.code);
            locations.insert(locations.end(), f.technical.locations.begin(), f.technical.locations.end());
        }
        EXPECT_EQ(codes, c.codes) << c.what;
        EXPECT_EQ(locations, c.locations) << c.what;
    }
}

// A found file whose header could not be read (empty, another kind of file
// under the wanted name, cut inside its header) is measured against the
// payload its source needs: smaller, it is incomplete, never found and
// complete. Stereo 16-bit of 48,000 frames needs 192,000 bytes.
TEST(MediaCheckFindings, FilesWithoutAHeaderAreMeasuredAgainstTheirSource) {
    // The source needs 48000 frames × 2 channels × 2 bytes = 192000 bytes. A file of exactly that
    // size passes, so only a smaller one is reported. Without a bit depth the need cannot be
    // worked out, and even an empty file gives no finding.
    const struct {
        const char *what;
        std::int64_t size;
        MediaUsage usage;
        std::optional<std::int64_t> bitDepth;
        std::vector<std::string> locations;
    } cases[] = {
        {"an empty file",
         0,
         MediaUsage::clip,
         16,
         {"/m/a.wav \u2014 0 bytes, the AAF's source needs at least 192000"}},
        {"a page of text",
         2950,
         MediaUsage::clip,
         16,
         {"/m/a.wav \u2014 2950 bytes, the AAF's source needs at least 192000"}},
        {"large enough to hold the audio", 192000, MediaUsage::clip, 16, {}},
        {"the source's size is not known", 0, MediaUsage::clip, std::nullopt, {}},
        {"not used by clips", 0, MediaUsage::unused, 16, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SourceMobEntry source = linkedSource("x", "Take");
        source.lengthEditUnits = 48000;
        source.bitDepth = c.bitDepth;
        source.channelCount = 2;
        MediaCheckResult result = resultOf("x", "Take", A::readable, c.usage);
        result.resolvedPath = "/m/a.wav"; // a path on this machine, as the check finds it
        // The header is left unset on purpose, since that is what has the file measured against
        // its source instead of its own declaration.
        result.sizeBytes = c.size;
        const std::vector<Finding> findings =
            incompleteMediaFindings(outcomeOf({result}), test::mediaModel({source}));
        std::vector<std::string> locations;
        for (const Finding &f : findings) {
            EXPECT_EQ(f.code, "media.truncated");
            EXPECT_EQ(f.title, "1 source file is incomplete");
            locations.insert(locations.end(), f.technical.locations.begin(), f.technical.locations.end());
        }
        EXPECT_EQ(locations, c.locations);
    }
}

TEST(MediaCheckFindings, IncompleteFindingsTogether) {
    // Thirty truncated files, one short file matched by name and one short
    // file found at its place; a reference with no source mob entry can only
    // be truncated.
    std::vector<SourceMobEntry> sources;
    std::vector<MediaCheckResult> results;
    // Each file has 100 bytes where its header declares 44 + 1000 = 1044. The sources get no entry
    // in the model, which shows that truncation is found without a source length.
    for (int i = 0; i < 30; ++i) {
        MediaCheckResult r = resultOf("t" + std::to_string(i), "Cut " + std::to_string(i), A::readable);
        r.reference.recordedPath = "/rec/cut" + std::to_string(i) + ".wav";
        r.sizeBytes = 100;
        r.header = MediaHeader{1000, 44, 4};
        results.push_back(r);
    }
    for (const char *id : {"s1", "s2", "orphan"}) {
        // The orphan has the same complete file as s1 and s2, but with no entry there is no length
        // to compare it with, so it adds no finding.
        if (std::string(id) != "orphan") {
            SourceMobEntry source = linkedSource(id, id);
            source.lengthEditUnits = 1000;
            sources.push_back(source);
        }
        MediaCheckResult r = resultOf(id, id, std::string(id) == "s2" ? A::filenameMatch : A::readable);
        // Exactly the declared 1044 bytes, so the file is not truncated. Its 1000 / 4 = 250 frames
        // fall short of the 1000 that s1 and s2 need.
        r.sizeBytes = 1044;
        r.header = MediaHeader{1000, 44, 4};
        results.push_back(r);
    }
    const std::vector<Finding> findings = incompleteMediaFindings(
        outcomeOf(results,
                  {"the locations the AAF lists, including on connected drives", "the AAF\u2019s "
                                                                                 "containing folder"}),
        test::mediaModel(sources));
    // Truncated files come first and short ones second, and the lines below rely on that order.
    ASSERT_EQ(findings.size(), 2u);
    const Finding &cut = findings[0];
    EXPECT_EQ(cut.code, "media.truncated");
    EXPECT_EQ(cut.title, "30 source files are incomplete");
    // The files are listed in full, while the technical locations stop at 24.
    EXPECT_EQ(cut.files.size(), 30u);
    EXPECT_EQ(cut.technical.locations.size(), 24u);
    EXPECT_EQ(cut.consequence,
              "These files stop part-way through the audio they should contain. The Clips that "
              "use them will import short, silent at the end, or not at all.");
    // The places searched are joined with "then", in the order they were given to the outcome.
    EXPECT_EQ(cut.checked,
              "Searched: the locations the AAF lists, including on connected drives, then the "
              "AAF\u2019s containing folder. Each file was measured against the amount of audio it "
              "says it holds.");
    const Finding &shorter = findings[1];
    EXPECT_EQ(shorter.title, "2 source files are shorter than the edit needs");
    // The group mixes a file found at its place with one matched by name, and the text speaks of
    // both as found by name.
    EXPECT_EQ(shorter.unknown,
              "Whether this is an older version of the recording, or a different one altogether. "
              "They were found by name, and the audio inside was not compared with anything.");
    EXPECT_EQ(shorter.action,
              "The version of these files the edit was cut against is what needs delivering. The "
              "ones here are intact, just shorter than the AAF expects.");
    EXPECT_EQ(shorter.severity, "action-needed");
    EXPECT_FALSE(shorter.needsApp);
}

} // namespace
} // namespace velloc
