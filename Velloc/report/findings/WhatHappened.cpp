/*
 * Turns the diagnostics of one inspection into ordered sentences. whatHappenedLines groups them by
 * code, asks hasStructuralDamage about the whole list, sorts the groups by diagnosticLayerRank,
 * and has diagnosticSentence word each group. The wording comes from two lookup tables first, then
 * from branches for codes whose text depends on details or the count, then from a general sentence
 * that quotes the code. An open failure is worded only when there are no diagnostics. The
 * functions keep no state between calls.
 */
#include "Velloc/report/findings/WhatHappened.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Velloc/report/model/ReportVocabulary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <numeric>
#include <type_traits>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFParsedDiagnostic;

namespace {

// The layers of a file from the outside in; a code's first word names its
// layer.
constexpr std::array<std::string_view, 9> layerWords = {
    "file", "container", "property", "dictionary", "object", "header", "sequence", "source", "reference",
};

// Sentences that take a count when the same damage was recorded more than
// once, by code.
struct RepeatableSentence {
    std::string_view code;
    // Written without its full stop, because withCount adds that after the count.
    std::string_view sentence;
};
constexpr RepeatableSentence repeatableSentences[] = {
    {diagnostic_codes::containerChainTruncated,
     "Part of the file's contents ends earlier than the file says it should"},
    {diagnostic_codes::containerChainCycle,
     "Part of the file's index loops back on itself and can never be followed to the end"},
    {diagnostic_codes::containerStreamSizeClamped,
     "Something stored in the file claims more data than the file holds; "
     "only what is actually there was read"},
    {diagnostic_codes::propertyFormatUnsupported,
     "Information stored in the file is in a form Velloc does not recognise"},
    {diagnostic_codes::propertyStreamUnreadable, "Information stored in the file could not be read"},
    {diagnostic_codes::objectClassIdUnreadable, "Part of the file could not be identified"},
    {diagnostic_codes::sequenceDepthExceeded,
     "A Sequence has timelines nested more deeply than Velloc follows"},
    {diagnostic_codes::sequenceRequiredObjectUnreadable, "A required part of the Sequence could not be read"},
    {diagnostic_codes::sourceDescriptionMissing, "A source file's format is not recorded in this AAF"},
    {diagnostic_codes::sourceDescriptionUnreadable, "A source file's format could not be read"},
    {diagnostic_codes::referenceMobUnresolved, "A Clip points at a source the file does not contain"},
    {diagnostic_codes::referenceSlotUnresolved, "A Clip points at a Track the file does not contain"},
};

// Sentences that are the same however often the code was recorded.
struct FixedSentence {
    std::string_view code;
    // Complete with its full stop, since diagnosticSentence returns it unchanged.
    std::string_view sentence;
};
constexpr FixedSentence fixedSentences[] = {
    {diagnostic_codes::fileShrankWhileRead,
     "The file became shorter while Velloc was reading it; it was probably still being copied or saved."},
    {diagnostic_codes::fileSignatureInvalid, "The file does not start the way an AAF does."},
    {diagnostic_codes::containerByteOrderUnsupported, "The file is laid out in a way no AAF uses."},
    {diagnostic_codes::containerSectorSizeUnsupported,
     "The file is laid out in a way Velloc does not recognise."},
    {diagnostic_codes::containerMiniSectorSizeUnsupported,
     "The file is laid out in a way Velloc does not recognise."},
    {diagnostic_codes::containerDirectoryTruncated,
     "The file's list of what it contains ends earlier than the file says it should."},
    {diagnostic_codes::containerDirectoryEmpty, "The file's list of what it contains is empty."},
    {diagnostic_codes::headerRequiredObjectUnreadable,
     "A required part of the file's opening information could not be read."},
    {diagnostic_codes::sequenceAmbiguousTopLevel,
     "More than one Sequence in this file is marked as the one to deliver."},
};

// Compared with starts_with here and in hasStructuralDamage, so a code with more text after this
// one still counts as an overflow.
constexpr std::string_view overflowPrefix = diagnostic_codes::diagnosticsOverflow;

// The text value of one detail of the first diagnostic of a group.
const std::string *detailOf(const std::vector<AAFParsedDiagnostic> &group, const std::string &key) {
    // front() on an empty vector is undefined, so an empty group is answered like a missing key,
    // with null.
    if (group.empty())
        return nullptr;
    // The pointer returned points into `group` and is good only as long as that vector is
    // unchanged.
    const auto it = group.front().detail.find(key);
    return it == group.front().detail.end() ? nullptr : &it->second;
}

// Ends the sentence and puts the count before the full stop: "A source file's format could not be
// read" with n = 3 becomes "A source file's format could not be read (3 times)."
std::string withCount(std::string_view sentence, std::size_t n) {
    std::string out(sentence);
    // A count of 0 or 1 adds nothing, so a single occurrence reads as a plain sentence.
    if (n >= 2)
        out += " (" + std::to_string(n) + " times)";
    out += '.';
    return out;
}

} // namespace

// The rank is the word's index in layerWords, so reordering that array reorders the report. A code
// starting "header." gives 5, one starting "sequence." gives 6.
int diagnosticLayerRank(std::string_view code) {
    // The first non-empty piece of the code split at ".".
    std::string_view word;
    // Leading dots are skipped: for ".header.x" the first pass finds an empty word and cuts the
    // code to "header.x", and the second finds "header". Without a dot, substr takes the whole
    // rest as the word.
    while (!code.empty()) {
        const auto dot = code.find('.');
        word = code.substr(0, dot);
        if (!word.empty())
            break;
        code = dot == std::string_view::npos ? std::string_view{} : code.substr(dot + 1);
    }
    for (std::size_t i = 0; i < layerWords.size(); ++i)
        if (!word.empty() && word == layerWords[i])
            return static_cast<int>(i);
    // One past the last index, so unknown words and codes with no word at all sort after every
    // known layer.
    return static_cast<int>(layerWords.size());
}

bool hasStructuralDamage(const std::vector<AAFParsedDiagnostic> &diagnostics) {
    // These add to the codes in truncationCodes() and requiredObjectCodes(); a code in any of the
    // three is enough.
    static constexpr std::string_view structuralCodes[] = {
        diagnostic_codes::propertyStreamUnreadable, diagnostic_codes::dictionaryDefinitionUnreadable,
        diagnostic_codes::objectClassIdUnreadable,  diagnostic_codes::containerChainCycle,
        diagnostic_codes::containerDirectoryEmpty,
    };
    // One matching diagnostic decides the answer, and an empty list gives false.
    return std::any_of(diagnostics.begin(), diagnostics.end(), [](const AAFParsedDiagnostic &d) {
        const std::string_view code = d.code;
        return truncationCodes().contains(code) || requiredObjectCodes().contains(code) ||
               std::find(std::begin(structuralCodes), std::end(structuralCodes), code) !=
                   std::end(structuralCodes) ||
               code.starts_with(overflowPrefix);
    });
}

// The checks run from the most specific to the most general, and the first match returns. `group`
// supplies the count and, through its first diagnostic, the details; `damaged` matters only for
// the code that reports no Sequence.
std::string diagnosticSentence(std::string_view code, const std::vector<AAFParsedDiagnostic> &group,
                               bool damaged) {
    const std::size_t n = group.size();
    for (const FixedSentence &s : fixedSentences)
        if (s.code == code)
            return std::string(s.sentence);
    for (const RepeatableSentence &s : repeatableSentences)
        if (s.code == code)
            return withCount(s.sentence, n);

    // Details may be absent, so each branch that quotes one also has a wording without it. With
    // "bytes" as "12" this gives "The file holds only 12 bytes, far less than any AAF."
    if (code == diagnostic_codes::fileTooShort) {
        if (const std::string *bytes = detailOf(group, "bytes"))
            return "The file holds only " + *bytes + " bytes, far less than any AAF.";
        return "The file is far smaller than any AAF.";
    }
    if (code == diagnostic_codes::containerFatTruncated) {
        const std::string sentence = "The file's own index of its contents points past the end of the file.";
        if (const std::string *fileBytes = detailOf(group, "file_bytes"))
            return sentence + " Only " + *fileBytes + " bytes are here.";
        return sentence;
    }
    if (code == diagnostic_codes::propertyStreamTruncated) {
        const std::string *needed = detailOf(group, "needed");
        const std::string *available = detailOf(group, "available");
        // Both numbers are needed for this wording; with only one of them the sentence below,
        // without numbers, is used. The joined text is a temporary that lasts until withCount has
        // copied it.
        if (needed && available)
            return withCount("Information the file stores about itself ends early: " + *needed +
                                 " parts were expected, " + *available + " are here",
                             n);
        return withCount("Information the file stores about itself ends earlier than it should", n);
    }
    // The count opens the sentence instead of following it, so this branch words singular and
    // plural itself: n = 4 gives "4 parts of the file's own description...".
    if (code == diagnostic_codes::dictionaryDefinitionUnreadable) {
        if (n == 1)
            return "Part of the file's own description of its contents could not be read.";
        return std::to_string(n) + " parts of the file's own description of its contents could not be read.";
    }
    // Damage is tested first because a Sequence may lie in the part that could not be read. Only
    // an undamaged file whose "composition_count" is exactly "0" is said to declare none; a
    // missing or different count gives the cautious last wording.
    if (code == diagnostic_codes::sequenceNoneFound) {
        if (damaged)
            return "No Sequence could be reached in the part of the file that was readable.";
        if (const std::string *count = detailOf(group, "composition_count"); count && *count == "0")
            return "The file declares no Sequence at all.";
        return "No readable Sequence was found.";
    }
    if (code.starts_with(overflowPrefix))
        return "More problems were recorded than Velloc keeps in one report; the list above is not the whole "
               "of "
               "them.";
    // Any code not handled above ends here, so a newly added code still gets a line, with the code
    // itself in brackets.
    return withCount("Velloc reached a limit while reading this file (" + std::string(code) + ")", n);
}

std::string openFailureSentence(const AAFOpenFailureKind &kind) {
    // The return type is spelled out because std::visit needs the same type from every
    // alternative, while some branches return a literal and others a std::string.
    return std::visit(
        [](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // `if constexpr` drops the untaken branches, so `bytes` and `text` are required only
            // of the alternatives that use them. Kinds not named in the chain share the last
            // sentence.
            if constexpr (std::is_same_v<T, AAFOpenFailureKind::FileTooShort>)
                return "The file holds only " + std::to_string(value.bytes) +
                       " bytes, far less than any AAF.";
            else if constexpr (std::is_same_v<T, AAFOpenFailureKind::SignatureInvalid>)
                return "The file does not start the way an AAF does.";
            else if constexpr (std::is_same_v<T, AAFOpenFailureKind::ByteOrderUnsupported>)
                return "The file is laid out in a way no AAF uses.";
            else if constexpr (std::is_same_v<T, AAFOpenFailureKind::SectorSizeUnsupported> ||
                               std::is_same_v<T, AAFOpenFailureKind::MiniSectorSizeUnsupported>)
                return "The file is laid out in a way Velloc does not recognise.";
            else if constexpr (std::is_same_v<T, AAFOpenFailureKind::IoError>)
                return "The file could not be read from disk (" + value.text + ").";
            else if constexpr (std::is_same_v<T, AAFOpenFailureKind::Other>)
                return "The file could not be opened (" + value.text + ").";
            else
                return "The file's list of what it contains could not be followed.";
        },
        kind.value());
}

std::vector<std::string> whatHappenedLines(const std::vector<AAFParsedDiagnostic> &diagnostics,
                                           const std::optional<AAFOpenFailure> &openFailure) {
    // Codes in order of first appearance, each with its diagnostics.
    std::map<std::string_view, std::size_t> groupOfCode;
    // groups[k] holds the diagnostics of the k-th distinct code, never empty, which is what makes
    // the front() calls below valid.
    std::vector<std::vector<AAFParsedDiagnostic>> groups;
    for (const AAFParsedDiagnostic &d : diagnostics) {
        // groups.size() is the index the next new group will get; for a code already seen,
        // try_emplace leaves the stored index alone. Codes A, B, A give A the index 0 and B the
        // index 1.
        const auto [it, added] = groupOfCode.try_emplace(d.code, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(d);
    }
    // Taken over all diagnostics, since the sentence for one code can depend on damage recorded
    // under another.
    const bool damaged = hasStructuralDamage(diagnostics);

    // Indices are sorted instead of the groups, so `ranks` stays aligned with `groups` and no
    // diagnostics are moved.
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<int> ranks;
    ranks.reserve(groups.size());
    for (const auto &group : groups)
        ranks.push_back(diagnosticLayerRank(group.front().code));
    // Stable, so codes of one layer keep their order of first appearance: ranks 6, 0, 6 give the
    // order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });

    std::vector<std::string> lines;
    lines.reserve(groups.size());
    for (const std::size_t i : order)
        lines.push_back(diagnosticSentence(groups[i].front().code, groups[i], damaged));
    // Every group gives one line, so `lines` is empty only when `diagnostics` was.
    if (lines.empty() && openFailure)
        lines.push_back(openFailureSentence(openFailure->kind));
    return lines;
}

} // namespace velloc
