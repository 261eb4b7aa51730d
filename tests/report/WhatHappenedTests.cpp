// The plain sentences of a recovery report: one per distinct code, outermost
// layer first, with a count for repeated damage, and the open-failure
// sentence only when nothing was recorded.
#include "Velloc/report/findings/WhatHappened.h"

#include <gtest/gtest.h>

using namespace velloc;
using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFParsedDiagnostic;

namespace {

using Lines = std::vector<std::string>;

// Gives the three texts between code and detail the same filler in each diagnostic, so a sentence
// that differs between rows can only come from the code, the details, the number of diagnostics or
// the damage flag.
AAFParsedDiagnostic diagnostic(std::string code, corvane::DiagnosticDetail detail = {}) {
    return AAFParsedDiagnostic{std::move(code), "layer", "at", "message", std::move(detail)};
}

// `n` must be at least 1 where the group goes to SentencesByCode, which takes the code from the
// group's first element.
std::vector<AAFParsedDiagnostic> repeated(const std::string &code, std::size_t n) {
    return std::vector<AAFParsedDiagnostic>(n, diagnostic(code));
}

TEST(WhatHappened, SentencesByCode) {
    // One call of diagnosticSentence: `group` holds diagnostics of a single code, and `damaged` is
    // handed over as written, not worked out from the group. That lets the same group be tried
    // both ways, as the sequence.none_found rows do.
    struct Case {
        std::vector<AAFParsedDiagnostic> group;
        bool damaged;
        std::string sentence;
    };
    // The rows also fix the fallbacks. property.stream_truncated states its numbers only when both
    // "needed" and "available" are there; with "needed" alone it uses the general wording. For
    // sequence.none_found with a composition count of "0", damage decides between "declares no
    // Sequence at all" and "could be reached", while "2" or no count gives "No readable Sequence".
    // dictionary.definition_unreadable puts its count at the front from two on. A code without a
    // sentence of its own, even an empty one, is shown in parentheses, followed by the count if it
    // repeats.
    const Case cases[] = {
        // Suffix form: the count only from two on, then the full stop.
        {repeated("container.chain_truncated", 1), true,
         "Part of the file's contents ends earlier than the file says it should."},
        {repeated("container.chain_truncated", 3), true,
         "Part of the file's contents ends earlier than the file says it should (3 times)."},
        {repeated("reference.slot_unresolved", 2), false,
         "A Clip points at a Track the file does not contain (2 times)."},
        {repeated("container.stream_size_clamped", 1), false,
         "Something stored in the file claims more data than the file holds; only what is actually there was "
         "read."},
        // Complete sentences never take a count.
        {repeated("file.too_short", 5), true, "The file is far smaller than any AAF."},
        {{diagnostic("file.too_short", {{"bytes", "12"}})},
         true,
         "The file holds only 12 bytes, far less than any AAF."},
        {repeated("container.mini_sector_size_unsupported", 2), true,
         "The file is laid out in a way Velloc does not recognise."},
        {{diagnostic("container.fat_truncated", {{"file_bytes", "4096"}}),
          diagnostic("container.fat_truncated")},
         true,
         "The file's own index of its contents points past the end of the file. Only 4096 bytes are here."},
        {repeated("container.fat_truncated", 1), true,
         "The file's own index of its contents points past the end of the file."},
        {repeated("header.required_object_unreadable", 3), true,
         "A required part of the file's opening information could not be read."},
        // Details come from the first diagnostic of the group.
        {{diagnostic("property.stream_truncated", {{"needed", "40"}, {"available", "12"}}),
          diagnostic("property.stream_truncated")},
         true,
         "Information the file stores about itself ends early: 40 parts were expected, 12 are here (2 "
         "times)."},
        {{diagnostic("property.stream_truncated", {{"needed", "40"}})},
         true,
         "Information the file stores about itself ends earlier than it should."},
        {repeated("dictionary.definition_unreadable", 1), true,
         "Part of the file's own description of its contents could not be read."},
        {repeated("dictionary.definition_unreadable", 4), true,
         "4 parts of the file's own description of its contents could not be read."},
        {{diagnostic("sequence.none_found", {{"composition_count", "0"}})},
         false,
         "The file declares no Sequence at all."},
        {{diagnostic("sequence.none_found", {{"composition_count", "0"}})},
         true,
         "No Sequence could be reached in the part of the file that was readable."},
        {{diagnostic("sequence.none_found", {{"composition_count", "2"}})},
         false,
         "No readable Sequence was found."},
        {repeated("sequence.none_found", 1), false, "No readable Sequence was found."},
        {repeated("diagnostics.overflow.sequence", 2), true,
         "More problems were recorded than Velloc keeps in one report; the list above is not the whole of "
         "them."},
        {repeated("walk.step_budget", 2), false,
         "Velloc reached a limit while reading this file (walk.step_budget) (2 times)."},
        {repeated("", 1), false, "Velloc reached a limit while reading this file ()."},
    };
    for (const Case &c : cases) {
        // The rows have no names, so the expected sentence labels a failure.
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(diagnosticSentence(c.group.front().code, c.group, c.damaged), c.sentence);
    }
}

// Covers the sentence for a file that could not be opened, where the failure kind is the sole
// input. A byte count or a reason text carried by the kind appears in the sentence, but an
// unsupported sector size does not: 1024 and 128 both lead to the same words.
TEST(WhatHappened, OpenFailureSentences) {
    const std::pair<AAFOpenFailureKind, std::string> cases[] = {
        {AAFOpenFailureKind::fileTooShort(17), "The file holds only 17 bytes, far less than any AAF."},
        {AAFOpenFailureKind::signatureInvalid({}), "The file does not start the way an AAF does."},
        {AAFOpenFailureKind::byteOrderUnsupported(0xFEFF), "The file is laid out in a way no AAF uses."},
        {AAFOpenFailureKind::sectorSizeUnsupported(1024),
         "The file is laid out in a way Velloc does not recognise."},
        {AAFOpenFailureKind::miniSectorSizeUnsupported(128),
         "The file is laid out in a way Velloc does not recognise."},
        {AAFOpenFailureKind::ioError("Input/output error"),
         "The file could not be read from disk (Input/output error)."},
        {AAFOpenFailureKind::other("no root entry"), "The file could not be opened (no root entry)."},
        {AAFOpenFailureKind::directoryUnreadable(),
         "The file's list of what it contains could not be followed."},
    };
    for (const auto &[kind, sentence] : cases)
        EXPECT_EQ(openFailureSentence(kind), sentence);
}

// Checks the whole path from a mixed list of diagnostics to the finished lines: grouping by code,
// ordering by layer, and judging damage over the full list before any sentence is chosen.
TEST(WhatHappened, LinesInLayerOrder) {
    using D = std::vector<AAFParsedDiagnostic>;
    // Both failures are named objects declared ahead of the table because Case keeps a reference
    // to one of them, not a copy.
    const std::optional<AAFOpenFailure> noFailure;
    const std::optional<AAFOpenFailure> tooShort =
        AAFOpenFailure{AAFOpenFailureKind::fileTooShort(100), "", {}};
    struct Case {
        const char *name;
        D diagnostics;
        const std::optional<AAFOpenFailure> &openFailure;
        Lines lines;
    };
    // In the first row the layers rank 0, 2 and 6, so the input comes out reversed;
    // property.stream_unreadable also counts as damage, which gives the Sequence line its "could
    // be reached" form. In the third row ".source.x" ranks by "source", 7, ahead of "reference" at
    // 8, yet its sentence still prints the code with its leading dot. "walk" and "diagnostics"
    // have no layer of their own and keep their input order at the end.
    const Case cases[] = {
        {"outermost layer first",
         {diagnostic("sequence.none_found"), diagnostic("property.stream_unreadable"),
          diagnostic("file.too_short")},
         noFailure,
         {"The file is far smaller than any AAF.", "Information stored in the file could not be read.",
          "No Sequence could be reached in the part of the file that was readable."}},
        {"same layer keeps first appearance, repeats counted",
         {diagnostic("reference.slot_unresolved"), diagnostic("reference.mob_unresolved"),
          diagnostic("reference.slot_unresolved")},
         noFailure,
         {"A Clip points at a Track the file does not contain (2 times).",
          "A Clip points at a source the file does not contain."}},
        {"unknown first words last",
         {diagnostic("walk.step_budget"), diagnostic("reference.mob_unresolved"), diagnostic(".source.x"),
          diagnostic("diagnostics.overflow")},
         noFailure,
         {"Velloc reached a limit while reading this file (.source.x).",
          "A Clip points at a source the file does not contain.",
          "Velloc reached a limit while reading this file (walk.step_budget).",
          "More problems were recorded than Velloc keeps in one report; the list above is not the whole of "
          "them."}},
        {"a cycle elsewhere makes the file damaged",
         {diagnostic("sequence.none_found", {{"composition_count", "0"}}),
          diagnostic("container.chain_cycle")},
         noFailure,
         {"Part of the file's index loops back on itself and can never be followed to the end.",
          "No Sequence could be reached in the part of the file that was readable."}},
        {"nothing at all", {}, noFailure, {}},
        {"open failure alone", {}, tooShort, {"The file holds only 100 bytes, far less than any AAF."}},
        {"diagnostics win over the open failure",
         {diagnostic("container.directory_empty")},
         tooShort,
         {"The file's list of what it contains is empty."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole lists, so a missing, extra or misplaced line fails, not just a wrong
        // sentence.
        EXPECT_EQ(whatHappenedLines(c.diagnostics, c.openFailure), c.lines);
    }
}

TEST(WhatHappened, StructuralDamageAndLayers) {
    // The last rows and the overflow rows mark how closely a code must match.
    // "diagnostics.overflowed.walk" counts because it begins with "diagnostics.overflow", while
    // "diagnostics" alone does not; "property.stream_unreadable" stops counting once ".extra"
    // follows it.
    const std::pair<std::string, bool> damage[] = {
        {"container.fat_truncated", true},
        {"container.directory_truncated", true},
        {"container.chain_truncated", true},
        {"property.stream_truncated", true},
        {"sequence.required_object_unreadable", true},
        {"header.required_object_unreadable", true},
        {"property.stream_unreadable", true},
        {"dictionary.definition_unreadable", true},
        {"object.class_id_unreadable", true},
        {"container.chain_cycle", true},
        {"container.directory_empty", true},
        {"diagnostics.overflow", true},
        {"diagnostics.overflowed.walk", true},
        {"container.stream_size_clamped", false},
        {"sequence.none_found", false},
        {"sequence.ambiguous_top_level", false},
        {"reference.mob_unresolved", false},
        {"property.stream_unreadable.extra", false},
        {"diagnostics", false},
    };
    for (const auto &[code, structural] : damage) {
        // The code under test comes second, behind one that is not damage, so a check that looked
        // only at the first diagnostic would fail.
        EXPECT_EQ(hasStructuralDamage({diagnostic("reference.mob_unresolved"), diagnostic(code)}), structural)
            << code;
    }
    EXPECT_FALSE(hasStructuralDamage({}));

    // A lower rank is printed earlier. The rank comes from the first word between dots, with
    // leading dots skipped: "..sequence.x" gives 6 and "property" without a dot gives 2. The word
    // must match in full and in case, so "files.x" and "Sequence.x" fall to 9, as do codes with no
    // word at all, such as "" and "...".
    const std::pair<std::string, int> ranks[] = {
        {"file.too_short", 0}, {"container.x", 1}, {"property", 2},   {"dictionary.a.b", 3},
        {"object.x", 4},       {"header.x", 5},    {"sequence.x", 6}, {"source.x", 7},
        {"reference.x", 8},    {"walk.x", 9},      {"", 9},           {"...", 9},
        {"..sequence.x", 6},   {"Sequence.x", 9},  {"files.x", 9},
    };
    for (const auto &[code, rank] : ranks)
        EXPECT_EQ(diagnosticLayerRank(code), rank) << code;
}

} // namespace
