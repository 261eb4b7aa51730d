/*
 * Turns what could still be read of an AAF into the payload of a recovery report.
 * `buildRecoveryPayload` ties it together: it picks the texts for the reason, settles the file
 * size once, chooses a host note, then fills in the facts, open questions, media sources and
 * technical details. These helpers work from the same `Inputs` and keep no state between calls.
 * Structural damage in the diagnostics weakens the qualifiers on lists and counts, and
 * `unverifiedQuestions` reads those qualifiers back to decide what to ask. The file on disk is
 * consulted for its hash, and for its size when the inputs carry none.
 */
#include "Velloc/report/projection/RecoveryReportBuilder.h"
#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/base/UTF8.h"

#include "Velloc/media/LocationReader.h"
#include "Velloc/report/findings/WhatHappened.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

namespace {

using corvane::AAFOpenFailureKind;
using corvane::AAFParsedCompositionInfo;
using corvane::AAFParsedDiagnostic;

// A host application's behaviour with such files, and the evidence for it
// (the same pair the structural findings cite).
constexpr std::string_view streamTruncationHostNote =
    "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.";
constexpr std::string_view sequenceHostNote =
    "In testing, Pro Tools 25.12.1.133 imported a file in this state with no warning at all, choosing one of "
    "the "
    "Sequences on its own and bringing in far less than the file contained.";
// One date and one reference serve both host notes above, so `recoveryTechnical` needs to know
// only that a note was chosen, not which one.
constexpr std::string_view hostNoteDate = "2026-09-06";
constexpr std::string_view hostNoteReference =
    "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json";

constexpr std::string_view topLevelUsage = "Usage_TopLevel";
// Caps on what the payload lists. The count of source names is taken before its cap applies, so it
// still tells the full number.
constexpr std::size_t maxSourceExamples = 8;
constexpr std::size_t maxLocations = 24;

constexpr std::string_view exportAgainStep =
    "Keep this copy; a fresh export from the original timeline is needed. If a second export is in the same "
    "state, the fault is in the export itself rather than in the transfer.";

// `none` never reaches a payload; should it, it reads as the catch-all.
std::string_view payloadReasonCode(RecoveryReason reason) {
    const std::string_view code = reasonCode(reason);
    return code.empty() ? reasonCode(RecoveryReason::unsupportedRepresentation) : code;
}

// The text trimmed of white space and line breaks; empty for an absent one.
std::string trimmed(const std::optional<std::string> &text) {
    return trimmedOrNil(text).value_or(std::string());
}

// The match is exact, and a composition without a usage code does not count as top level. The
// ambiguous-sequence text and the `declaredTopLevel` flag both rest on this test, so they agree.
bool isTopLevel(const AAFParsedCompositionInfo &composition) {
    return composition.usageCode && *composition.usageCode == topLevelUsage;
}

// A missing open failure is handled as `other` and gets the general sentence at the end. The
// switch has no default label, so a compiler that warns about unhandled enumerators can point out
// a newly added kind.
std::string containerInvalidDetail(const std::optional<corvane::AAFOpenFailure> &openFailure) {
    const auto kind = openFailure ? openFailure->kind.kind() : AAFOpenFailureKind::Case::other;
    switch (kind) {
    case AAFOpenFailureKind::Case::signatureInvalid:
        return "This file does not start the way an AAF does, so nothing in it can be read.";
    case AAFOpenFailureKind::Case::byteOrderUnsupported:
    case AAFOpenFailureKind::Case::sectorSizeUnsupported:
    case AAFOpenFailureKind::Case::miniSectorSizeUnsupported:
        return "This file is laid out in a way no AAF uses, so nothing in it can be read.";
    case AAFOpenFailureKind::Case::directoryUnreadable:
        return "The file’s own list of what it contains could not be followed, so nothing in it can be read.";
    case AAFOpenFailureKind::Case::fileTooShort:
    case AAFOpenFailureKind::Case::ioError:
    case AAFOpenFailureKind::Case::other:
        break;
    }
    return "This file’s internal structure could not be read as an AAF.";
}

RecoveryReportBuilder::OutcomeTexts
ambiguousSequenceTexts(const std::vector<AAFParsedCompositionInfo> &compositions) {
    // Pointers into `compositions`, which is not changed here, so they stay valid for the whole
    // function.
    std::vector<const AAFParsedCompositionInfo *> candidates;
    for (const AAFParsedCompositionInfo &composition : compositions)
        if (isTopLevel(composition))
            candidates.push_back(&composition);
    // Counted before the fallback below fills the list, so the title's "two" depends on marked
    // compositions alone: two marked among five give "two", three marked give "several".
    const std::size_t topLevelCount = candidates.size();
    // With no composition marked as top level, every one becomes a candidate, so the reader still
    // gets names to choose from.
    if (candidates.empty())
        for (const AAFParsedCompositionInfo &composition : compositions)
            candidates.push_back(&composition);
    std::string names;
    for (const AAFParsedCompositionInfo *composition : candidates) {
        const std::string name = trimmed(composition->name);
        // A nameless candidate is left out of the sentence but still counts in `topLevelCount`.
        // Names A, blank and B give “A”, “B” with a single comma between them.
        if (name.empty())
            continue;
        if (!names.empty())
            names += ", ";
        names += "“" + name + "”";
    }
    // Brings its own leading space and full stop, so that with no names the sentence vanishes
    // without leaving a gap in the detail text.
    const std::string candidatesText = names.empty() ? std::string() : " Candidates: " + names + ".";
    return {
        .title = topLevelCount == 2
                     ? "This AAF contains two Sequences, and nothing says which one is the delivery."
                     : "This AAF contains several Sequences, and nothing says which one is the delivery.",
        .detail =
            "More than one Sequence in this file is marked as the one to deliver." + candidatesText + " " +
            "Nothing in the file chooses between them, so every application that opens it will decide for "
            "itself. It may bring in the wrong cut, or almost none of it, without saying so.",
        .nextStep =
            "The AAF needs re-exporting with only the one Sequence that is meant to be delivered. This "
            "usually happens when a timeline has another timeline nested inside it; exporting the intended "
            "sequence on its own, or flattening the nest first, avoids it.",
    };
}

std::string unsupportedRepresentationDetail(const std::optional<corvane::AAFOpenFailure> &openFailure) {
    std::string what = "something other than an AAF container";
    // This test has to come before the `std::get` below, which throws when the failure holds
    // another alternative. Without a signature failure the general wording stays.
    if (openFailure && openFailure->kind.kind() == AAFOpenFailureKind::Case::signatureInvalid) {
        const corvane::Bytes &leading =
            std::get<AAFOpenFailureKind::SignatureInvalid>(openFailure->kind.value()).leadingBytes;
        // The length is tested first because the leading bytes may be fewer than four; the
        // indexing after it relies on that.
        const bool mxfKey = leading.size() >= 4 && leading[0] == 0x06 && leading[1] == 0x0E &&
                            leading[2] == 0x2B && leading[3] == 0x34;
        what = mxfKey ? "an MXF key" : "plain text";
    }
    return "The file begins with " + what +
           ", not an AAF. It may be perfectly good for whatever application made it.";
}

// The names the essences give, in order: the trimmed name, else the file
// name of the trimmed recorded path; repeats kept.
std::vector<std::string> recoveredSourceNames(const std::vector<corvane::AAFParsedEssence> &essences) {
    std::vector<std::string> names;
    for (const corvane::AAFParsedEssence &essence : essences) {
        std::string name = trimmed(essence.name);
        if (name.empty()) {
            const std::string path = trimmed(essence.originalFilePath);
            if (!path.empty())
                name = trimmed(readLocation(path).fileName);
        }
        // An essence with neither a usable name nor a file name is dropped, so this list can be
        // shorter than the essence list. Embedded essences are not filtered out here.
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace

// Gives the title, detail and next step for a reason. The braced returns are positional, so their
// order must follow the fields of `OutcomeTexts`. The open failure matters just for the container
// and unsupported cases, and the compositions just for the ambiguous one.
RecoveryReportBuilder::OutcomeTexts RecoveryReportBuilder::recoveryOutcomeTexts(
    RecoveryReason reason, const std::optional<corvane::AAFOpenFailure> &openFailure,
    const std::vector<corvane::AAFParsedCompositionInfo> &compositions) {
    switch (reason) {
    case RecoveryReason::emptyFile:
        return {"This file is empty.",
                "The file arrived, but nothing is inside it. The copy or download never started.",
                "The AAF needs sending again. Velloc cannot tell whether this was ever an AAF."};
    case RecoveryReason::truncated:
        return {
            "This file appears incomplete.",
            "It stops part-way through. Either it did not finish being written when it was exported, or it "
            "did not finish copying to this disk.",
            "Compare this copy’s size against the original. If they differ, the transfer stopped short and "
            "the "
            "AAF needs sending again; if they match, the export itself stopped short and the AAF needs "
            "exporting again."};
    case RecoveryReason::containerInvalid:
        return {"This file’s structure could not be read.", containerInvalidDetail(openFailure),
                std::string(exportAgainStep)};
    case RecoveryReason::requiredObjectUnreadable:
        return {"Required data in this file could not be read.",
                "The file opened, but part of what every AAF must contain could not be read.",
                std::string(exportAgainStep)};
    case RecoveryReason::noSequence:
        return {
            "No turnover Sequence was found.",
            "The file opened and its list of source files was read, but there is no Sequence in it to "
            "report.",
            "A new AAF exported from the timeline itself is needed. The media in this one may still import, "
            "but there is no edit to import it into."};
    case RecoveryReason::ambiguousSequence:
        return ambiguousSequenceTexts(compositions);
    // `none` shares the catch-all text, the same pairing `payloadReasonCode` makes, so the code
    // and the wording in a payload stay together.
    case RecoveryReason::unsupportedRepresentation:
    case RecoveryReason::none:
        break;
    }
    return {
        "This file is outside what Velloc can read.", unsupportedRepresentationDetail(openFailure),
        "Velloc reads AAF files only. Nothing here says this file is damaged, only that it is not an AAF."};
}

// A blank text becomes an absent value rather than a present but empty one, which lets callers
// fall back to another source. The qualifier is "complete" even when the file is damaged, since a
// single value is either read or not.
std::optional<RecoveredValue<std::string>>
RecoveryReportBuilder::completeValue(const std::optional<std::string> &text) {
    const std::string value = trimmed(text);
    if (value.empty())
        return std::nullopt;
    return RecoveredValue<std::string>{value, "complete"};
}

// Uses the last identification alone and does not search earlier ones when it is blank. Without a
// product name the company stands in, and the version is then left out.
std::optional<std::string>
RecoveryReportBuilder::authoredByText(const std::vector<corvane::AAFParsedIdentification> &identifications) {
    if (identifications.empty())
        return std::nullopt;
    const corvane::AAFParsedIdentification &last = identifications.back();
    const std::string product = trimmed(last.productName);
    const std::string version = trimmed(last.productVersionString);
    const std::string company = trimmed(last.companyName);
    if (product.empty()) {
        if (company.empty())
            return std::nullopt;
        return company;
    }
    // Keeps the version from appearing twice or as a placeholder. Product "Editor" with version
    // "12.3" gives "Editor 12.3", while product "Editor 12.3" with the same version stays as it
    // is.
    if (version.empty() || lowercased(version) == "unknown version" ||
        product.find(version) != std::string::npos)
        return product;
    return product + " " + version;
}

// A fact that could not be read stays unset instead of becoming zero or an empty list. Both
// `buildRecoveryPayload` and `unverifiedQuestions` call this with the same inputs, so it must keep
// giving the same answer for them.
RecoveredFacts RecoveryReportBuilder::recoveredFacts(const Inputs &inputs) {
    // Damage makes lists "partial" and counts "lower_bound", because entries may have been lost.
    // Author, date and specification version are not affected.
    const bool damaged = hasStructuralDamage(inputs.diagnostics);
    RecoveredFacts facts;
    if (auto authoredBy = authoredByText(inputs.identifications))
        facts.authoredBy = RecoveredValue<std::string>{*authoredBy, "complete"};

    std::optional<RecoveredValue<std::string>> createdAt;
    if (!inputs.identifications.empty())
        createdAt = completeValue(inputs.identifications.back().date);
    // The header's modification date is used when there is no identification, and also when the
    // last one has a blank date, since `completeValue` returns nothing for it.
    if (!createdAt && inputs.header)
        createdAt = completeValue(inputs.header->lastModified);
    facts.createdAt = std::move(createdAt);

    if (inputs.header && inputs.header->version)
        facts.aafSpecVersion =
            RecoveredValue<std::string>{std::to_string(inputs.header->version->major) + "." +
                                            std::to_string(inputs.header->version->minor),
                                        "complete"};

    // Each composition yields one candidate, top level or not. An unnamed one is kept with an
    // absent name, so the number of candidates equals the number of compositions.
    if (!inputs.compositions.empty()) {
        std::vector<CandidateSequence> candidates;
        candidates.reserve(inputs.compositions.size());
        for (const AAFParsedCompositionInfo &composition : inputs.compositions) {
            std::string name = trimmed(composition.name);
            candidates.push_back({.name = name.empty() ? std::nullopt : std::optional(std::move(name)),
                                  .slotCount = composition.slotCount,
                                  .declaredTopLevel = isTopLevel(composition)});
        }
        facts.candidateSequences = RecoveredValue<std::vector<CandidateSequence>>{
            std::move(candidates), damaged ? "partial" : "complete"};
    }

    std::vector<std::string> names = recoveredSourceNames(inputs.essences);
    if (!names.empty()) {
        // The count must be taken before the list is shortened and moved below. Ten names in an
        // undamaged file give a count of 10, "complete", and eight examples, "partial".
        facts.recoveredSourceNames = RecoveredValue<std::int64_t>{static_cast<std::int64_t>(names.size()),
                                                                  damaged ? "lower_bound" : "complete"};
        const bool cut = names.size() > maxSourceExamples;
        if (cut)
            names.resize(maxSourceExamples);
        facts.recoveredSourceExamples = RecoveredValue<std::vector<std::string>>{
            std::move(names), cut || damaged ? "partial" : "complete"};
    }

    // Counts essences whether or not they have a name. Five essences, two of them embedded and one
    // without name or path, give 5 here, 2 embedded streams and at most 4 source names. When there
    // are essences but none is embedded, the stream count is a present 0.
    if (!inputs.essences.empty()) {
        const auto embedded = std::count_if(inputs.essences.begin(), inputs.essences.end(),
                                            [](const corvane::AAFParsedEssence &e) { return e.isEmbedded; });
        const std::string qualifier = damaged ? "lower_bound" : "complete";
        facts.recoveredEssenceCount =
            RecoveredValue<std::int64_t>{static_cast<std::int64_t>(inputs.essences.size()), qualifier};
        facts.embeddedStreamCount =
            RecoveredValue<std::int64_t>{static_cast<std::int64_t>(embedded), qualifier};
    }
    return facts;
}

// Builds the questions in a fixed order: the unopened container first, then those tied to the
// reason, then those that follow from gaps in the recovered facts.
std::vector<std::string> RecoveryReportBuilder::unverifiedQuestions(RecoveryReason reason,
                                                                    const Inputs &inputs) {
    std::vector<std::string> questions;
    // This covers the whole contents, so the questions below about the number of Sequences and the
    // missing source records are held back when the file did not open.
    if (inputs.openFailure)
        questions.push_back("Anything the file contains. Nothing inside it could be read, so this report "
                            "describes the container "
                            "only.");
    switch (reason) {
    case RecoveryReason::emptyFile:
        questions.push_back("Whether this file was ever an AAF, and what it was meant to contain.");
        break;
    case RecoveryReason::truncated:
        questions.push_back(
            "Which parts of the file were lost, and how much of the turnover they represent.");
        questions.push_back(
            "Whether the original has the same fault, or only this copy transferred incompletely.");
        break;
    case RecoveryReason::requiredObjectUnreadable:
        questions.push_back(
            "What the unreadable parts contained, and how much of the turnover depended on them.");
        break;
    case RecoveryReason::noSequence:
        questions.push_back(
            "Whether a Sequence was intended and omitted by the export, or never existed in this file.");
        break;
    case RecoveryReason::ambiguousSequence:
        questions.push_back(
            "Which of the declared Sequences is the intended turnover. Velloc does not choose one.");
        break;
    case RecoveryReason::containerInvalid:
    case RecoveryReason::unsupportedRepresentation:
    case RecoveryReason::none:
        questions.push_back("Whether the data beyond the container's structure is intact.");
        break;
    }
    const RecoveredFacts facts = recoveredFacts(inputs);
    // `noSequence` is left out because its own question above already deals with whether a
    // Sequence was meant to exist.
    if (!inputs.openFailure && reason != RecoveryReason::noSequence && !facts.candidateSequences)
        questions.push_back("How many Sequences the file was meant to contain.");
    // The text compared here must match the qualifier `recoveredFacts` writes; changing it in one
    // place alone would silently drop this question.
    if (facts.recoveredEssenceCount && facts.recoveredEssenceCount->qualifier == "lower_bound")
        questions.push_back(
            "How many source files this AAF was meant to point at. Its own list is damaged, so "
            "there may be more than the ones listed above.");
    else if (!facts.recoveredEssenceCount && !inputs.openFailure && inputs.otherSourceRecords < 1)
        questions.push_back("Which media this file references. No source records could be read.");
    return questions;
}

// Lists the essences whose media lies outside the AAF and has a recorded path; embedded ones and
// those without a path are passed over. The path is handed on as recorded, untrimmed.
std::vector<RecoverySource> RecoveryReportBuilder::recoverySources(const Inputs &inputs) {
    std::vector<RecoverySource> sources;
    for (const corvane::AAFParsedEssence &essence : inputs.essences) {
        if (essence.isEmbedded || !essence.originalFilePath || essence.originalFilePath->empty())
            continue;
        const std::string &path = *essence.originalFilePath;
        // The name and the location shown come from one reading of the path.
        LocationReading reading = readLocation(path);
        std::string name = trimmed(essence.name);
        // The name and the shown location are separate members of the reading, so moving one out
        // here leaves the other intact for the entry below.
        if (name.empty())
            name = std::move(reading.fileName);
        // The id uses the essence's own index, not its place in this list, so skipped essences
        // leave gaps. With indexes 0, 1 and 2, and 1 embedded, the ids are "essence:0" and
        // "essence:2".
        sources.push_back({.id = "essence:" + std::to_string(essence.index),
                           .name = std::move(name),
                           .path = path,
                           .location = std::move(reading.shown)});
    }
    return sources;
}

RecoveryTechnical RecoveryReportBuilder::recoveryTechnical(const std::filesystem::path &file,
                                                           std::int64_t fileSize, const Inputs &inputs,
                                                           const ReportIdentity &identity,
                                                           bool hostNoteChosen) {
    // The two lists do not run in parallel: each diagnostic adds its code, but one without a place
    // adds no location, and repeats are removed from each list separately.
    std::vector<std::string> codes;
    std::vector<std::string> locations;
    codes.reserve(inputs.diagnostics.size());
    for (const AAFParsedDiagnostic &d : inputs.diagnostics) {
        codes.push_back(d.code);
        if (!d.at.empty())
            locations.push_back(d.at);
    }
    // Repeats go before the cap is applied, so the cap counts distinct places. Thirty diagnostics
    // at three places give three locations, and none is pushed out by a repeat.
    locations = uniqueInOrder(locations);
    if (locations.size() > maxLocations)
        locations.resize(maxLocations);
    // `fileSize` is both reported and used as the size the hash must confirm. If it says 1000
    // bytes and the file on disk now has 900, the hash is absent while the reported size stays
    // 1000. An empty file has no hash either.
    return RecoveryTechnical{
        .hostNoteDate = hostNoteChosen ? std::optional(std::string(hostNoteDate)) : std::nullopt,
        .hostNoteReference = hostNoteChosen ? std::optional(std::string(hostNoteReference)) : std::nullopt,
        .codes = uniqueInOrder(codes),
        .locations = std::move(locations),
        .engineRevision = identity.engineRevision,
        .appVersion = identity.appVersion,
        .location = corvane::validUTF8(file.native()),
        .fileSize = fileSize,
        .fileHash = sha256HexOfFile(file, fileSize),
    };
}

// Keeps the first occurrence of each text, so b, a, b gives b, a. The set holds views into
// `texts`, which outlives it; views into `out` would break when that vector grows and moves its
// strings.
std::vector<std::string> RecoveryReportBuilder::uniqueInOrder(const std::vector<std::string> &texts) {
    std::vector<std::string> out;
    std::set<std::string_view> seen;
    for (const std::string &text : texts)
        if (seen.insert(text).second)
            out.push_back(text);
    return out;
}

RecoveryPayload RecoveryReportBuilder::buildRecoveryPayload(RecoveryReason reason,
                                                            const std::filesystem::path &file,
                                                            const Inputs &inputs,
                                                            const ReportIdentity &identity) {
    // The size is settled once here and passed on, so the reported size and the one the hash is
    // checked against are the same number. It comes from the inputs unless that value is negative.
    OutcomeTexts texts = recoveryOutcomeTexts(reason, inputs.openFailure, inputs.compositions);
    const std::int64_t size = fileSizeOnDisk(file, inputs.sourceSizeBytes);

    std::optional<std::string> hostNote;
    const bool streamTruncated =
        std::any_of(inputs.diagnostics.begin(), inputs.diagnostics.end(), [](const AAFParsedDiagnostic &d) {
            return d.code == diagnostic_codes::propertyStreamTruncated;
        });
    // A truncated property stream takes precedence over the reason: an ambiguous-sequence report
    // with that diagnostic gets the truncation note, and there is room for one note only.
    if (streamTruncated)
        hostNote = std::string(streamTruncationHostNote);
    else if (reason == RecoveryReason::ambiguousSequence)
        hostNote = std::string(sequenceHostNote);

    // The codes at the top of the payload and those in its technical part come from the same
    // diagnostics through `uniqueInOrder`, so the two lists are equal. A change to one needs the
    // same change in the other.
    std::vector<std::string> codes;
    codes.reserve(inputs.diagnostics.size());
    for (const AAFParsedDiagnostic &d : inputs.diagnostics)
        codes.push_back(d.code);

    // The host note is already decided here, so its presence can tell `recoveryTechnical` whether
    // to add the date and reference that support it.
    return RecoveryPayload{
        .reasonCode = std::string(payloadReasonCode(reason)),
        .outcomeTitle = std::move(texts.title),
        .outcomeDetail = std::move(texts.detail),
        .nextStep = std::move(texts.nextStep),
        .hostNote = hostNote,
        .whatHappened = whatHappenedLines(inputs.diagnostics, inputs.openFailure),
        .recovered = recoveredFacts(inputs),
        .unverified = unverifiedQuestions(reason, inputs),
        .mediaSources = recoverySources(inputs),
        .technical = recoveryTechnical(file, size, inputs, identity, hostNote.has_value()),
        .codes = uniqueInOrder(codes),
    };
}

} // namespace velloc
