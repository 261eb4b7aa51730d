// One sentence per finding, for the plain-text summaries.
#include "SummaryFixtures.h"

#include "Velloc/report/summaries/MediaIssueLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloc {
namespace {

// One expected wording: a finding with this code and this many affected sources must give exactly
// this sentence, punctuation included.
struct SentenceCase {
    std::string code;
    std::size_t sources;
    std::string sentence;
};

// Exactly 1 is written as "One source file" with singular verbs. The other counts tested are
// written in digits with plural verbs, so 0 gives "0 source files could not be found".
TEST(MediaIssueLines, CountsTheAffectedSources) {
    // The closing advice does not always follow the count, so one singular or plural switch for
    // the whole text would fail here. media.truncated changes from "It needs" to "They need" and
    // media.shorter_than_declared from "version" to "versions", but media.unreadable says "They
    // need" even for 1 and media.no_location says "It needs" even for 4. read.limitation names no
    // count at all.
    const std::vector<SentenceCase> cases{
        {"media.not_found", 1,
         "One source file could not be found in the checked locations. The missing media needs to travel "
         "with the "
         "AAF."},
        {"media.not_found", 0,
         "0 source files could not be found in the checked locations. The missing media needs to travel with "
         "the "
         "AAF."},
        {"media.unreadable", 1,
         "One source file was present but could not be opened. They need to be delivered again."},
        {"media.unreadable", 2,
         "2 source files were present but could not be opened. They need to be delivered again."},
        {"media.ambiguous", 3,
         "3 source files matched more than one file alongside the AAF. Only one copy of each should travel "
         "with the "
         "AAF, or the filenames need to be unique."},
        {"media.no_location", 1,
         "One source file has no recorded location in the AAF. It needs re-exporting with media locations "
         "included."},
        {"media.no_location", 4,
         "4 source files have no recorded location in the AAF. It needs re-exporting with media locations "
         "included."},
        {"media.essence_empty", 1,
         "One source file was stored inside this AAF but contains no audio. It needs exporting again."},
        {"media.essence_empty", 2,
         "2 source files were stored inside this AAF but contain no audio. It needs exporting again."},
        {"media.essence_short", 1,
         "One source file was stored inside this AAF but holds less audio than its Clips use. The AAF needs "
         "exporting again."},
        {"media.essence_short", 2,
         "2 source files were stored inside this AAF but hold less audio than their Clips use. The AAF needs "
         "exporting again."},
        {"media.truncated", 1,
         "One source file linked from this AAF is cut short on disk. It needs copying again from the "
         "source."},
        {"media.truncated", 5,
         "5 source files linked from this AAF are cut short on disk. They need copying again from the "
         "source."},
        {"media.shorter_than_declared", 1,
         "One source file linked from this AAF holds less audio than its Clips use. The version the edit was "
         "cut "
         "against needs to travel with the AAF."},
        {"media.shorter_than_declared", 2,
         "2 source files linked from this AAF hold less audio than their Clips use. The versions the edit "
         "was cut "
         "against need to travel with the AAF."},
        {"source.description_missing", 2,
         "2 source files have no format recorded in this AAF, so the sample rate, bit depth and length are "
         "unknown. "
         "The AAF needs re-exporting with the media formats included."},
        {"source.description_unreadable", 1,
         "One source file has a format this AAF records but could not be read. It needs exporting again."},
        {"source.description_unreadable", 2,
         "2 source files have a format this AAF records but could not be read. It needs exporting again."},
        {"read.limitation", 1,
         "Part of this AAF could not be read. Compare this copy\u2019s size against the original; if they "
         "match, "
         "the AAF needs exporting again."},
    };
    // A mismatch does not end the loop, so one run shows each wording that changed. The count is
    // printed with the code because several codes have more than one row.
    for (const SentenceCase &c : cases)
        EXPECT_EQ(mediaIssueLines(test::findingFor(c.code, c.sources)), c.sentence)
            << c.code << " " << c.sources;
}

// Verb and pronoun both follow the Clip count: 1 gives "points" and "drop it", while 3 and 0 give
// "point" and "drop them".
TEST(MediaIssueLines, CountsUnresolvedReferencesByClip) {
    // Nothing in this tail depends on the count, so the rows share it. It starts with a space
    // because it is joined straight onto "it" or "them".
    const std::string end =
        " without saying so. Compare the Clip count against the timeline it came from; if they "
        "differ, the AAF needs exporting again.";
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {1, "One Clip points at source material this AAF does not contain, and a DAW may drop it" + end},
        {3, "3 Clips point at source material this AAF does not contain, and a DAW may drop them" + end},
        {0, "0 Clips point at source material this AAF does not contain, and a DAW may drop them" + end},
    };
    for (const auto &[clips, sentence] : cases) {
        // The sources do not count here, only the Clips.
        Finding finding = test::findingFor("source.reference_unresolved", 1, "Structure");
        // Set after findingFor, so it replaces any Clip count the fixture gave. The source count
        // stays 1, so wording taken from it would say "One" for 3 and 0 too, and fail.
        finding.affects.clipCount = clips;
        EXPECT_EQ(mediaIssueLines(finding), sentence) << clips;
    }
}

// The check groups unchecked sources by why it could not check them, and the
// finding carries that reason after its code.
TEST(MediaIssueLines, NamesWhyASourceCouldNotBeChecked) {
    // Shared by volume_unavailable, remote_locator and foreign_path. It has no "it" or "them" for
    // the sources, so it fits after "One source file" and "2 source files" alike.
    const std::string shared =
        " could not be checked from this computer, because the recorded location is a volume or "
        "network share that is not available here. The media needs to travel alongside the "
        "AAF.";
    // Includes the subject, because "getting to it" is right for one source only; the row for two
    // sources spells out "getting to them".
    const std::string limitOne =
        "One source file could not be checked from this computer, because the check reached its "
        "limit before getting to it. The check needs running again on a smaller folder "
        "closer to the media.";
    struct Case {
        // Reason codes to add behind the finding's own code; an empty list gives a finding without
        // a reason.
        std::vector<std::string> reasons;
        std::size_t sources;
        std::string sentence;
    };
    // Reasons that ask for a different action have their own ending: a smaller folder, another
    // run, or a folder to choose. unsupported_path has no clause of its own and gives the same
    // plain sentence as no reason at all.
    const std::vector<Case> cases{
        {{"volume_unavailable"}, 1, "One source file" + shared},
        {{"remote_locator"}, 2, "2 source files" + shared},
        {{"foreign_path"}, 1, "One source file" + shared},
        {{"limit_reached"}, 1, limitOne},
        {{"incomplete_walk"}, 1, limitOne},
        {{"limit_reached"},
         2,
         "2 source files could not be checked from this computer, because the check reached its limit before "
         "getting to "
         "them. The check needs running again on a smaller folder closer to the media."},
        {{"cancelled"},
         1,
         "One source file could not be checked from this computer, because the check was cancelled. The "
         "check "
         "needs "
         "running again."},
        {{"no_access"},
         1,
         "One source file could not be checked from this computer, because permission to read the folder "
         "holding "
         "it was "
         "refused. That folder needs choosing in Velloc so it can be read."},
        {{"no_access"},
         3,
         "3 source files could not be checked from this computer, because permission to read the folder "
         "holding "
         "them was "
         "refused. That folder needs choosing in Velloc so it can be read."},
        {{"unsupported_path"},
         1,
         "One source file could not be checked from this computer. The media needs to travel alongside the "
         "AAF."},
        {{},
         2,
         "2 source files could not be checked from this computer. The media needs to travel alongside the "
         "AAF."},
    };
    for (const Case &c : cases) {
        Finding finding = test::findingFor("media.uncheckable", c.sources);
        // Appending keeps the finding's code ahead of its reasons. An empty list adds nothing.
        finding.technical.codes.insert(finding.technical.codes.end(), c.reasons.begin(), c.reasons.end());
        // Element 0 is read only when there is one, since indexing an empty vector is undefined.
        // The parentheses are needed because << binds tighter than ?:.
        EXPECT_EQ(mediaIssueLines(finding), c.sentence) << (c.reasons.empty() ? "no reason" : c.reasons[0]);
    }
}

} // namespace
} // namespace velloc
