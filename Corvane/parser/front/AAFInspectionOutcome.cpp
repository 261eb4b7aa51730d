/*
 * Builds the single result of an inspection and gathers what a file without a readable sequence
 * still told. Each factory fills a variant slot by index, and these indexes must keep the order of
 * Case, because kind() reads the case back from the index. makeRecoveredFacts takes the walk's
 * dictionary apart key by key, so one part that does not decode leaves the others intact.
 */
#include "Corvane/parser/front/AAFInspectionOutcome.h"

#include "Corvane/storage/base/DiagnosticCodes.h"

#include <string_view>

namespace corvane {

namespace {

bool startsWith(const std::string &text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Damage wins over the plain "no composition" note, wherever it stands.
AAFParsedDiagnostic chooseReason(const std::vector<AAFParsedDiagnostic> &diagnostics) {
    // Two passes make the type of entry count before its position: with the none-found note first
    // and a "property." entry second, this loop still returns the second. Among several damage
    // entries the earliest wins.
    for (const auto &d : diagnostics)
        if (startsWith(d.code, "file.") || startsWith(d.code, "container.") ||
            startsWith(d.code, "property."))
            return d;
    for (const auto &d : diagnostics)
        if (d.code == diagnostic_codes::sequenceNoneFound)
            return d;
    // The sink may have dropped its own note once its caps were reached.
    return AAFParsedDiagnostic{
        diagnostic_codes::sequenceNoneFound, "sequence", "", "no CompositionMob found", {}};
}

std::optional<AAFParsedHeaderInfo> decodeHeader(const AnyDict &walkResult) {
    const AnyValue *value = walkResult.find("header");
    if (!value || value->isNull())
        return std::nullopt;
    // Only a decoding error counts as an absent header; anything else, such as running out of
    // memory, goes on to the caller.
    try {
        return decodeTree<AAFParsedHeaderInfo>(*value);
    } catch (const DictionaryDecodingError &) {
        return std::nullopt;
    }
}

std::int64_t sourceSize(const AnyDict &walkResult) {
    // A missing key, a value that is no integer and a u64 of 9223372036854775808, one above
    // INT64_MAX, all give -1, the default that sourceSizeBytes also starts with.
    const AnyValue *value = walkResult.find("source_size_bytes");
    const AnyValue::Int *n = value ? value->asInt() : nullptr;
    if (!n)
        return -1;
    // An unsigned 64-bit value above the signed range is not a size.
    if (n->width == AnyValue::IntWidth::u64 && n->bits > static_cast<std::uint64_t>(INT64_MAX))
        return -1;
    return n->value;
}

} // namespace

AAFInspectionOutcome AAFInspectionOutcome::readableDocument(AAFNativeParseResult result) {
    return AAFInspectionOutcome(std::in_place_index<0>, std::move(result));
}

AAFInspectionOutcome AAFInspectionOutcome::noReadableSequenceWith(AAFRecoveredFacts facts) {
    return AAFInspectionOutcome(std::in_place_index<1>, std::move(facts));
}

AAFInspectionOutcome AAFInspectionOutcome::openFailedWith(AAFOpenFailure failure) {
    return AAFInspectionOutcome(std::in_place_index<2>, std::move(failure));
}

AAFInspectionOutcome AAFInspectionOutcome::internalFailure(std::string reason) {
    return AAFInspectionOutcome(std::in_place_index<3>,
                                InternalFailure{AAFInternalFailureKind::unexpectedState, std::move(reason)});
}

AAFInspectionOutcome AAFInspectionOutcome::inspectionLimitReached(std::string reason) {
    return AAFInspectionOutcome(std::in_place_index<3>,
                                InternalFailure{AAFInternalFailureKind::limitReached, std::move(reason)});
}

const char *AAFInspectionOutcome::caseName() const noexcept {
    switch (kind()) {
    case Case::readable:
        return "readable";
    case Case::noReadableSequence:
        return "noReadableSequence";
    case Case::openFailed:
        return "openFailed";
    case Case::internalFailure:
        return "internalFailure";
    }
    // Reached when no case matches: a variant left valueless by a throwing assignment has the
    // index variant_npos, which kind() narrows to 255.
    return "internalFailure";
}

AAFRecoveredFacts makeRecoveredFacts(const AnyDict &walkResult,
                                     const std::vector<AAFParsedDiagnostic> &diagnostics) {
    AAFRecoveredFacts facts;
    facts.reason = chooseReason(diagnostics);
    facts.identifications = decodeWalkerArray<AAFParsedIdentification>(walkResult, "identifications");
    facts.header = decodeHeader(walkResult);
    facts.compositions = decodeWalkerArray<AAFParsedCompositionInfo>(walkResult, "compositions");
    facts.essences = decodeWalkerArray<AAFParsedEssence>(walkResult, "essences");
    facts.diagnostics = diagnostics;
    facts.sourceSizeBytes = sourceSize(walkResult);
    return facts;
}

} // namespace corvane
