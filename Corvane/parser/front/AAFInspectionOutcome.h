#pragma once
// The one result of reading a file: a readable document, what could be
// recovered from a file without a readable sequence, why opening failed, or
// an internal failure.
#include "Corvane/parser/document/AAFDocumentToken.h"
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// A readable file: the parsed document and the token under which its
// opened document stays registered. The document's own token stays absent.
struct AAFNativeParseResult {
    AAFParsedDocument document;
    AAFDocumentToken documentToken;
};

// What a file without a readable sequence still told.
struct AAFRecoveredFacts {
    AAFParsedDiagnostic reason; // why no sequence was readable
    std::vector<AAFParsedIdentification> identifications;
    std::optional<AAFParsedHeaderInfo> header;
    std::vector<AAFParsedCompositionInfo> compositions;
    std::vector<AAFParsedEssence> essences;
    std::vector<AAFParsedDiagnostic> diagnostics; // the run's sink entries, in recorded order
    std::int64_t sourceSizeBytes = -1;
};

// Why a run ended without any of the other outcomes. The kind, not the
// reason's wording, tells a caller what happened: a reason may quote the
// outside world (a path, a name stored in the file, the system's own error
// text), whatever words that holds.
enum class AAFInternalFailureKind : std::uint8_t {
    // The run ended in a state the library does not expect: an error thrown
    // inside the parse, no thread to run it on, a walk result that does not
    // decode, or neither a document nor an error.
    unexpectedState,
    // The inspection stopped at one of its own bounds (time, memory or work)
    // before it could finish.
    limitReached,
};

class AAFInspectionOutcome {
  public:
    enum class Case : std::uint8_t { readable, noReadableSequence, openFailed, internalFailure };
    struct InternalFailure {
        AAFInternalFailureKind kind = AAFInternalFailureKind::unexpectedState;
        std::string reason;
    };
    // Alternatives in the order of Case.
    using Value = std::variant<AAFNativeParseResult, AAFRecoveredFacts, AAFOpenFailure, InternalFailure>;

    AAFInspectionOutcome(Value value) : value_(std::move(value)) {}
    static AAFInspectionOutcome readableDocument(AAFNativeParseResult result);
    static AAFInspectionOutcome noReadableSequenceWith(AAFRecoveredFacts facts);
    static AAFInspectionOutcome openFailedWith(AAFOpenFailure failure);
    static AAFInspectionOutcome internalFailure(std::string reason);
    static AAFInspectionOutcome inspectionLimitReached(std::string reason);

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    // "readable", "noReadableSequence", "openFailed" or "internalFailure".
    const char *caseName() const noexcept;

    // The payload of the case, or null for another case.
    const AAFNativeParseResult *readable() const noexcept { return std::get_if<0>(&value_); }
    const AAFRecoveredFacts *noReadableSequence() const noexcept { return std::get_if<1>(&value_); }
    const AAFOpenFailure *openFailed() const noexcept { return std::get_if<2>(&value_); }
    const InternalFailure *internalFailed() const noexcept { return std::get_if<3>(&value_); }
    const std::string *internalFailureReason() const noexcept {
        auto *f = internalFailed();
        return f ? &f->reason : nullptr;
    }
    const Value &value() const noexcept { return value_; }
    Value &value() noexcept { return value_; }

  private:
    template <std::size_t I, class T>
    AAFInspectionOutcome(std::in_place_index_t<I> index, T &&payload)
        : value_(index, std::forward<T>(payload)) {}

    Value value_;
};

// The facts of a walk without a composition, with the run's diagnostics.
AAFRecoveredFacts makeRecoveredFacts(const AnyDict &walkResult,
                                     const std::vector<AAFParsedDiagnostic> &diagnostics);

// The list under `key` decoded as T elements; empty when the key is missing,
// holds null, or any element does not decode.
template <class T> std::vector<T> decodeWalkerArray(const AnyDict &walkResult, std::string_view key) {
    const AnyValue *value = walkResult.find(key);
    if (!value || value->isNull())
        return {};
    try {
        return decodeTree<std::vector<T>>(*value);
    } catch (const DictionaryDecodingError &) {
        return {};
    }
}

} // namespace corvane
