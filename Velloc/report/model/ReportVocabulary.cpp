/*
 * Builds the errors that report building throws and maps recovery reasons and kinds of damage to
 * diagnostic codes. The factories make two texts from one input: the bare reason as payload and a
 * prefixed sentence for what(). The code lookups hold no state beyond two constant sets.
 */
#include "Velloc/report/model/ReportVocabulary.h"

#include "Corvane/storage/base/DiagnosticCodes.h"

#include <utility>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

ReportProjectionError ReportProjectionError::internalFailure(std::string reason) {
    // Built before `reason` is moved from: inside the call below, the order of the two arguments
    // would be open. "bad index" gives the payload "bad index" and the description "engine
    // internal failure: bad index".
    const std::string description = "engine internal failure: " + reason;
    return ReportProjectionError(Case::internalFailure, std::move(reason), description);
}

ReportProjectionError ReportProjectionError::accessFailure(std::string message, std::error_code code) {
    const std::string description = "file access failure: " + message;
    ReportProjectionError error(Case::accessFailure, std::move(message), description);
    // The constructor takes no code, so it is set afterwards; errors from the other factories keep
    // the default, empty one.
    error.code_ = code;
    return error;
}

ReportProjectionError ReportProjectionError::inspectionLimit(std::string reason) {
    const std::string description = "inspection limit reached: " + reason;
    return ReportProjectionError(Case::inspectionLimit, std::move(reason), description);
}

ReportProjectionError ReportProjectionError::noComposition() {
    return ReportProjectionError(Case::noComposition, {}, "AAF has no composition; nothing to report.");
}

std::string_view reasonCode(RecoveryReason reason) {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // reason that has no code yet.
    switch (reason) {
    case RecoveryReason::emptyFile:
        return diagnostic_codes::recoveryEmptyFile;
    case RecoveryReason::truncated:
        return diagnostic_codes::recoveryTruncated;
    case RecoveryReason::containerInvalid:
        return diagnostic_codes::recoveryContainerInvalid;
    case RecoveryReason::requiredObjectUnreadable:
        return diagnostic_codes::recoveryRequiredObjectUnreadable;
    case RecoveryReason::noSequence:
        return diagnostic_codes::recoveryNoSequence;
    case RecoveryReason::ambiguousSequence:
        return diagnostic_codes::recoveryAmbiguousSequence;
    case RecoveryReason::unsupportedRepresentation:
        return diagnostic_codes::recoveryUnsupportedRepresentation;
    case RecoveryReason::none:
        break;
    }
    return {};
}

// Function-local statics: built once, on first use, safely under concurrent
// first calls.
const std::set<std::string, std::less<>> &truncationCodes() {
    // `std::less<>` lets callers look up a `std::string_view` without first building a
    // `std::string`.
    static const std::set<std::string, std::less<>> codes{
        diagnostic_codes::containerFatTruncated,   diagnostic_codes::containerDirectoryTruncated,
        diagnostic_codes::containerChainTruncated, diagnostic_codes::propertyStreamTruncated,
        diagnostic_codes::fileShrankWhileRead,
    };
    return codes;
}

const std::set<std::string, std::less<>> &requiredObjectCodes() {
    static const std::set<std::string, std::less<>> codes{
        diagnostic_codes::sequenceRequiredObjectUnreadable,
        diagnostic_codes::headerRequiredObjectUnreadable,
    };
    return codes;
}

} // namespace velloc
