// Structural findings: the findings made from diagnostics and walker errors,
// from embedded and located media, and from clips that resolve to nothing.
#include "Velloc/report/findings/StructuralFindings.h"

#include "report/ParsedRecordBuilders.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velloc;
using namespace velloc::test;
using corvane::AAFParsedDiagnostic;
using corvane::AAFParsedEssence;
using corvane::AAFParsedWalkerError;

namespace {

using Texts = std::vector<std::string>;

// Layer and message are fixed texts, so the findings in these tests can differ only through the
// code, the location and the detail. The detail holds key and value pairs such as name or
// source_mob_id.
AAFParsedDiagnostic diagnostic(std::string code, std::string at, corvane::DiagnosticDetail detail = {}) {
    return AAFParsedDiagnostic{std::move(code), "layer", std::move(at), "message", std::move(detail)};
}

// The codes come out in the order of the findings, duplicates included, so comparing the result
// checks both which findings were made and how they are ordered.
Texts codesOf(const std::vector<Finding> &findings) {
    Texts codes;
    for (const Finding &f : findings)
        codes.push_back(f.code);
    return codes;
}

// Diagnostics are grouped by location, in order of first appearance, and need not be adjacent: the
// last "/A" joins the first group although "/B" comes between. Each code is listed once per group,
// but each diagnostic adds its location, so "/A" appears four times. Walker errors share one
// finding, placed last.
TEST(StructuralFindings, DiagnosticGroupsAndWalkerErrors) {
    const Findings::Scope noScope;
    EXPECT_TRUE(diagnosticFindings({}, {}, noScope).empty());

    const std::vector<AAFParsedDiagnostic> diagnostics = {
        diagnostic("property.stream_unreadable", "/A"),
        diagnostic("property.stream_unreadable", "/A"),
        diagnostic("container.other", "/A"),
        diagnostic("property.stream_unreadable", "/B"),
        diagnostic("property.stream_unreadable", ""),
        diagnostic("property.stream_unreadable", "/A"),
    };
    const std::vector<AAFParsedWalkerError> walkerErrors = {{"cycle", "emitClip"}, {"depth", ""}};
    const std::vector<Finding> findings = diagnosticFindings(diagnostics, walkerErrors, noScope);
    ASSERT_EQ(findings.size(), 4u);
    for (const Finding &f : findings) {
        EXPECT_EQ(f.code, "read.limitation");
        EXPECT_EQ(f.family, "Reading");
        EXPECT_EQ(f.severity, "caution");
        // The fields are sources, tracks, clip count and time ranges. With an empty scope there
        // are no clips to claim, so a reading limitation stands with nothing attached to it.
        EXPECT_EQ(f.affects, (FindingAffects{{}, {}, 0, {}}));
        EXPECT_FALSE(f.hostNote);
        EXPECT_FALSE(f.technical.hostNoteDate);
    }
    EXPECT_EQ(findings[0].title, "Part of this file could not be read");
    EXPECT_EQ(findings[0].technical.codes, (Texts{"property.stream_unreadable", "container.other"}));
    EXPECT_EQ(findings[0].technical.locations, (Texts{"/A", "/A", "/A", "/A"}));
    EXPECT_EQ(findings[0].action,
              "Compare this copy\u2019s size against the original. If they match, the fault is "
              "in the export rather than the transfer, and the AAF needs exporting again.");
    EXPECT_EQ(findings[1].technical.locations, (Texts{"/B"}));
    EXPECT_EQ(findings[2].technical.locations, Texts{}); // an empty location is not listed
    EXPECT_EQ(findings[3].title, "2 parts of this file could not be read");
    EXPECT_EQ(findings[3].technical.codes, (Texts{"walker.error"}));
    // Walker errors keep an empty location in the list, unlike the diagnostic group just above.
    // The title's count of 2 therefore matches the number of entries here.
    EXPECT_EQ(findings[3].technical.locations, (Texts{"emitClip", ""}));
    EXPECT_EQ(findings[3].checked, "The whole file was read; the locations that could not be followed are "
                                   "listed under technical details.");
    // This text has a plain apostrophe where the diagnostic text above has a typographic one. The
    // comparison is exact, so one shared constant could not serve both expectations.
    EXPECT_EQ(findings[3].action,
              "Compare this copy's size against the original. If they match, the fault is in "
              "the export rather than the transfer, and the AAF needs exporting again.");

    // A single walker error drops the number and uses the same title as a diagnostic group.
    const std::vector<Finding> one = diagnosticFindings({}, {{"cycle", "x"}}, noScope);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].title, "Part of this file could not be read");
}

// A limit of the reader is no part the copy lost: its finding says the
// reader stopped and the report may be incomplete, apart from a part that
// could not be read at the same place.
TEST(StructuralFindings, ReaderLimitsAreNamedAsSuch) {
    // Location alone does not make a group; whether a limit was hit counts too. "entry 5" has one
    // diagnostic of each sort and gives two findings, while the repeated depth diagnostic gives
    // one finding with its code once and its location twice.
    const Findings::Scope noScope;
    const std::vector<Finding> findings = diagnosticFindings(
        {
            diagnostic("container.sibling_walks_exhausted", "entry 5"),
            diagnostic("property.stream_unreadable", "entry 5"),
            diagnostic("sequence.depth_exceeded", "/Mix/slot 1"),
            diagnostic("mxf.descriptor_nesting_capped", "descriptor"),
            diagnostic("sequence.depth_exceeded", "/Mix/slot 1"),
        },
        {}, noScope);
    ASSERT_EQ(findings.size(), 4u);
    struct Expected {
        const char *title;
        Texts codes;
        Texts locations;
    } expected[] = {
        {"Velloc stopped reading part of this file at one of its limits",
         {"container.sibling_walks_exhausted"},
         {"entry 5"}},
        {"Part of this file could not be read", {"property.stream_unreadable"}, {"entry 5"}},
        {"Velloc stopped reading part of this file at one of its limits",
         {"sequence.depth_exceeded"},
         {"/Mix/slot 1", "/Mix/slot 1"}},
        {"Velloc stopped reading part of this file at one of its limits",
         {"mxf.descriptor_nesting_capped"},
         {"descriptor"}},
    };
    for (std::size_t i = 0; i < findings.size(); ++i) {
        SCOPED_TRACE(i);
        const Finding &f = findings[i];
        EXPECT_EQ(f.code, "read.limitation");
        EXPECT_EQ(f.severity, "caution");
        EXPECT_EQ(f.title, expected[i].title);
        EXPECT_EQ(f.technical.codes, expected[i].codes);
        EXPECT_EQ(f.technical.locations, expected[i].locations);
        // The title was compared with the table just before, so it can serve as the switch for the
        // wording checks. Each check then works in both directions: a limit must lack the transfer
        // advice, and an unreadable part must lack the remark about an incomplete report.
        const bool limit = f.title != std::string("Part of this file could not be read");
        // Only a part that could not be read points at the transfer.
        EXPECT_EQ(f.checked.starts_with("The whole file was read"), !limit) << f.checked;
        // The prefix stops before the apostrophe, so the check does not depend on which form of it
        // the text uses.
        EXPECT_EQ(f.action.starts_with("Compare this copy"), !limit) << f.action;
        EXPECT_EQ(f.consequence.starts_with("This report may be incomplete"), limit) << f.consequence;
    }
}

// The title takes its name from the name key, or from source when name is absent. A name that is
// present but empty still ends the search, so the second row does not show "x". A master name is
// trimmed and listed as the affected source but does not enter the title. With nothing usable,
// "Source" stands in.
TEST(StructuralFindings, DescriptionFindingTitlesAndSources) {
    const Findings::Scope noScope;
    struct Case {
        const char *what;
        std::string code;
        corvane::DiagnosticDetail detail;
        const char *title;
        Texts sources;
    } cases[] = {
        {"named by name",
         "source.description_missing",
         {{"name", "Door.wav"}, {"source", "x"}},
         "Source file \u201cDoor.wav\u201d: its format is missing from this AAF",
         {"Door.wav"}},
        {"an empty name hides the source key",
         "source.description_missing",
         {{"name", ""}, {"source", "x"}},
         "A source file\u2019s format is missing from this AAF",
         {"Source"}},
        {"named by source",
         "source.description_unreadable",
         {{"source", "Take.wav"}},
         "Source file \u201cTake.wav\u201d: its format could not be read",
         {"Take.wav"}},
        {"counted by its master mob's name",
         "source.description_missing",
         {{"master_name", " Take 3 "}},
         "A source file\u2019s format is missing from this AAF",
         {"Take 3"}},
        {"nothing names it",
         "source.description_unreadable",
         {},
         "A source file\u2019s format could not be read",
         {"Source"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Finding> findings =
            diagnosticFindings({diagnostic(c.code, "/S", c.detail)}, {}, {});
        ASSERT_EQ(findings.size(), 1u);
        const Finding &f = findings[0];
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.family, "Structure");
        EXPECT_EQ(f.severity, "action-needed");
        EXPECT_EQ(f.title, c.title);
        // The source list has one entry in each row, even when nothing names the source, so the
        // finding still counts one source. Tracks, clips and ranges stay empty because the call
        // passes an empty scope.
        EXPECT_EQ(f.affects, (FindingAffects{c.sources, {}, 0, {}}));
        EXPECT_EQ(
            f.hostNote,
            "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.");
        // Both description codes carry a host note with its date and reference. Reading
        // limitations have neither, as the first test checks, so the two families must not share
        // one template.
        EXPECT_EQ(f.technical.hostNoteDate, "2026-09-06");
        EXPECT_EQ(f.technical.hostNoteReference,
                  "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json");
        EXPECT_EQ(f.technical.codes, Texts{c.code});
        EXPECT_EQ(f.technical.locations, Texts{"/S"});
        EXPECT_TRUE(f.files.empty());
        EXPECT_FALSE(f.needsApp);
        EXPECT_EQ(f.evidenceKind, "file");
    }
}

// Two sources whose descriptions are missing, each used by its own clips:
// each diagnostic's finding claims its own source and clips, not the whole
// scope, and the two together count two sources.
TEST(StructuralFindings, EachDescriptionGroupClaimsOnlyItsOwnSource) {
    // Keys are written as track, slash, clip. The keys decide which clips a finding may claim, and
    // the mob id then divides them: "1/1" and "1/2" use aa, and "2/1" uses bb. Clip "4/1" also
    // uses aa but is in neither set, so it is not counted anywhere.
    ClipKeySets keys;
    keys.missing = {"1/1", "1/2", "2/1"};
    keys.unreadable = {"3/1"};
    const std::vector<ClipEntry> clips = {clipEntryFor(1, 1, 0, "aa"), clipEntryFor(1, 2, 50, "aa"),
                                          clipEntryFor(2, 1, 20, "bb"), clipEntryFor(3, 1, 0, "cc"),
                                          clipEntryFor(4, 1, 0, "aa")}; // uses aa, but not in the missing set
    AAFParsedEssence unreadable = essence(0, "Broken.wav", "cc");
    unreadable.channelCount = 0;
    // Only cc has a source entry. The missing part of the scope therefore knows its 3 clips but no
    // source names, and the names for aa and bb have to come from each diagnostic's master name.
    const std::vector<SourceMobEntry> sources = {sourceEntryFor("cc", "Broken.wav")};
    const Findings::Scope scope = findingsScope(keys, clips, sources, {unreadable});
    EXPECT_EQ(scope.missing.clipCount, 3);
    EXPECT_TRUE(scope.missing.sources.empty());
    EXPECT_EQ(scope.unreadable.sources, Texts{"Broken.wav"});

    const std::vector<AAFParsedDiagnostic> diagnostics = {
        diagnostic("source.description_missing", "/Mob-A",
                   {{"source_mob_id", "aa"}, {"master_name", "Alpha"}}),
        diagnostic("source.description_missing", "/Mob-B",
                   {{"source_mob_id", "bb"}, {"master_name", "Beta"}}),
        diagnostic("source.description_unreadable", "/Mob-C",
                   {{"source_mob_id", "cc"}, {"master_name", "C"}}),
    };
    const std::vector<Finding> findings = diagnosticFindings(diagnostics, {}, scope);
    ASSERT_EQ(findings.size(), 3u);
    // The clip entries are 10 units long, so starts of 0 and 50 give ranges ending at 10 and 60.
    // Track 2 is absent because its clip uses bb, which belongs to the next finding.
    EXPECT_EQ(findings[0].affects,
              (FindingAffects{{"Alpha"}, {1}, 2, {"Track 1 IN0\u2013OUT10", "Track 1 IN50\u2013OUT60"}}));
    EXPECT_EQ(findings[1].affects, (FindingAffects{{"Beta"}, {2}, 1, {"Track 2 IN20\u2013OUT30"}}));
    // The scope has its own name for cc, and that one is used instead of the master name "C". It
    // also supplies the name in the title, as the diagnostic's detail has neither a name nor a
    // source key.
    EXPECT_EQ(findings[2].affects, (FindingAffects{{"Broken.wav"}, {3}, 1, {"Track 3 IN0\u2013OUT10"}}));
    EXPECT_EQ(findings[2].title, "Source file \u201cBroken.wav\u201d: its format could not be read");
    EXPECT_EQ(findings[0].affects.sources.size() + findings[1].affects.sources.size(), 2u);

    // A scope made of its two parts alone is applied whole, and still counts
    // the source it is about.
    Findings::Scope wholeOnly;
    // Only the combined part is copied, so the mob id in the diagnostic has nothing to narrow the
    // clips with. All 3 clips are claimed, including the one that uses bb, and the source name
    // comes from the diagnostic.
    wholeOnly.missing = scope.missing;
    const std::vector<Finding> whole = diagnosticFindings({diagnostics[0]}, {}, wholeOnly);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].affects.clipCount, 3);
    EXPECT_EQ(whole[0].affects.sources, Texts{"Alpha"});
}

// Two used sources that record neither a location nor a source mob id.
TEST(StructuralFindings, SourcesWithoutMobIDsAreCountedByName) {
    // With no mob id, both sources have the same empty key, and counting by id would merge them
    // into one. The second has no name either, and its path of spaces counts as no location, so it
    // is listed under its unique name.
    AAFParsedEssence first = essence(0, "Room tone.wav", std::nullopt);
    AAFParsedEssence second = essence(1, std::nullopt, std::nullopt);
    second.originalFilePath = "   ";
    second.uniqueName = "Atmos.wav";
    const std::vector<SourceMobEntry> sources = {sourceEntryFor("", "Room tone.wav"),
                                                 sourceEntryFor("", "Atmos.wav")};
    const std::vector<Finding> located = embeddedMediaFindings({first, second}, {}, sources, {});
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].code, "media.no_location");
    EXPECT_EQ(located[0].title, "2 source files have no recorded location");
    EXPECT_EQ(located[0].affects.sources, (Texts{"Room tone.wav", "Atmos.wav"}));

    // The same two sources are now embedded with a size of 0. They are reported as empty and no
    // longer as having no location, since exactly one finding is expected. The locations name the
    // essence index, which stays distinct without mob ids.
    first.isEmbedded = second.isEmbedded = true;
    const std::vector<Finding> empty = embeddedMediaFindings({first, second}, {{0, 0}, {1, 0}}, sources, {});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].title, "2 embedded source files contain no audio data");
    EXPECT_EQ(empty[0].technical.locations, (Texts{"essence 0", "essence 1"}));
}

// Five essences separate the rules. A usable path clears the first, and a path of white space does
// not count as one for the second. The third and fifth have the same faults as the second and
// fourth but are not used in the timeline, so neither is reported.
TEST(StructuralFindings, NoLocationAndEmptyAudio) {
    AAFParsedEssence located = essence(0, "Located", "aa");
    located.usableFilePath = "/Media/a.wav";
    AAFParsedEssence blank = essence(1, "Blank", "bb");
    blank.originalFilePath = " \n";
    AAFParsedEssence unused = essence(2, "Unused", "cc");
    AAFParsedEssence emptyEmbedded = essence(3, "Empty", "dd");
    emptyEmbedded.isEmbedded = true;
    AAFParsedEssence unusedEmpty = essence(4, "Unused empty", "ee");
    unusedEmpty.isEmbedded = true;
    const std::vector<SourceMobEntry> sources = {
        sourceEntryFor("aa", "Located"), sourceEntryFor("bb", "Blank"), sourceEntryFor("cc", "Unused", false),
        sourceEntryFor("dd", "Empty"), sourceEntryFor("ee", "Unused empty", false)};
    const std::vector<ClipEntry> clips = {clipEntryFor(1, 1, 0, "bb"), clipEntryFor(2, 1, 0, "dd")};
    const std::vector<Finding> findings = embeddedMediaFindings(
        {located, blank, unused, emptyEmbedded, unusedEmpty}, {{3, 0}, {4, 0}}, sources, clips);
    // The order is fixed: the location finding comes before the one on empty audio. ASSERT is
    // needed because the lines below index both findings.
    ASSERT_EQ(codesOf(findings), (Texts{"media.no_location", "media.essence_empty"}));
    EXPECT_EQ(findings[0].title, "1 source file has no recorded location");
    EXPECT_EQ(findings[0].affects, (FindingAffects{{"Blank"}, {1}, 1, {"Track 1 IN0\u2013OUT10"}}));
    EXPECT_EQ(findings[0].family, "Availability");
    EXPECT_TRUE(findings[0].technical.locations.empty());
    EXPECT_EQ(findings[1].title, "1 embedded source file contains no audio data");
    EXPECT_EQ(findings[1].affects.tracks, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(findings[1].technical.locations, Texts{"essence 3"});
    EXPECT_FALSE(findings[1].hostNote);
}

// The least size expected is the length times the channels, at one byte a sample, although these
// rows have 16 bits: 48,000 x 2 = 96,000. The sample size does not enter the product, but under 8
// bits nothing is measured. Zero channels count as one. A quarter of the largest integer would be
// the longest four-channel length that fits; the overflow row has twice that.
TEST(StructuralFindings, ShortEmbeddedAudio) {
    struct Case {
        const char *what;
        std::string type;
        std::optional<bool> hasBext;
        std::int64_t bits, channels, length, size;
        std::optional<std::string> location; // none when not reported
    } cases[] = {
        {"one byte short", "WAVE", std::nullopt, 16, 2, 48000, 95999,
         "essence 0 \u2014 95999 bytes, at least 96000 needed"},
        {"exactly enough", "WAVE", std::nullopt, 16, 2, 48000, 96000, std::nullopt},
        {"AIFF is not measured", "aiff", false, 16, 1, 48000, 10, std::nullopt},
        {"AIFF with BEXT is", "aifc", true, 16, 1, 48000, 10,
         "essence 0 \u2014 10 bytes, at least 48000 needed"},
        {"lower-case wave", "wave", std::nullopt, 16, 0, 48000, 10,
         "essence 0 \u2014 10 bytes, at least 48000 needed"},
        {"unknown type", "UNK", std::nullopt, 16, 1, 48000, 10, std::nullopt},
        {"under 8 bits", "WAVE", std::nullopt, 4, 1, 48000, 10, std::nullopt},
        {"no length", "WAVE", std::nullopt, 16, 1, 0, 10, std::nullopt},
        {"zero bytes is empty, not short", "WAVE", std::nullopt, 16, 1, 48000, 0, std::nullopt},
        {"a length that overflows is not measured", "WAVE", std::nullopt, 16, 4,
         std::numeric_limits<std::int64_t>::max() / 2, 10, std::nullopt},
        {"the largest length that fits", "WAVE", std::nullopt, 16, 1,
         std::numeric_limits<std::int64_t>::max(), 10,
         "essence 0 \u2014 10 bytes, at least 9223372036854775807 needed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AAFParsedEssence e = essence(0, "Take", "aa");
        e.isEmbedded = true;
        e.type = c.type;
        e.hasBext = c.hasBext;
        e.sampleSizeBits = c.bits;
        e.channelCount = c.channels;
        e.lengthSamplesPerChannel = c.length;
        // Short audio is reported whether or not the timeline uses it.
        const std::vector<Finding> findings =
            embeddedMediaFindings({e}, {{0, c.size}}, {sourceEntryFor("aa", "Take", false)}, {});
        // Rows without a location rule out the short-audio finding only. Other findings would be
        // allowed, so the codes are checked one by one instead of expecting an empty list.
        if (!c.location) {
            for (const Finding &f : findings)
                EXPECT_NE(f.code, "media.essence_short");
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].code, "media.essence_short");
        EXPECT_EQ(findings[0].title, "1 embedded source file holds less audio than this AAF says it should");
        EXPECT_EQ(findings[0].consequence,
                  "The audio runs out before the edit does. The Clips that use it will "
                  "import short, silent at the end, or not at all.");
        EXPECT_EQ(findings[0].technical.locations, Texts{*c.location});
    }
}

// The title counts all 30 essences, although the first two share a mob id and the others have
// none. Only the location list is cut, at 24 entries in essence order, so the last one shown is
// essence 23.
TEST(StructuralFindings, ThirtyShortEssencesListTwentyFour) {
    std::vector<AAFParsedEssence> essences;
    EssenceByteSizes sizes;
    for (int i = 0; i < 30; ++i) {
        AAFParsedEssence e =
            essence(i, "Take " + std::to_string(i), i < 2 ? std::optional<std::string>("aa") : std::nullopt);
        e.isEmbedded = true;
        essences.push_back(e);
        // 100 bytes is far under the 48,000 that the helper's essence needs, so each one is
        // reported as short. It must stay above 0, since an empty essence is not reported as
        // short.
        sizes[i] = 100;
    }
    const std::vector<Finding> findings =
        embeddedMediaFindings(essences, sizes, {sourceEntryFor("aa", "A")}, {});
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].title, "30 embedded source files hold less audio than this AAF says they should");
    EXPECT_EQ(findings[0].consequence,
              "The audio runs out before the edit does. The Clips that use them will "
              "import short, silent at the end, or not at all.");
    ASSERT_EQ(findings[0].technical.locations.size(), 24u);
    EXPECT_EQ(findings[0].technical.locations[23], "essence 23 \u2014 100 bytes, at least 48000 needed");
}

// Odd numbers go to track 2 and even ones to track 1, while the starts fall from 99 to 90. Clip
// order and time order are thus opposite, which shows which of the two each list in the finding
// follows.
TEST(StructuralFindings, UnresolvedReferences) {
    std::vector<ClipEntry> clips;
    ClipKeySet keys;
    for (int i = 1; i <= 10; ++i) {
        clips.push_back(clipEntryFor(i % 2 + 1, i, 100 - i, ""));
        keys.insert(clipKey(i % 2 + 1, i));
    }
    const std::vector<Finding> findings = unresolvedReferenceFindings(keys, clips);
    ASSERT_EQ(findings.size(), 1u);
    const Finding &f = findings[0];
    EXPECT_EQ(f.code, "source.reference_unresolved");
    EXPECT_EQ(f.title, "10 Clips point at source material this file does not contain");
    EXPECT_EQ(f.affects.sources, Texts{});
    EXPECT_EQ(f.affects.tracks, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(f.affects.clipCount, 10);
    // Ranges are sorted by track and then by start, and cut to three: clips 10, 8 and 6 on track 1
    // start at 90, 92 and 94. The clip count above still covers all 10.
    EXPECT_EQ(f.affects.timeRanges,
              (Texts{"Track 1 IN90\u2013OUT100", "Track 1 IN92\u2013OUT102", "Track 1 IN94\u2013OUT104"}));
    // These follow the order of the clip list instead and stop at eight, so clips 9 and 10 are not
    // named although they are counted.
    EXPECT_EQ(f.technical.locations,
              (Texts{"Track 2 Clip 1", "Track 1 Clip 2", "Track 2 Clip 3", "Track 1 Clip 4", "Track 2 Clip 5",
                     "Track 1 Clip 6", "Track 2 Clip 7", "Track 1 Clip 8"}));
    EXPECT_EQ(f.hostNote,
              "In testing, Pro Tools 25.12.1.133 imported a file in this state with no error shown, "
              "and left the affected Clip out of the session altogether.");

    const std::vector<Finding> single = unresolvedReferenceFindings({"2/1"}, clips);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].title, "1 Clip points at source material this file does not contain");

    // The key matches, but the entry is a rendered version, and those are not reported as
    // unresolved. The line after it shows that clips alone, with no keys, give no finding either.
    const std::vector<ClipEntry> rendered = {clipEntryFor(1, 1, 0, "", true)};
    EXPECT_TRUE(unresolvedReferenceFindings({"1/1"}, rendered).empty());
    EXPECT_TRUE(unresolvedReferenceFindings({}, clips).empty());
}

} // namespace
