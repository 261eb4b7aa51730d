// The outcome decision table over a finished parse run, the recovered facts
// of a walk without a composition, and the payload preview.
#include "Corvane/parser/front/AAFParseRun.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The layer is derived from the code by the sink's own rule, so "sequence.none_found" gets the
// layer "sequence". The default message "m" makes it easy to see when a text was taken over from a
// diagnostic.
AAFParsedDiagnostic diag(const std::string &code, const std::string &message = "m") {
    return AAFParsedDiagnostic{code, DiagnosticsSink::layerForCode(code), "", message, {}};
}

// A parsed document with one diagnostic and no token set, so a test can tell whether building the
// outcome writes a token into it.
AAFParsedDocument emptyParsedDocument() {
    AAFParsedDocument document;
    document.schemaVersion = 1;
    document.parser = "corvane_native";
    document.parserVersion = "0.2";
    document.sourceFile = "/t/x.aaf";
    document.parseStatus = "ok";
    document.diagnostics = {diag("object.x")};
    return document;
}

// A non-null document handle that is never dereferenced: the registrar of
// these tests only counts.
std::shared_ptr<AAFDocument> opaqueDocument() {
    static int anchor;
    auto owner = std::make_shared<int>(0);
    // This shared_ptr constructor shares the count of owner but points at the anchor. The last
    // release therefore deletes the int and never runs the destructor of AAFDocument on a false
    // address.
    return std::shared_ptr<AAFDocument>(owner, reinterpret_cast<AAFDocument *>(&anchor));
}

struct CountingRegistrar {
    int calls = 0;
    // The returned function holds a pointer to this object, so the registrar must outlive it. The
    // count goes up before the token is made, so the first token is "corvane-doc-1-x".
    DocumentRegistrar fn() {
        return [this](std::shared_ptr<AAFDocument>, AAFEssenceDataMap) {
            ++calls;
            return AAFDocumentToken("corvane-doc-" + std::to_string(calls) + "-x");
        };
    }
};

// What a walk leaves behind when it finds no composition to read: a size, one identification, one
// composition summary and an empty list of essences. Tests change single entries of it to see what
// still decodes.
AnyDict noCompositionWalk() {
    AnyDict w;
    w.set("source_size_bytes", AnyValue::integer(4096));
    w.set("parse_status", AnyValue::text("error"));
    AnyDict ident;
    ident.set("product_name", AnyValue::text("Editor"));
    w.set("identifications", AnyValue::list({AnyValue::dict(ident)}));
    // The key is present with a null value, which must count as no header.
    w.set("header", AnyValue::null());
    AnyDict comp;
    comp.set("name", AnyValue::text("Clips"));
    comp.set("slot_count", AnyValue::integer(2));
    comp.set("is_topmost", AnyValue::boolean(false));
    w.set("compositions", AnyValue::list({AnyValue::dict(comp)}));
    w.set("essences", AnyValue::list({}));
    return w;
}

} // namespace

TEST(OutcomeDecision, DecisionTableRows) {
    // An open failure wins, whatever else the box holds.
    {
        ParseBox box;
        // The error below is set as well. Alone it would give the kind other with its text, so
        // fileTooShort(100) in the outcome shows that the open failure is looked at first.
        box.openFailure = AAFOpenFailure{AAFOpenFailureKind::fileTooShort(100), "CFB I/O error: short", {}};
        box.error = AAFNativeParserError::openFailed("CFB I/O error: short");
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::openFailed);
        EXPECT_EQ(outcome.openFailed()->kind, AAFOpenFailureKind::fileTooShort(100));
        EXPECT_EQ(reg.calls, 0);
    }
    // A document and a parsed document: registered and readable.
    {
        ParseBox box;
        box.document = opaqueDocument();
        box.parsedDocument = emptyParsedDocument();
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::readable);
        EXPECT_EQ(outcome.readable()->documentToken.rawValue, "corvane-doc-1-x");
        EXPECT_FALSE(outcome.readable()->document.documentToken.has_value());
        // Exactly one registration for a readable outcome; a second would use up another number
        // and replace the document just returned.
        EXPECT_EQ(reg.calls, 1);
    }
    // Neither an error nor both documents.
    for (int variant = 0; variant < 3; ++variant) {
        // Variant 0 leaves the box empty, 1 fills in only the document and 2 only the parsed
        // document. None may reach the registrar, or a document would be registered while the
        // caller gets no token for it.
        ParseBox box;
        if (variant == 1)
            box.document = opaqueDocument();
        if (variant == 2)
            box.parsedDocument = emptyParsedDocument();
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::internalFailure) << variant;
        EXPECT_EQ(*outcome.internalFailureReason(), "parse box returned no document and no error");
        EXPECT_EQ(reg.calls, 0);
    }
    // An open error without an open failure: kind other with its text, with or without a sink.
    for (bool withSink : {false, true}) {
        ParseBox box;
        box.error = AAFNativeParserError::openFailed("went away");
        if (withSink) {
            // The first pass leaves the sink null, which must give an empty list of diagnostics;
            // on the second, the one recorded entry must arrive in the outcome.
            box.sink = std::make_shared<DiagnosticsSink>();
            box.sink->record("container.fat_truncated", "/", "cut");
        }
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::openFailed);
        EXPECT_EQ(outcome.openFailed()->kind, AAFOpenFailureKind::other("went away"));
        EXPECT_EQ(outcome.openFailed()->message, "went away");
        EXPECT_EQ(outcome.openFailed()->diagnostics.size(), withSink ? 1u : 0u);
    }
    // A walk without a composition, with and without its dictionary.
    for (bool withDict : {false, true}) {
        ParseBox box;
        box.error = AAFNativeParserError::walkerHardFailure("no CompositionMob found");
        if (withDict)
            box.walkerDict = noCompositionWalk();
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::noReadableSequence);
        const auto &facts = *outcome.noReadableSequence();
        EXPECT_EQ(facts.reason.message, "no CompositionMob found");
        // Without the dictionary the size is -1, which sets "unknown" apart from a file of zero
        // bytes, and the lists are empty.
        EXPECT_EQ(facts.sourceSizeBytes, withDict ? 4096 : -1);
        EXPECT_EQ(facts.compositions.size(), withDict ? 1u : 0u);
        EXPECT_EQ(reg.calls, 0);
    }
    // A walk result that did not decode.
    {
        ParseBox box;
        // The two texts stay apart in the error and are joined only in the reason: the first after
        // the prefix, the second after "Payload preview:".
        box.error = AAFNativeParserError::walkResultUndecodable("no value for key tracks", "keys=[a]");
        CountingRegistrar reg;
        auto outcome = makeInspectionOutcome(box, "/t/x.aaf", reg.fn());
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::internalFailure);
        EXPECT_EQ(*outcome.internalFailureReason(),
                  "Corvane-native JSON bridge failed: no value for key tracks. Payload preview: keys=[a]");
    }
}

TEST(RecoveredFacts, ReasonPrefersDamageOverTheMissingComposition) {
    // The rows follow one rule: the first diagnostic of damage gives the reason, then
    // sequence.none_found, then a made-up entry. In the first row property.stream_truncated wins
    // although it comes second. "files.x" is no damage, because the part before the dot must equal
    // "file" and not merely start with it.
    struct Case {
        const char *name;
        std::vector<AAFParsedDiagnostic> diagnostics;
        const char *code;
        const char *message;
    } cases[] = {
        {"damage after none_found",
         {diag("sequence.none_found"), diag("property.stream_truncated")},
         "property.stream_truncated",
         "m"},
        {"first damage wins",
         {diag("container.chain_cycle"), diag("file.size_mismatch")},
         "container.chain_cycle",
         "m"},
        {"none_found when nothing is damaged",
         {diag("sequence.depth"), diag("sequence.none_found", "n")},
         "sequence.none_found",
         "n"},
        {"prefix must match whole word",
         {diag("files.x"), diag("propertyx.y")},
         "sequence.none_found",
         "no CompositionMob found"},
        {"made up when the sink dropped it", {}, "sequence.none_found", "no CompositionMob found"},
    };
    for (const auto &c : cases) {
        // The dictionary is empty, so the reason can come only from the diagnostics.
        auto facts = makeRecoveredFacts(AnyDict(), c.diagnostics);
        EXPECT_EQ(facts.reason.code, c.code) << c.name;
        EXPECT_EQ(facts.reason.message, c.message) << c.name;
        // The list is passed on unchanged. A made-up reason is not added to it, so the last row
        // keeps an empty list.
        EXPECT_EQ(facts.diagnostics, c.diagnostics) << c.name;
    }
    // Compares the whole record, since the made-up entry needs the same layer that a recorded one
    // would have.
    auto madeUp = makeRecoveredFacts(AnyDict(), {}).reason;
    EXPECT_EQ(madeUp,
              (AAFParsedDiagnostic{"sequence.none_found", "sequence", "", "no CompositionMob found", {}}));
}

TEST(RecoveredFacts, ListsDecodeWholeOrNotAtAll) {
    AnyDict w = noCompositionWalk();
    auto facts = makeRecoveredFacts(w, {});
    EXPECT_EQ(facts.identifications.size(), 1u);
    EXPECT_FALSE(facts.header.has_value()); // the null marker
    EXPECT_EQ(facts.compositions.size(), 1u);
    EXPECT_EQ(facts.sourceSizeBytes, 4096);

    // One composition summary without its required "is_topmost" empties the list.
    AnyDict broken;
    broken.set("slot_count", AnyValue::integer(1));
    // Changes the list in place, so it now holds one sound summary and one broken one. The sound
    // one must go too, as a shortened list would look complete.
    w.find("compositions")->asList()->push_back(AnyValue::dict(broken));
    // An empty dictionary is a header with nothing filled in and still decodes, unlike the null
    // above.
    w.set("header", AnyValue::dict(AnyDict()));
    // A size given as text is not converted, even when it reads as a number, and comes out as -1.
    w.set("source_size_bytes", AnyValue::text("4096"));
    facts = makeRecoveredFacts(w, {});
    EXPECT_TRUE(facts.compositions.empty());
    // Each entry decodes on its own, so the broken compositions do not affect the identifications.
    EXPECT_EQ(facts.identifications.size(), 1u);
    EXPECT_TRUE(facts.header.has_value());
    EXPECT_EQ(facts.sourceSizeBytes, -1);

    // A header whose version lacks "minor" is dropped; a 32-bit size still counts.
    AnyDict version;
    // A header may lack its version, as shown above, but a version that is there must be whole;
    // half of one costs the entire header.
    version.set("major", AnyValue::integer(1));
    AnyDict header;
    header.set("version", AnyValue::dict(version));
    w.set("header", AnyValue::dict(header));
    w.set("source_size_bytes", AnyValue::int32(512));
    // An empty dictionary is not enough for an essence, so this list is emptied as well.
    w.set("essences", AnyValue::list({AnyValue::dict(AnyDict())}));
    facts = makeRecoveredFacts(w, {});
    EXPECT_FALSE(facts.header.has_value());
    EXPECT_TRUE(facts.essences.empty());
    EXPECT_EQ(facts.sourceSizeBytes, 512);
}

TEST(ParseRun, PayloadPreviewSortsAndCapsTheKeys) {
    AnyDict w;
    // The keys go in unsorted. In the sorted preview those with an underscore come first, because
    // that character has a lower code than the small letters, and "composition" comes before the
    // longer "compositions".
    for (const char *key : {"tracks", "composition", "_walker_errors", "compositions", "_diagnostics"})
        w.set(key, AnyValue::null());
    EXPECT_EQ(payloadPreview(w), "keys=[_diagnostics,_walker_errors,composition,compositions,tracks]");
    AnyDict many;
    // The padding to two digits makes the order of the text match the order of the numbers;
    // without it "k10" would come before "k2".
    for (int i = 0; i < 25; ++i)
        many.set("k" + std::string(i < 10 ? "0" : "") + std::to_string(i), AnyValue::null());
    std::string expected = "keys=[";
    // Of the 25 keys only k00 to k19 appear, and nothing in the text marks the five left out.
    for (int i = 0; i < 20; ++i)
        expected += (i ? "," : "") + std::string("k") + (i < 10 ? "0" : "") + std::to_string(i);
    EXPECT_EQ(payloadPreview(many), expected + "]");
    EXPECT_EQ(payloadPreview(AnyDict()), "keys=[]");
}
