// The projection entry: which outcome becomes a standard report, which a
// Recovery Report with which reason, and which an error; and an internal
// failure counts as an inspection limit by the kind the library gives it,
// never by the words of its reason.
#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/tree/DictionaryDecoder.h"
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "report/ReportFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <variant>

namespace {

using corvane::AAFInspectionOutcome;
using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFParsedDiagnostic;
using corvane::Bytes;
using velloc::ReportKind;
using velloc::ReportModel;
using velloc::ReportProjection;
using velloc::ReportProjectionError;

// The outcomes below are built in memory, so this path only names the report's input. Its slashes
// and its last component are what the recovery test looks for in the model and the JSON.
const std::filesystem::path file = "/Volumes/Delivery/Reel 1.aaf";

AAFParsedDiagnostic diagnostic(const std::string &code) {
    // The second field is the text before the first dot, so "container.chain_truncated" gives
    // "container". A code without a dot makes find return npos, and substr then takes the whole
    // code.
    return AAFParsedDiagnostic{code, code.substr(0, code.find('.')), "", "", {}};
}

// Order and duplicates are kept as listed, and an empty list gives an empty vector.
std::vector<AAFParsedDiagnostic> diagnostics(std::initializer_list<const char *> codes) {
    std::vector<AAFParsedDiagnostic> out;
    for (const char *code : codes)
        out.push_back(diagnostic(code));
    return out;
}

// The message is the same for each kind and differs from the text inside the kind. That is how the
// I/O row can tell which of the two texts ends up in the error's payload.
AAFInspectionOutcome openFailed(AAFOpenFailureKind kind, std::vector<AAFParsedDiagnostic> codes = {}) {
    return AAFInspectionOutcome::openFailedWith(
        AAFOpenFailure{std::move(kind), "the error's text", std::move(codes)});
}

AAFInspectionOutcome noSequence(const char *reason, std::vector<AAFParsedDiagnostic> codes = {}) {
    corvane::AAFRecoveredFacts facts;
    // The reason is held apart from the list of diagnostics, so a row can set one against the
    // other, as the row with an empty directory and an ambiguous top level does.
    facts.reason = diagnostic(reason);
    facts.diagnostics = std::move(codes);
    return AAFInspectionOutcome::noReadableSequenceWith(std::move(facts));
}

// A readable document with a composition and nothing on it.
AAFInspectionOutcome readable(std::vector<AAFParsedDiagnostic> codes, bool withComposition = true) {
    corvane::AAFNativeParseResult result;
    // With false the composition stays as the parse result was constructed. This is the only
    // difference a row needs to reach the noComposition error instead of a standard report.
    if (withComposition)
        result.document.composition = corvane::AAFParsedComposition{};
    result.document.diagnostics = std::move(codes);
    result.documentToken = corvane::AAFDocumentToken("corvane-doc-1-reel");
    return AAFInspectionOutcome::readableDocument(std::move(result));
}

// What projecting gives: the report's kind and reason code, or the error's
// case and payload.
struct Projected {
    std::string kind;   // "standard", "recovery", or "error"
    std::string detail; // the reason code, or the error's payload
    // Holds nullopt whenever a report was made, so comparing it also shows whether projection
    // threw.
    std::optional<ReportProjectionError::Case> error;
};

// Turns both ways out of projection into one comparable value. Only ReportProjectionError is
// caught: another exception type escapes to the test framework and fails the test, instead of
// passing for an expected error.
Projected project(const AAFInspectionOutcome &outcome) {
    try {
        ReportModel model =
            ReportProjection::projectReport(outcome, file, {}, velloc::test::sampleIdentity(), "run");
        // A standard report carries no recovery block, so its detail is the empty string.
        // reportJSONText is found through the namespace of its argument.
        return {std::string(reportJSONText(model.reportKind)),
                model.recovery ? model.recovery->reasonCode : "", std::nullopt};
    } catch (const ReportProjectionError &e) {
        return {"error", e.payload(), e.kind()};
    }
}

TEST(ReportProjection, EachOutcomeBecomesItsReportOrError) {
    using E = ReportProjectionError::Case;
    using K = AAFOpenFailureKind;
    struct Case {
        const char *name;
        AAFInspectionOutcome outcome;
        // Listed in the order kind, detail, error. A recovery row therefore ends in nullopt, and
        // an error row repeats its payload letter for letter, capitals included.
        Projected expected;
    } cases[] = {
        {"limit reached, the reason's capitals kept",
         AAFInspectionOutcome::inspectionLimitReached("Walk Budget exhausted"),
         {"error", "Walk Budget exhausted", E::inspectionLimit}},
        {"limit reached, told in other words",
         AAFInspectionOutcome::inspectionLimitReached("the walk stopped after 2000000 objects"),
         {"error", "the walk stopped after 2000000 objects", E::inspectionLimit}},
        {"unexpected state whose reason names a limit",
         AAFInspectionOutcome::internalFailure("clip LIMIT reached"),
         {"error", "clip LIMIT reached", E::internalFailure}},
        {"unexpected state whose reason says timed out",
         AAFInspectionOutcome::internalFailure("Walk timed out after 30 s"),
         {"error", "Walk timed out after 30 s", E::internalFailure}},
        {"other unexpected state",
         AAFInspectionOutcome::internalFailure("Out of sorts"),
         {"error", "Out of sorts", E::internalFailure}},
        {"0-byte file", openFailed(K::fileTooShort(0)), {"recovery", "recovery.empty_file", std::nullopt}},
        {"37-byte file, no truncation code",
         openFailed(K::fileTooShort(37)),
         {"recovery", "recovery.truncated", std::nullopt}},
        {"MXF key",
         openFailed(K::signatureInvalid({0x06, 0x0E, 0x2B, 0x34, 0x05})),
         {"recovery", "recovery.unsupported_representation", std::nullopt}},
        {"binary lead",
         openFailed(K::signatureInvalid({0x50, 0x4B, 0x03})),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"printable lead",
         openFailed(K::signatureInvalid({0x61, 0x62, 0x63})),
         {"recovery", "recovery.unsupported_representation", std::nullopt}},
        {"text with tab and line ends",
         openFailed(K::signatureInvalid({'a', '\t', 'b', '\r', '\n'})),
         {"recovery", "recovery.unsupported_representation", std::nullopt}},
        {"no leading bytes",
         openFailed(K::signatureInvalid({})),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"MXF key but a cut chain",
         openFailed(K::signatureInvalid({0x06, 0x0E, 0x2B, 0x34}),
                    diagnostics({"container.chain_truncated"})),
         {"recovery", "recovery.truncated", std::nullopt}},
        {"I/O error keeps the failure's message",
         openFailed(K::ioError("the kind's text")),
         {"error", "the error's text", E::accessFailure}},
        {"unsupported byte order",
         openFailed(K::byteOrderUnsupported(0xFEFF)),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"unsupported sector size",
         openFailed(K::sectorSizeUnsupported(1024)),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"unreadable directory, cut FAT",
         openFailed(K::directoryUnreadable(), diagnostics({"container.fat_truncated"})),
         {"recovery", "recovery.truncated", std::nullopt}},
        {"other open failure",
         openFailed(K::other("odd")),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"facts: empty directory",
         noSequence("container.directory_empty"),
         {"recovery", "recovery.container_invalid", std::nullopt}},
        {"facts: no sequence",
         noSequence("sequence.none_found"),
         {"recovery", "recovery.no_sequence", std::nullopt}},
        {"facts: unreadable property",
         noSequence("property.stream_unreadable"),
         {"recovery", "recovery.required_object_unreadable", std::nullopt}},
        {"facts: an ambiguous top level wins over the reason",
         noSequence("container.directory_empty", diagnostics({"sequence.ambiguous_top_level"})),
         {"recovery", "recovery.ambiguous_sequence", std::nullopt}},
        {"readable: truncation wins over ambiguity",
         readable(diagnostics({"sequence.ambiguous_top_level", "property.stream_truncated"})),
         {"recovery", "recovery.truncated", std::nullopt}},
        {"readable: ambiguous top level",
         readable(diagnostics({"sequence.ambiguous_top_level"})),
         {"recovery", "recovery.ambiguous_sequence", std::nullopt}},
        {"readable: unreadable header",
         readable(diagnostics({"header.required_object_unreadable"})),
         {"recovery", "recovery.required_object_unreadable", std::nullopt}},
        {"readable: only notes",
         readable(diagnostics({"source.description_missing"})),
         {"standard", "", std::nullopt}},
        {"readable without composition", readable({}, false), {"error", "", E::noComposition}},
    };
    for (const Case &c : cases) {
        // The checks share the same source lines for every row, so without the name a failure
        // would not tell which row it came from.
        SCOPED_TRACE(c.name);
        const Projected got = project(c.outcome);
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.detail, c.expected.detail);
        EXPECT_EQ(got.error, c.expected.error);
    }
}

// Uses the 0-byte outcome, from which no content can have been read, so whatever the model holds
// must come from the arguments of the call or be a fixed value.
TEST(ReportProjection, RecoveryReportHoldsOnlyInputAndPayload) {
    const ReportModel model = ReportProjection::projectReport(
        openFailed(AAFOpenFailureKind::fileTooShort(0)), file, {}, velloc::test::sampleIdentity(), "run-7");
    EXPECT_EQ(model.schemaVersion, "2.6");
    EXPECT_EQ(model.quorrixVersion, "corvane-0.1");
    EXPECT_EQ(model.runID, "run-7");
    // The call passes no start time of its own; the start is expected to equal the time in the
    // identity.
    EXPECT_EQ(model.runStartedAt, velloc::test::sampleIdentity().generatedAt);
    EXPECT_EQ(model.reportIdentity, velloc::test::sampleIdentity());
    EXPECT_EQ(model.input,
              (velloc::InputInfo{.path = file.string(), .basename = "Reel 1.aaf", .sizeBytes = 0}));
    // An optional is true as soon as it holds something, even an empty list. The check therefore
    // demands that these sections are unset, not merely empty.
    EXPECT_FALSE(model.sourceProperties || model.composition || model.summary || model.tracks ||
                 model.clips || model.sourceMobs || model.markers || model.linkedMedia);
    // Findings are a plain list and not an optional, so here empty is the right state, and the key
    // is still written, as the order checks below need it.
    EXPECT_TRUE(model.findings.empty());
    EXPECT_EQ(model.mediaCheck, velloc::MediaCheck::notChecked());
    ASSERT_TRUE(model.recovery);

    // Written with "/" plain and the keys in order.
    const std::string json = ReportProjection::encodeReportJSON(model);
    // Searched in the raw text because parsing would hide the point: "\/" and "/" decode to the
    // same character.
    EXPECT_NE(json.find("\"path\":\"/Volumes/Delivery/Reel 1.aaf\""), std::string::npos) << json;
    // The keys are expected in alphabetical order. Positions are compared in the text, as a parsed
    // object no longer tells how it was written. A missing left-hand key gives npos, the largest
    // value, and fails.
    EXPECT_LT(json.find("\"findings\""), json.find("\"input\""));
    EXPECT_LT(json.find("\"input\""), json.find("\"media_check\""));
    EXPECT_LT(json.find("\"recovery\""), json.find("\"schema_version\""));
}

// A long report goes to the page as its text without the clips and the clips
// in parts: together they are the report, clip for clip and in order.
TEST(ReportProjection, PageTextIsTheReportInParts) {
    const auto clip = [](std::int64_t index, const char *name) {
        // Value-initialised, so the fields not set below hold defaults instead of stray values and
        // the comparisons stay repeatable.
        velloc::ClipEntry c{};
        c.trackIndex = 1;
        c.clipIndex = index;
        c.name = velloc::CompactText(name);
        c.sourceBasename = "a.wav";
        c.inTimecode = c.outTimecode = c.durationTimecode = "00:00:00:00";
        return c;
    };
    ReportModel model;
    model.reportKind = ReportKind::standard;
    model.runID = "run-7";
    // The second name holds an apostrophe and a closing script tag, characters that matter inside
    // a page. It has to come back unchanged after being encoded and parsed.
    model.clips = std::vector<velloc::ClipEntry>{clip(1, "one"), clip(2, "it's </script>"), clip(3, "three"),
                                                 clip(4, "four"), clip(5, "five")};
    // Parsed before comparing, so that spacing and key order do not count, only content. Every
    // part size below is measured against this one value.
    const nlohmann::json whole = nlohmann::json::parse(ReportProjection::encodeReportJSON(model));

    struct Case {
        std::size_t perPart;
        std::size_t parts;
    };
    // For five clips, 2 per part gives 3 parts of 2, 2 and 1. A size of 5 gives exactly 1, with no
    // empty part after it, and 9 also gives 1. A size of 0 gives 5 parts, the same as 1, so it
    // must never reach a division.
    for (const Case c : {Case{2, 3}, Case{5, 1}, Case{9, 1}, Case{1, 5}, Case{0, 5}}) {
        SCOPED_TRACE(c.perPart);
        // An ASSERT, because the loop below asks for exactly this many parts and would mean little
        // with a wrong count.
        ASSERT_EQ(ReportProjection::clipPartCount(model, c.perPart), c.parts);
        nlohmann::json rejoined = nlohmann::json::parse(ReportProjection::encodeReportHead(model));
        // The key must be absent, not present with null or an empty list; the page text leaves it
        // out entirely.
        EXPECT_FALSE(rejoined.contains("clips"));
        rejoined["clips"] = nlohmann::json::array();
        // Parts are joined by rising index. JSON arrays are equal only in the same order, so a
        // swapped, repeated or lost clip shows in the comparison below.
        for (std::size_t i = 0; i < c.parts; ++i)
            for (auto &entry : nlohmann::json::parse(ReportProjection::encodeClipPart(model, i, c.perPart)))
                rejoined["clips"].push_back(entry);
        EXPECT_EQ(rejoined, whole);
        // Valid indexes run from 0 to the count minus 1, so the count itself is the first one that
        // must throw.
        EXPECT_THROW(ReportProjection::encodeClipPart(model, c.parts, c.perPart), std::out_of_range);
    }

    // A clip that cannot be written fails its own part only, naming the clip.
    model.clips->at(3).name = velloc::CompactText("\xff");
    // With 2 per part, part 0 holds clips 0 and 1, part 1 holds 2 and 3, and part 2 holds clip 4.
    // The byte 0xff never occurs in UTF-8, so clip 3 spoils part 1 and the parts on either side
    // must still be written.
    EXPECT_NO_THROW(ReportProjection::encodeClipPart(model, 0, 2));
    try {
        // A try block instead of EXPECT_THROW, since the key path inside the error is checked too.
        ReportProjection::encodeClipPart(model, 1, 2);
        ADD_FAILURE() << "the part of the unwritable clip was written";
    } catch (const velloc::ReportJSONError &e) {
        // The index counts over the whole report: the clip is second in its part but is named
        // clips[3], so the message points to the right clip whatever the part size.
        EXPECT_EQ(e.keyPath(), "clips[3].name") << e.what();
    }
    EXPECT_NO_THROW(ReportProjection::encodeClipPart(model, 2, 2));

    // Without clips there is nothing to send apart: the head is the report.
    for (auto clips : {std::optional<std::vector<velloc::ClipEntry>>{},
                       std::optional<std::vector<velloc::ClipEntry>>{std::vector<velloc::ClipEntry>{}}}) {
        // Covers both an unset list and an empty one. It also replaces the list with the
        // unwritable name, without which encoding the whole report below would fail.
        model.clips = clips;
        EXPECT_EQ(ReportProjection::clipPartCount(model, 2), 0u);
        // With 0 parts even index 0 is out of range.
        EXPECT_THROW(ReportProjection::encodeClipPart(model, 0, 2), std::out_of_range);
        nlohmann::json head = nlohmann::json::parse(ReportProjection::encodeReportHead(model));
        EXPECT_FALSE(head.contains("clips"));
        nlohmann::json expected = nlohmann::json::parse(ReportProjection::encodeReportJSON(model));
        // Erasing a key that is not there does nothing, so this works whether or not the whole
        // report writes "clips" for the state at hand.
        expected.erase("clips");
        EXPECT_EQ(head, expected);
    }
}

// The library's error texts, each as it reaches projection: the parser front
// wraps an error that escapes a run as "parse failed: " and its description,
// and a walk result that does not decode as its bridge failure. Payloads
// are chosen to hold the limit words, as a path, a name stored in the file or
// the system's own error text can.
std::vector<std::string> libraryInternalFailureReasons() {
    using corvane::AAFNativeParserError;
    using corvane::AAFPropertyError;
    using corvane::CFBError;
    // Each text is produced by the library's own error type, so a change of its wording reaches
    // this test by itself. The free arguments, such as paths and names, carry the words limit,
    // budget and timed out.
    std::vector<std::string> descriptions = {
        CFBError::ioError("failed to mmap /Volumes/Time Limit/budget.aaf: Connection timed out")
            .description(),
        CFBError::ioError("failed to open /Volumes/Limits/x.aaf: not a regular file").description(),
        CFBError::invalidMagic(Bytes{'l', 'i', 'm', 'i', 't', 0, 0, 0}).description(),
        CFBError::unsupportedSectorSize(1024).description(),
        CFBError::unsupportedMiniSectorSize(128).description(),
        CFBError::unsupportedByteOrder(0xFEFF).description(),
        CFBError::cyclicChain("Budget-1/properties", 3).description(),
        CFBError::maxDepthExceeded("limit of 256 storages").description(),
        CFBError::corrupt("directory entry past the limit").description(),
        CFBError::notFound("/Header-2/Budget-ff01").description(),
        CFBError::notAStream("/Header-2/Limit-ff02").description(),
        CFBError::notAStorage("/Timed out-ff03").description(),
        AAFPropertyError::truncatedStream(100, 4).description(),
        AAFPropertyError::badPropertyHeader(0x42).description(),
        AAFPropertyError::badLength(1, 2, "Enum(RefLimitMinimum)").description(),
        AAFPropertyError::badLength(16, 3, "Budget: ").description(),
        AAFPropertyError::invalidHex("limit").description(),
        AAFPropertyError::unknownFormat(0x99).description(),
        AAFPropertyError::unsupportedStreamPath("/MetaDictionary-1/Limit-3/properties").description(),
        corvane::DictionaryDecodingError::keyNotFound("limit", {"tracks", "clips"}, "no value for key limit")
            .description(),
        corvane::DictionaryDecodingError::typeMismatch("Budget", {"timed out"}, "cannot decode Budget")
            .description(),
        corvane::DictionaryDecodingError::valueNotFound("Any", {"limit"}, "unkeyed container is at end")
            .description(),
        corvane::CorvaneError("JSON nests deeper than 512 levels").description(),
        corvane::CorvaneError("JSON text unreadable: limit").description(),
        std::bad_alloc().what(),
    };
    // Takes the system's texts for error numbers 1 to 133. Each is copied into a string at once,
    // because a later strerror call may overwrite its buffer.
    for (int code = 1; code < 134; ++code)
        descriptions.push_back(
            CFBError::ioError(std::string("failed to mmap /a.aaf: ") + std::strerror(code)).description());

    // These reasons stand alone, without a wrapped description.
    std::vector<std::string> reasons = {
        "parse failed",
        "parse thread could not be started",
        "parse box returned no document and no error",
    };
    for (const std::string &description : descriptions) {
        // Each description gives four reasons: the plain prefix, the undecodable walk result, the
        // failed open and the hard failure of the walker. With 25 listed descriptions, 133 system
        // texts and the 3 fixed reasons, that makes 635.
        reasons.push_back("parse failed: " + description);
        reasons.push_back(
            AAFNativeParserError::walkResultUndecodable(description, "keys=[limit,budget]").description());
        reasons.push_back(AAFNativeParserError::openFailed(description).description());
        reasons.push_back(AAFNativeParserError::walkerHardFailure(description).description());
    }
    return reasons;
}

// Sends the same text through both factories. As nothing else differs between the two outcomes, a
// different error case can come only from the kind, and the payload must be the reason unchanged.
TEST(ReportProjection, TheFailureKindDecidesWhateverTheReasonSays) {
    for (const std::string &reason : libraryInternalFailureReasons()) {
        const Projected unexpected = project(AAFInspectionOutcome::internalFailure(reason));
        EXPECT_EQ(unexpected.error, ReportProjectionError::Case::internalFailure) << reason;
        EXPECT_EQ(unexpected.detail, reason);
        const Projected limited = project(AAFInspectionOutcome::inspectionLimitReached(reason));
        EXPECT_EQ(limited.error, ReportProjectionError::Case::inspectionLimit) << reason;
        EXPECT_EQ(limited.detail, reason);
    }
}

} // namespace
