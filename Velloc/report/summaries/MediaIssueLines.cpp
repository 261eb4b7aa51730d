/*
 * Turns one finding into one English sentence by looking up its code and, for media that could not
 * be checked, the reason stored beside that code. The usual result is a counted subject joined to
 * a fixed ending, and the endings in both tables start with a space so that plain concatenation
 * gives a readable line. An unresolved source reference counts Clips instead and builds its whole
 * sentence in a helper. A code that matches nothing ends in a complete fallback sentence with no
 * count in front. The tables are constant and no state is kept between calls.
 */
#include "Velloc/report/summaries/MediaIssueLines.h"

#include "Corvane/storage/base/DiagnosticCodes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

namespace {

// What follows the subject, for exactly one source and for any other count.
struct IssueSentence {
    std::string_view code;
    // Follows "One source file" directly, so it has to start with a space and use a singular verb.
    // `many` follows every other count, zero included, as in "0 source files were present ...".
    std::string_view one;
    std::string_view many;
};

// Codes whose sentence depends only on the number of sources.
constexpr std::array<IssueSentence, 10> sentences{{
    {diagnostic_codes::mediaNotFound,
     " could not be found in the checked locations. The missing media needs to travel with the AAF.",
     " could not be found in the checked locations. The missing media needs to travel with the AAF."},
    {diagnostic_codes::mediaUnreadable,
     " was present but could not be opened. They need to be delivered again.",
     " were present but could not be opened. They need to be delivered again."},
    {diagnostic_codes::mediaAmbiguous,
     " matched more than one file alongside the AAF. Only one copy of each should travel with the AAF, or "
     "the "
     "filenames need to be unique.",
     " matched more than one file alongside the AAF. Only one copy of each should travel with the AAF, or "
     "the "
     "filenames need to be unique."},
    {diagnostic_codes::mediaNoLocation,
     " has no recorded location in the AAF. It needs re-exporting with media locations included.",
     " have no recorded location in the AAF. It needs re-exporting with media locations included."},
    {diagnostic_codes::mediaEssenceEmpty,
     " was stored inside this AAF but contains no audio. It needs exporting again.",
     " were stored inside this AAF but contain no audio. It needs exporting again."},
    {diagnostic_codes::mediaEssenceShort,
     " was stored inside this AAF but holds less audio than its Clips use. The AAF needs exporting again.",
     " were stored inside this AAF but hold less audio than their Clips use. The AAF needs exporting again."},
    {diagnostic_codes::mediaTruncated,
     " linked from this AAF is cut short on disk. It needs copying again from the source.",
     " linked from this AAF are cut short on disk. They need copying again from the source."},
    {diagnostic_codes::mediaShorterThanDeclared,
     " linked from this AAF holds less audio than its Clips use. The version the edit was cut against needs "
     "to "
     "travel with the AAF.",
     " linked from this AAF hold less audio than their Clips use. The versions the edit was cut against need "
     "to "
     "travel with the AAF."},
    {diagnostic_codes::sourceDescriptionMissing,
     " has no format recorded in this AAF, so the sample rate, bit depth and length are unknown. The AAF "
     "needs "
     "re-exporting with the media formats included.",
     " have no format recorded in this AAF, so the sample rate, bit depth and length are unknown. The AAF "
     "needs "
     "re-exporting with the media formats included."},
    {diagnostic_codes::sourceDescriptionUnreadable,
     " has a format this AAF records but could not be read. It needs exporting again.",
     " have a format this AAF records but could not be read. It needs exporting again."},
}};

// Why a source could not be checked, by the reason the check grouped it
// under; the finding carries that reason right after its own code.
struct UncheckableSentence {
    // Compared exactly, case included, with the second entry of the finding's technical codes.
    std::string_view reason;
    std::string_view one;
    std::string_view many;
};

// Serves three reasons and both counts, because nothing in the wording changes between one source
// and several.
constexpr std::string_view sharedUnavailable =
    " could not be checked from this computer, because the recorded "
    "location is a volume or network share that is not "
    "available here. The media needs to travel alongside the AAF.";

// Differs from the plural form in a single word, "it" against "them", so an edit to one text
// nearly always belongs in the other as well.
constexpr std::string_view limitReachedOne =
    " could not be checked from this computer, because the check reached "
    "its limit before getting to it. The check "
    "needs running again on a smaller folder closer to the media.";
constexpr std::string_view limitReachedMany = " could not be checked from this computer, because the check "
                                              "reached its limit before getting to them. The check "
                                              "needs running again on a smaller folder closer to the media.";

// The array size has to follow the rows. Too many rows fail to compile, but too few compile and
// leave blank rows at the end, which an empty reason would then match and turn into a sentence
// with no ending.
constexpr std::array<UncheckableSentence, 7> uncheckableSentences{{
    {"volume_unavailable", sharedUnavailable, sharedUnavailable},
    {"remote_locator", sharedUnavailable, sharedUnavailable},
    // A Windows drive or share: not a place this computer can reach either.
    {"foreign_path", sharedUnavailable, sharedUnavailable},
    {"limit_reached", limitReachedOne, limitReachedMany},
    {"incomplete_walk", limitReachedOne, limitReachedMany},
    {"cancelled",
     " could not be checked from this computer, because the check was cancelled. The check needs running "
     "again.",
     " could not be checked from this computer, because the check was cancelled. The check needs running "
     "again."},
    {"no_access",
     " could not be checked from this computer, because permission to read the folder holding it was "
     "refused. "
     "That "
     "folder needs choosing in Velloc so it can be read.",
     " could not be checked from this computer, because permission to read the folder holding them was "
     "refused. "
     "That "
     "folder needs choosing in Velloc so it can be read."},
}};

// A reason without a sentence of its own, or none: no cause is claimed.
constexpr std::string_view uncheckableOther =
    " could not be checked from this computer. The media needs to travel alongside the AAF.";

// A complete sentence with no leading space, since it is returned without a subject.
constexpr std::string_view unreadableFallback = "Part of this AAF could not be read. Compare this "
                                                "copy\u2019s size against the original; if they match, the "
                                                "AAF needs exporting again.";

// Just the exact count 1 takes the singular; 0 gives "0 source files" and 3 gives "3 source
// files".
std::string subject(std::size_t sources) {
    return sources == 1 ? std::string("One source file") : std::to_string(sources) + " source files";
}

// Picks the ending by reason. With codes {finding.code, "no_access"} and two sources, the row for
// "no_access" matches and its plural text, "the folder holding them", is returned. The returned
// view refers to constant text, so it stays valid after the finding is gone.
std::string_view uncheckableRest(const Finding &finding, bool one) {
    const auto &codes = finding.technical.codes;
    // The size test has to come first, because both entries are read afterwards. The second entry
    // counts as a reason just when the first repeats the finding's own code; otherwise it could
    // mean something else.
    if (codes.size() >= 2 && codes[0] == finding.code) {
        const auto match = std::find_if(uncheckableSentences.begin(), uncheckableSentences.end(),
                                        [&](const UncheckableSentence &s) { return s.reason == codes[1]; });
        if (match != uncheckableSentences.end())
            return one ? match->one : match->many;
    }
    // Reached when there are fewer than two codes, when the first is a different code, or when the
    // reason has no row.
    return uncheckableOther;
}

// Noun, verb and pronoun all change with the count: 1 gives "One Clip points ... may drop it", 3
// gives "3 Clips point ... may drop them".
std::string unresolvedReferenceSentence(std::int64_t clipCount) {
    const bool one = clipCount == 1;
    return (one ? std::string("One Clip points") : std::to_string(clipCount) + " Clips point") +
           " at source material this AAF does not contain, and a DAW may drop " + (one ? "it" : "them") +
           " without saying so. Compare the Clip count against the timeline it came from; if they differ, "
           "the AAF "
           "needs exporting again.";
}

} // namespace

// The two codes whose sentence needs more than a source count are handled before the table search.
// Neither has a row in `sentences`, so without those branches both would end in the fallback.
std::string mediaIssueLines(const Finding &finding) {
    const std::size_t sources = finding.affects.sources.size();
    const bool one = sources == 1;
    if (finding.code == diagnostic_codes::sourceReferenceUnresolved)
        return unresolvedReferenceSentence(finding.affects.clipCount);
    if (finding.code == diagnostic_codes::mediaUncheckable)
        return subject(sources) + std::string(uncheckableRest(finding, one));
    // Compares by text and takes the first match, so a second row with the same code would never
    // be used.
    const auto match = std::find_if(sentences.begin(), sentences.end(),
                                    [&](const IssueSentence &s) { return s.code == finding.code; });
    if (match == sentences.end())
        return std::string(unreadableFallback);
    return subject(sources) + std::string(one ? match->one : match->many);
}

} // namespace velloc
