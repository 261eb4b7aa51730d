// The diagnostics sink: dedupe, caps and overflow notes, layers, the
// property-failure ledger and its summaries.
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <gtest/gtest.h>

using namespace corvane;

// The first record for a code and place wins. A later one with the same pair returns false
// whatever its message says, so the kept entry still has "m" and its detail map.
TEST(DiagnosticsSink, SameCodeAndPlaceIsKeptOnce) {
    DiagnosticsSink sink;
    EXPECT_TRUE(sink.record("container.chain_truncated", "FAT", "m", {{"k", "v"}}));
    EXPECT_FALSE(sink.record("container.chain_truncated", "FAT", "other message"));
    EXPECT_EQ(sink.entries().size(), 1u);
    // A duplicate is not a loss: it leaves the dropped count at 0, unlike a record refused by a
    // cap.
    EXPECT_EQ(sink.droppedCount(), 0);
    EXPECT_EQ(sink.countForCode("container.chain_truncated"), 1);
    const auto &e = sink.entries()[0];
    EXPECT_EQ(e, (AAFParsedDiagnostic{"container.chain_truncated", "container", "FAT", "m", {{"k", "v"}}}));
}

// Up to 64 entries are kept per code. The first one refused adds a single note in its place, and
// later refusals only raise the dropped count.
TEST(DiagnosticsSink, PerCodeCapAddsOneOverflowNote) {
    DiagnosticsSink sink;
    // Each place differs, so the dedupe lets all 64 through and the code stands exactly at its
    // cap.
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(sink.record("object.x", "/p" + std::to_string(i), "m"));
    EXPECT_FALSE(sink.record("object.x", "/p64", "m"));
    // 64 kept observations plus the overflow note make 65.
    ASSERT_EQ(sink.entries().size(), 65u);
    EXPECT_EQ(sink.droppedCount(), 1);
    // The note has its own code and the layer "file", and puts the refused code in its place
    // field. Notes for different codes therefore differ in place and don't collapse into one under
    // the dedupe.
    EXPECT_EQ(sink.entries().back(),
              (AAFParsedDiagnostic{"diagnostics.overflow",
                                   "file",
                                   "object.x",
                                   "more than 64 'object.x' observations; further ones were not recorded",
                                   {{"code", "object.x"}, {"recorded", "64"}}}));
    // A further refusal counts but adds no second note; a refused one offered
    // again counts again.
    EXPECT_FALSE(sink.record("object.x", "/p65", "m"));
    EXPECT_FALSE(sink.record("object.x", "/p64", "m"));
    EXPECT_EQ(sink.entries().size(), 65u);
    // The three refusals are /p64, /p65 and /p64 again. A refused record is not remembered as
    // seen, or the second /p64 would pass as a duplicate and not count.
    EXPECT_EQ(sink.droppedCount(), 3);
    // The note is filed under its own code, so it does not raise the count for object.x.
    EXPECT_EQ(sink.countForCode("object.x"), 64);
    // force skips the caps but not the dedupe.
    EXPECT_TRUE(sink.record("object.x", "/p70", "m", {}, true));
    EXPECT_FALSE(sink.record("object.x", "/p70", "m", {}, true));
}

// Besides the cap per code there is a cap of 512 on the whole sink. Overflow notes may go past it,
// but only up to a ceiling of 520 entries.
TEST(DiagnosticsSink, TotalCapAndNoteCeiling) {
    DiagnosticsSink sink;
    // Eight codes with 64 places each give 512 entries: the total cap is reached while no code has
    // gone over its own.
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 64; ++i)
            sink.record("fill.c" + std::to_string(c), std::to_string(i), "m");
    for (int i = 0; i < 3; ++i) // cannot be kept: the total cap is reached
        sink.record("late.kept", std::to_string(i), "m");
    // The 512 entries plus one note. The three refusals share a code, so they share the note,
    // which gives 0 as the number kept for that code.
    ASSERT_EQ(sink.entries().size(), 513u);
    EXPECT_EQ(sink.entries().back().message,
              "more than 0 'late.kept' observations; further ones were not recorded");

    // This sink fills up with a code that has only 3 entries, to show that the note gives the
    // number really kept and not the cap of 64.
    DiagnosticsSink partial;
    for (int i = 0; i < 3; ++i)
        partial.record("three.kept", std::to_string(i), "m");
    // 3 + 509 = 512. With i / 64 the codes fill.c0 to fill.c6 get 64 entries each and fill.c7 gets
    // the last 61, so no code is refused and no note is added on the way.
    for (int i = 0; i < 509; ++i)
        partial.record("fill.c" + std::to_string(i / 64), std::to_string(i), "m");
    ASSERT_EQ(partial.entries().size(), 512u);
    EXPECT_FALSE(partial.record("three.kept", "x", "m"));
    EXPECT_EQ(partial.entries().back().message,
              "more than 3 'three.kept' observations; further ones were not recorded");
    EXPECT_EQ(partial.entries().back().detail.at("recorded"), "3");
    // Notes for other codes stop at 520 entries; refusals still count.
    for (int c = 0; c < 20; ++c)
        partial.record("other.c" + std::to_string(c), "x", "m");
    // One note for three.kept makes 513, so seven of the twenty new codes still get a note. The
    // other thirteen are refused without one.
    EXPECT_EQ(partial.entries().size(), 520u);
    // One refusal of three.kept and twenty of the other codes.
    EXPECT_EQ(partial.droppedCount(), 21);
}

// The layer is the text before the first dot, or the whole code when there is no dot. The one
// exception here is the word "property", which maps to "object"; it must match whole, so
// "propertyx" stays as it is.
TEST(DiagnosticsSink, LayerRule) {
    struct Case {
        const char *code, *layer;
    } cases[] = {{"property.stream_truncated", "object"}, {"container.fat_truncated", "container"},
                 {"sequence.none_found", "sequence"},     {"nodot", "nodot"},
                 {"propertyx.thing", "propertyx"},        {".leading", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(DiagnosticsSink::layerForCode(c.code), c.layer) << c.code;
}

// The kind of error picks the code, and the class name goes into the detail. With scope "other"
// and no active walk, each failure is simply recorded at its path.
TEST(DiagnosticsSink, PropertyFailureClassification) {
    DiagnosticsSink sink;
    sink.recordPropertyFailure(AAFPropertyError::truncatedStream(10, 4), "/a", "Sequence",
                               PropertyFailureScope::other, false);
    sink.recordPropertyFailure(AAFPropertyError::badPropertyHeader(0x4d), "/b", "Filler",
                               PropertyFailureScope::other, false);
    sink.recordPropertyFailure(CFBError::notFound("/c/properties"), "/c", "SourceClip",
                               PropertyFailureScope::other, false);
    ASSERT_EQ(sink.entries().size(), 3u);
    // A truncated stream also reports its two sizes as text in the detail, next to the class.
    EXPECT_EQ(sink.entries()[0],
              (AAFParsedDiagnostic{"property.stream_truncated",
                                   "object",
                                   "/a",
                                   "property stream truncated: needed 10 bytes, have 4",
                                   {{"needed", "10"}, {"available", "4"}, {"class", "Sequence"}}}));
    EXPECT_EQ(sink.entries()[1].code, "property.format_unsupported");
    // The rejected header value 0x4d does not appear in the detail; only the class does.
    EXPECT_EQ(sink.entries()[1].detail, (DiagnosticDetail{{"class", "Filler"}}));
    // An error from the container layer falls under the general "unreadable" code, with its text
    // used both as the message and as the "error" detail.
    EXPECT_EQ(sink.entries()[2],
              (AAFParsedDiagnostic{"property.stream_unreadable",
                                   "object",
                                   "/c",
                                   "Path not found: /c/properties",
                                   {{"class", "SourceClip"}, {"error", "Path not found: /c/properties"}}}));
}

// Besides recording entries, the sink keeps a ledger of failures that matter for the header and
// for the sequence walk. summarizeLedger turns that ledger into at most one entry for each of the
// two.
TEST(DiagnosticsSink, LedgerSummaries) {
    DiagnosticsSink sink;
    auto trunc = AAFPropertyError::truncatedStream(8, 2);
    auto bad = AAFPropertyError::badPropertyHeader(1);
    // Header failures count only at /Header-2; both codes are listed.
    sink.recordPropertyFailure(trunc, "/Header-2", "AAFHeader", PropertyFailureScope::header, false);
    sink.recordPropertyFailure(bad, "/Header-2", "AAFHeader", PropertyFailureScope::header, false);
    sink.recordPropertyFailure(bad, "/Other", "AAFHeader", PropertyFailureScope::header, false);
    // Walk-scoped failures while the walk is not active leave the ledger alone.
    sink.recordPropertyFailure(trunc, "/x", "Sequence", PropertyFailureScope::component, false);
    sink.recordPropertyFailure(trunc, "/comp", "CompositionMob", PropertyFailureScope::selectedComposition,
                               true);
    // Ten failing slots go past the ledger's limit of eight paths, so the count and the path list
    // must part ways.
    for (int i = 0; i < 10; ++i)
        sink.recordPropertyFailure(trunc, "/slot" + std::to_string(i), "TimelineMobSlot",
                                   PropertyFailureScope::selectedSlot, true);
    // A failure in another mob or slot stays out of the ledger even during the walk, so it is
    // missing from the total of 11 below.
    sink.recordPropertyFailure(trunc, "/other", "MasterMob", PropertyFailureScope::otherMobOrSlot, true);
    EXPECT_EQ(sink.ledger().headerCodes,
              (std::vector<std::string>{"property.stream_truncated", "property.format_unsupported"}));
    EXPECT_EQ(sink.ledger().selectedSlotCount, 10);
    EXPECT_EQ(sink.ledger().selectedSlotPaths.size(), 8u);
    // The only component failure came with the walk inactive, so nothing was counted.
    EXPECT_EQ(sink.ledger().walkComponentCount, 0);

    sink.summarizeLedger(std::string("/comp"));
    auto n = sink.entries().size();
    // The header summary is written before the sequence summary, so they are the last two entries
    // in that order.
    const auto &header = sink.entries()[n - 2];
    EXPECT_EQ(header, (AAFParsedDiagnostic{
                          "header.required_object_unreadable",
                          "header",
                          "/Header-2",
                          "the Header's property stream could not be read (property.stream_truncated, "
                          "property.format_unsupported)",
                          {{"codes", "property.stream_truncated,property.format_unsupported"}}}));
    const auto &seq = sink.entries()[n - 1];
    EXPECT_EQ(seq.code, "sequence.required_object_unreadable");
    EXPECT_EQ(seq.at, "/comp");
    // 11 is the composition plus all ten slots, taken from the counts and not from the shortened
    // path list.
    EXPECT_EQ(seq.message,
              "a property stream of the selected composition, one of its slots, or a component visited "
              "by the sequence walk could not be read (11 object(s))");
    // All eleven failures have the same code, which is listed once.
    EXPECT_EQ(seq.detail.at("codes"), "property.stream_truncated");
    // The summary has its own limit of eight paths over all groups. The composition takes one, so
    // /slot7 is left out although the ledger holds it.
    EXPECT_EQ(seq.detail.at("paths"), "/comp,/slot0,/slot1,/slot2,/slot3,/slot4,/slot5,/slot6");
    // A second summary adds nothing.
    sink.summarizeLedger(std::string("/comp"));
    EXPECT_EQ(sink.entries().size(), n);
}

// The ledger does hold a component failure from an active walk, but without a composition path
// there is no place to report it at, so no summary is added.
TEST(DiagnosticsSink, NoSequenceSummaryWithoutPath) {
    DiagnosticsSink sink;
    sink.recordPropertyFailure(AAFPropertyError::truncatedStream(8, 2), "/c", "Filler",
                               PropertyFailureScope::component, true);
    auto before = sink.entries().size();
    sink.summarizeLedger(std::nullopt);
    EXPECT_EQ(sink.entries().size(), before);
}
