// The recovery payload: outcome texts by reason, host notes, the recovered
// facts with their qualifiers, the unverified questions, the media sources
// and the technical evidence.
#include "Velloc/report/projection/RecoveryReportBuilder.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFParsedCompositionInfo;
using corvane::AAFParsedDiagnostic;
using corvane::AAFParsedEssence;
using corvane::AAFParsedIdentification;
using velloc::RecoveryReason;
using velloc::RecoveryReportBuilder;
using Inputs = velloc::RecoveryReportBuilder::Inputs;

// Every payload made by build names this path. The evidence test counts on nothing being there:
// the hash stays empty while the size comes from the inputs.
const std::filesystem::path file = "/Volumes/Delivery/missing/Reel 1.aaf";

// The second field is the part of the code before its first dot: "container.chain_cycle" gives
// "container". A code without a dot would be taken whole, since substr accepts npos as a length.
AAFParsedDiagnostic diagnostic(const std::string &code, const std::string &at = "") {
    return AAFParsedDiagnostic{code, code.substr(0, code.find('.')), at, "", {}};
}

// A composition that is not top-level has no usage code at all, rather than a different one. The
// name may be absent or blank, and the tests use both.
AAFParsedCompositionInfo composition(std::optional<std::string> name, bool topLevel, std::int64_t slots = 2) {
    AAFParsedCompositionInfo c;
    c.name = std::move(name);
    c.usageCode = topLevel ? std::optional<std::string>("Usage_TopLevel") : std::nullopt;
    c.slotCount = slots;
    return c;
}

// The index is what later appears in a source's id, so index 3 becomes "essence:3". By default
// there is no recorded path and the essence is not embedded.
AAFParsedEssence essence(std::int64_t index, std::optional<std::string> name,
                         std::optional<std::string> originalFilePath = std::nullopt, bool embedded = false) {
    AAFParsedEssence e;
    e.index = index;
    e.name = std::move(name);
    e.originalFilePath = std::move(originalFilePath);
    e.isEmbedded = embedded;
    return e;
}

// The date is left unset here. The test that needs one sets it on the returned value.
AAFParsedIdentification identification(std::optional<std::string> product, std::optional<std::string> version,
                                       std::optional<std::string> company = std::nullopt) {
    AAFParsedIdentification i;
    i.productName = std::move(product);
    i.productVersionString = std::move(version);
    i.companyName = std::move(company);
    return i;
}

// The identity is the shared sample, so a test can compare the engine revision and app version in
// the payload with the same fixture.
velloc::RecoveryPayload build(RecoveryReason reason, const Inputs &inputs) {
    return RecoveryReportBuilder::buildRecoveryPayload(reason, file, inputs, velloc::test::sampleIdentity());
}

// Blank names count towards the title but are left out of the candidates. In the first case "
// Reel 1 \n" and "" are both top-level, which makes "two", yet the trimmed “Reel 1” is the one
// name listed. "Nested" is ignored because top-level compositions exist.
TEST(RecoveryReportBuilder, AmbiguousSequencesAreNamedAndCounted) {
    // This ending follows the candidate list. When no candidate has a usable name the
    // "Candidates:" sentence is dropped as a whole, and the ending comes straight after the first
    // sentence.
    const std::string tail =
        " Nothing in the file chooses between them, so every application that opens it will "
        "decide for itself. It may bring in the wrong cut, or almost none of it, without "
        "saying so.";
    struct Case {
        const char *name;
        std::vector<AAFParsedCompositionInfo> compositions;
        std::string title;
        std::string detail;
    } cases[] = {
        {"two top-level, one blank",
         {composition("  Reel 1 \n", true), composition("", true), composition("Nested", false)},
         "This AAF contains two Sequences, and nothing says which one is the delivery.",
         "More than one Sequence in this file is marked as the one to deliver. Candidates: “Reel 1”." + tail},
        {"three top-level",
         {composition("A", true), composition("B", true), composition(std::nullopt, true)},
         "This AAF contains several Sequences, and nothing says which one is the delivery.",
         "More than one Sequence in this file is marked as the one to deliver. Candidates: “A”, “B”." + tail},
        {"none top-level: every composition is a candidate",
         {composition("A", false), composition(" ", false)},
         "This AAF contains several Sequences, and nothing says which one is the delivery.",
         "More than one Sequence in this file is marked as the one to deliver. Candidates: “A”." + tail},
        {"no names at all",
         {composition(std::nullopt, true), composition("", true)},
         "This AAF contains two Sequences, and nothing says which one is the delivery.",
         "More than one Sequence in this file is marked as the one to deliver." + tail},
    };
    // The word "two" belongs to exactly two top-level compositions. The third case also holds two
    // compositions, but none is marked top-level, so the count of marked ones is 0 and its title
    // says "several".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = RecoveryReportBuilder::recoveryOutcomeTexts(RecoveryReason::ambiguousSequence,
                                                                       std::nullopt, c.compositions);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.detail, c.detail);
    }
}

// The reason picks the family of text and the failure kind refines it. A missing failure, or a
// kind without a text of its own, falls back to the general sentence for that reason.
TEST(RecoveryReportBuilder, OutcomeDetailFollowsTheOpenFailure) {
    using K = AAFOpenFailureKind;
    // The message "m" appears in none of the expected details, so the text shown to the reader has
    // to come from the kind and not from the failure's own message.
    auto failure = [](K kind) { return std::optional(AAFOpenFailure{std::move(kind), "m", {}}); };
    struct Case {
        RecoveryReason reason;
        std::optional<AAFOpenFailure> failure;
        std::string detail;
    } cases[] = {
        {RecoveryReason::containerInvalid, failure(K::signatureInvalid({1, 2})),
         "This file does not start the way an AAF does, so nothing in it can be read."},
        {RecoveryReason::containerInvalid, failure(K::miniSectorSizeUnsupported(128)),
         "This file is laid out in a way no AAF uses, so nothing in it can be read."},
        {RecoveryReason::containerInvalid, failure(K::directoryUnreadable()),
         "The file’s own list of what it contains could not be followed, so nothing in it can be read."},
        {RecoveryReason::containerInvalid, std::nullopt,
         "This file’s internal structure could not be read as an AAF."},
        {RecoveryReason::containerInvalid, failure(K::other("x")),
         "This file’s internal structure could not be read as an AAF."},
        {RecoveryReason::unsupportedRepresentation, failure(K::signatureInvalid({0x06, 0x0E, 0x2B, 0x34, 1})),
         "The file begins with an MXF key, not an AAF. It may be perfectly good for whatever application "
         "made it."},
        {RecoveryReason::unsupportedRepresentation, failure(K::signatureInvalid({0x06, 0x0E, 0x2B})),
         "The file begins with plain text, not an AAF. It may be perfectly good for whatever application "
         "made it."},
        {RecoveryReason::unsupportedRepresentation, std::nullopt,
         "The file begins with something other than an AAF container, not an AAF. It may be perfectly good "
         "for "
         "whatever application made it."},
    };
    // For an unsupported representation the leading bytes carried by the failure choose the
    // wording. The row with 06 0E 2B 34 is called an MXF key; the row that stops after 2B lacks
    // the fourth byte and is described as plain text.
    for (const Case &c : cases) {
        const auto texts = RecoveryReportBuilder::recoveryOutcomeTexts(c.reason, c.failure, {});
        EXPECT_EQ(texts.detail, c.detail);
    }
    // The reason none still yields a usable title, and the payload reports it under the
    // unsupported representation code, so a report is never left without a reason code here.
    EXPECT_EQ(RecoveryReportBuilder::recoveryOutcomeTexts(RecoveryReason::none, std::nullopt, {}).title,
              "This file is outside what Velloc can read.");
    EXPECT_EQ(build(RecoveryReason::none, {}).reasonCode, "recovery.unsupported_representation");
}

// The truncated stream is looked for among the diagnostics, whatever the reason is, and it comes
// before the note on ambiguous sequences. At most one note is given, so the first case, which
// qualifies for both, shows the order.
TEST(RecoveryReportBuilder, HostNoteForStreamTruncationWinsOverTheSequenceNote) {
    const std::string truncation =
        "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.";
    const std::string sequence =
        "In testing, Pro Tools 25.12.1.133 imported a file in this state with no warning at "
        "all, choosing one of the Sequences on its own and bringing in far less than the "
        "file contained.";
    struct Case {
        const char *name;
        RecoveryReason reason;
        std::vector<AAFParsedDiagnostic> diagnostics;
        std::optional<std::string> note;
    } cases[] = {
        {"ambiguous and stream truncated",
         RecoveryReason::ambiguousSequence,
         {diagnostic("sequence.ambiguous_top_level"), diagnostic("property.stream_truncated")},
         truncation},
        {"stream truncated, whatever the reason",
         RecoveryReason::noSequence,
         {diagnostic("property.stream_truncated")},
         truncation},
        {"ambiguous alone",
         RecoveryReason::ambiguousSequence,
         {diagnostic("sequence.ambiguous_top_level")},
         sequence},
        {"another truncation",
         RecoveryReason::truncated,
         {diagnostic("container.chain_truncated")},
         std::nullopt},
    };
    // The last case has a truncated chain and the reason truncated, yet gets no note: the match is
    // on the full code "property.stream_truncated", not on truncation in general.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const velloc::RecoveryPayload payload = build(c.reason, Inputs{.diagnostics = c.diagnostics});
        EXPECT_EQ(payload.hostNote, c.note);
        // The date and the reference of the evidence come and go with the note. Both notes share
        // the same pair, so one flag is enough to expect them.
        const bool noted = c.note.has_value();
        EXPECT_EQ(payload.technical.hostNoteDate,
                  noted ? std::optional<std::string>("2026-09-06") : std::nullopt);
        EXPECT_EQ(payload.technical.hostNoteReference,
                  noted ? std::optional<std::string>(
                              "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json")
                        : std::nullopt);
    }
}

// The product name is trimmed and the version added, unless the version is blank, reads as unknown
// in any letter case, or already occurs in the name. "Editor 21.9" with "21.9" stays as it is, but
// "Editor 2.1" does not contain "2.1.0", so that version is appended in full.
TEST(RecoveryReportBuilder, AuthoredByComesFromTheLastIdentification) {
    struct Case {
        std::vector<AAFParsedIdentification> identifications;
        std::optional<std::string> authoredBy;
    } cases[] = {
        {{}, std::nullopt},
        {{identification("Editor 21.9", "21.9")}, "Editor 21.9"},
        {{identification("Editor", "Unknown VERSION")}, "Editor"},
        {{identification(" Editor ", " 2.1 ")}, "Editor 2.1"},
        {{identification("Editor", "")}, "Editor"},
        {{identification("Editor 2.1", "2.1.0")}, "Editor 2.1 2.1.0"},
        {{identification(std::nullopt, "2.1", " Maker ")}, "Maker"},
        {{identification("  ", "2.1")}, std::nullopt},
        {{identification("First", "1"), identification(std::nullopt, std::nullopt, "Second")}, "Second"},
    };
    // The company stands in when the product is missing, and then without the version. A version
    // alone names nobody, so a blank product with no company gives no author. Earlier
    // identifications are not consulted: "First" is ignored in the last case.
    for (const Case &c : cases)
        EXPECT_EQ(RecoveryReportBuilder::authoredByText(c.identifications), c.authoredBy);
}

TEST(RecoveryReportBuilder, SourceCountsAreQualifiedByDamageAndByTheExampleCut) {
    // Twelve named sources exceed the eight examples a report lists, and the first three are
    // embedded. This lets the full counts, 12 and 3, be told apart from the shortened list of
    // examples.
    Inputs twelve;
    for (int i = 0; i < 12; ++i)
        twelve.essences.push_back(essence(i, "Take " + std::to_string(i + 1), std::nullopt, i < 3));
    twelve.compositions = {composition("Reel 1", true)};

    const velloc::RecoveredFacts sound = RecoveryReportBuilder::recoveredFacts(twelve);
    // These are optionals, and the assertion ends the test before the lines below dereference an
    // empty one.
    ASSERT_TRUE(sound.recoveredSourceNames && sound.recoveredSourceExamples && sound.recoveredEssenceCount &&
                sound.embeddedStreamCount && sound.candidateSequences);
    EXPECT_EQ(*sound.recoveredSourceNames, (velloc::RecoveredValue<std::int64_t>{12, "complete"}));
    EXPECT_EQ(sound.recoveredSourceExamples->value.size(), 8u);
    EXPECT_EQ(sound.recoveredSourceExamples->value.back(), "Take 8");
    // The examples are partial because 8 of 12 are listed, even though the file is undamaged. The
    // counts beside them are still complete.
    EXPECT_EQ(sound.recoveredSourceExamples->qualifier, "partial");
    EXPECT_EQ(*sound.recoveredEssenceCount, (velloc::RecoveredValue<std::int64_t>{12, "complete"}));
    EXPECT_EQ(*sound.embeddedStreamCount, (velloc::RecoveredValue<std::int64_t>{3, "complete"}));
    EXPECT_EQ(sound.candidateSequences->qualifier, "complete");

    // The same sources are kept and just one diagnostic is added, so a changed qualifier below can
    // come from the chain cycle alone.
    Inputs cycled = twelve;
    cycled.diagnostics = {diagnostic("container.chain_cycle")};
    const velloc::RecoveredFacts damaged = RecoveryReportBuilder::recoveredFacts(cycled);
    // Damage turns the counts into lower bounds, since more sources may exist than were reached.
    // The candidate sequences become partial instead, and the examples were partial already.
    EXPECT_EQ(damaged.recoveredSourceNames->qualifier, "lower_bound");
    EXPECT_EQ(damaged.recoveredSourceExamples->qualifier, "partial");
    EXPECT_EQ(damaged.recoveredEssenceCount->qualifier, "lower_bound");
    EXPECT_EQ(damaged.embeddedStreamCount->qualifier, "lower_bound");
    EXPECT_EQ(damaged.candidateSequences->qualifier, "partial");
    // The question about the damaged list comes after those the reason itself raises, which is why
    // the last entry is checked.
    const auto questions = RecoveryReportBuilder::unverifiedQuestions(RecoveryReason::truncated, cycled);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(),
              "How many source files this AAF was meant to point at. Its own list is damaged, so "
              "there may be more than the ones listed above.");
}

TEST(RecoveryReportBuilder, OtherFactsAndTheirSources) {
    Inputs inputs;
    // The first identification has a valid date and the last a blank one. The expected creation
    // date is the header's, so a blank last date must not lead back to the earlier identification.
    AAFParsedIdentification first = identification("Editor", "1");
    first.date = "2020-01-01T00:00:00Z";
    AAFParsedIdentification last = identification("Editor", "2");
    last.date = " ";
    inputs.identifications = {first, last};
    // The header is optional and has to be given a value before its members can be set.
    inputs.header = corvane::AAFParsedHeaderInfo{};
    inputs.header->lastModified = "2021-02-03T04:05:06Z";
    inputs.header->version = corvane::AAFParsedHeaderVersion{1, 2};
    // Of the three essences, the first gets its name from the decoded path, "Take 1.wav", the
    // second has neither a name nor a usable path and is dropped, and the third keeps its own
    // name.
    inputs.essences = {essence(0, " ", "file:///Volumes/Audio/Take%201.wav"), essence(1, std::nullopt, "  "),
                       essence(2, "Take 1")};
    const velloc::RecoveredFacts facts = RecoveryReportBuilder::recoveredFacts(inputs);
    EXPECT_EQ(facts.authoredBy, (velloc::RecoveredValue<std::string>{"Editor 2", "complete"}));
    // The last identification has no date, so the header's stands in.
    EXPECT_EQ(facts.createdAt, (velloc::RecoveredValue<std::string>{"2021-02-03T04:05:06Z", "complete"}));
    EXPECT_EQ(facts.aafSpecVersion, (velloc::RecoveredValue<std::string>{"1.2", "complete"}));
    // No compositions were given, so the fact is absent altogether rather than present with an
    // empty list.
    EXPECT_FALSE(facts.candidateSequences);
    // Names in order, from the recorded path when the name is blank, repeats kept.
    EXPECT_EQ(facts.recoveredSourceExamples->value, (std::vector<std::string>{"Take 1.wav", "Take 1"}));
    // The count covers sources that could be named, so it is 2 although three essences were read.
    EXPECT_EQ(facts.recoveredSourceNames->value, 2);
    // An absent value stays absent and is not wrapped as a complete but empty fact.
    EXPECT_EQ(RecoveryReportBuilder::completeValue(std::nullopt), std::nullopt);
}

// Questions for the reason come first, then the one on sequences, then the one on media. The last
// two are asked only while nothing of that kind was read, and the comparison is on the whole list,
// so order matters too.
TEST(RecoveryReportBuilder, UnverifiedQuestionsByReasonAndByWhatWasRead) {
    // When the file could not be opened and nothing was recovered, this single question leads the
    // list and replaces the separate ones on sequences and media.
    const std::string container = "Anything the file contains. Nothing inside it could be read, so this "
                                  "report describes the container only.";
    const std::string sequences = "How many Sequences the file was meant to contain.";
    const std::string media = "Which media this file references. No source records could be read.";
    Inputs openFailure{.openFailure = AAFOpenFailure{AAFOpenFailureKind::fileTooShort(0), "m", {}}};
    // This is as empty as the open failure above but carries no failure, so the separate questions
    // on sequences and media are expected instead of the one on the container.
    Inputs nothingRead;
    // One composition silences the question on sequences and one essence the question on media,
    // which leaves just the question belonging to the reason.
    Inputs withSources{.compositions = {composition("A", true)}, .essences = {essence(0, "Take")}};
    // Picture sources only: the source records were read, they hold no sound.
    Inputs pictureSources{.compositions = {composition("A", true), composition("B", true)},
                          .otherSourceRecords = 5};
    struct Case {
        const char *name;
        RecoveryReason reason;
        Inputs inputs;
        std::vector<std::string> questions;
    } cases[] = {
        {"open failure with nothing recovered",
         RecoveryReason::emptyFile,
         openFailure,
         {container, "Whether this file was ever an AAF, and what it was meant to contain."}},
        {"truncated, nothing read",
         RecoveryReason::truncated,
         nothingRead,
         {"Which parts of the file were lost, and how much of the turnover they represent.",
          "Whether the original has the same fault, or only this copy transferred incompletely.", sequences,
          media}},
        {"no sequence asks no sequence count",
         RecoveryReason::noSequence,
         nothingRead,
         {"Whether a Sequence was intended and omitted by the export, or never existed in this file.",
          media}},
        {"ambiguous with sources read",
         RecoveryReason::ambiguousSequence,
         withSources,
         {"Which of the declared Sequences is the intended turnover. Velloc does not choose one."}},
        {"ambiguous with only picture sources read",
         RecoveryReason::ambiguousSequence,
         pictureSources,
         {"Which of the declared Sequences is the intended turnover. Velloc does not choose one."}},
        {"required object",
         RecoveryReason::requiredObjectUnreadable,
         withSources,
         {"What the unreadable parts contained, and how much of the turnover depended on them."}},
        {"container",
         RecoveryReason::containerInvalid,
         withSources,
         {"Whether the data beyond the container's structure is intact."}},
    };
    // The reason noSequence leaves out the question on the number of sequences even though no
    // composition was read, while the media question is still asked.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecoveryReportBuilder::unverifiedQuestions(c.reason, c.inputs), c.questions);
    }
}

TEST(RecoveryReportBuilder, MediaSourcesAndTechnicalEvidence) {
    Inputs inputs;
    // Eight essences give five sources. The embedded one (6), the one with an empty path (7) and
    // the one with no path (8) are left out, and the rest keep their order and their own index in
    // the id.
    inputs.essences = {essence(3, std::nullopt, "C:\\Media\\Take 1.wav"),
                       essence(4, "  Take 2 ", "/Media/t2.wav"),
                       essence(5, std::nullopt, "file:///Media/Take%203.wav"),
                       essence(6, "Embedded", "/e.wav", true),
                       essence(7, "No path", ""),
                       essence(8, "No path either"),
                       essence(9, std::nullopt, "/Media/Folder/"),
                       essence(10, std::nullopt, "/")};
    // The path stays exactly as recorded while the location is the decoded reading, as essence 5
    // shows. A name of its own wins after trimming; otherwise the last path component is used, so
    // a trailing slash still gives "Folder" and a bare "/" names itself.
    EXPECT_EQ(
        RecoveryReportBuilder::recoverySources(inputs),
        (std::vector<velloc::RecoverySource>{
            {.id = "essence:3",
             .name = "Take 1.wav",
             .path = "C:\\Media\\Take 1.wav",
             .location = "C:\\Media\\Take 1.wav"},
            {.id = "essence:4", .name = "Take 2", .path = "/Media/t2.wav", .location = "/Media/t2.wav"},
            {.id = "essence:5",
             .name = "Take 3.wav",
             .path = "file:///Media/Take%203.wav",
             .location = "/Media/Take 3.wav"},
            {.id = "essence:9", .name = "Folder", .path = "/Media/Folder/", .location = "/Media/Folder/"},
            {.id = "essence:10", .name = "/", .path = "/", .location = "/"},
        }));

    // Odd numbers get one code and even numbers the other. Multiples of 3 get no location: 0, 3
    // and so on up to 27 are 10 of the 30, which leaves 20 locations.
    for (int i = 0; i < 30; ++i)
        inputs.diagnostics.push_back(diagnostic(i % 2 ? "property.stream_unreadable" : "object.class_unknown",
                                                i % 3 ? "/Mob-" + std::to_string(i) : ""));
    // "/Mob-1" was already added under the other code, so repeated locations must be dropped by
    // location alone. Otherwise 21 would be listed.
    inputs.diagnostics.push_back(diagnostic("object.class_unknown", "/Mob-1"));
    // The recorded size reaches the payload although no file exists at the path, so the size is
    // not taken from disk when one was recorded.
    inputs.sourceSizeBytes = 4096;
    const velloc::RecoveryPayload payload = build(RecoveryReason::requiredObjectUnreadable, inputs);
    const std::vector<std::string> codes{"object.class_unknown", "property.stream_unreadable"};
    // The 31 diagnostics collapse to their two distinct codes, and the payload and its technical
    // part must carry the same list.
    EXPECT_EQ(payload.codes, codes);
    EXPECT_EQ(payload.technical.codes, codes);
    ASSERT_EQ(payload.technical.locations.size(), 20u); // the 20 distinct, non-empty ones
    // The diagnostic numbered 0 has no location, so the first one listed is that of number 1.
    EXPECT_EQ(payload.technical.locations.front(), "/Mob-1");
    EXPECT_EQ(payload.technical.fileSize, 4096);
    EXPECT_EQ(payload.technical.fileHash, std::nullopt); // no such file
    EXPECT_EQ(payload.technical.location, file.string());
    EXPECT_EQ(payload.technical.engineRevision, velloc::test::sampleIdentity().engineRevision);
    EXPECT_EQ(payload.technical.appVersion, velloc::test::sampleIdentity().appVersion);

    // Thirty more distinct locations bring the total to 50, well past the limit.
    for (int i = 0; i < 30; ++i)
        inputs.diagnostics.push_back(diagnostic("reference.unresolved", "/Other-" + std::to_string(i)));
    // The list stops at 24 locations. The 20 of the earlier check lie under that limit, so that
    // number came from dropping blanks and repeats and not from the cut.
    EXPECT_EQ(build(RecoveryReason::requiredObjectUnreadable, inputs).technical.locations.size(), 24u);
}

} // namespace
