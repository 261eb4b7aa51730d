/*
 * Holds the fixed wording of report failures and the fixed codes that go with recovery reasons and
 * diagnostics. The error factories each pair a case with a finished description and keep the bare
 * reason beside it. The code lookups return views of literals or references to statics, so callers
 * may hold on to them without copying.
 */
#include "Velloc/report/ReportVocabulary.h"

#include <utility>

namespace velloc {

ReportProjectionError ReportProjectionError::internalFailure(std::string reason) {
    // Built before the return because `reason` is moved from there; joining the text after the
    // move could read an emptied string.
    const std::string description = "engine internal failure: " + reason;
    return ReportProjectionError(Case::internalFailure, std::move(reason), description);
}

ReportProjectionError ReportProjectionError::accessFailure(std::string message) {
    const std::string description = "file access failure: " + message;
    return ReportProjectionError(Case::accessFailure, std::move(message), description);
}

ReportProjectionError ReportProjectionError::inspectionLimit(std::string reason) {
    const std::string description = "inspection limit reached: " + reason;
    return ReportProjectionError(Case::inspectionLimit, std::move(reason), description);
}

ReportProjectionError ReportProjectionError::noComposition() {
    return ReportProjectionError(Case::noComposition, {}, "AAF has no composition; nothing to report.");
}

std::string_view reasonCode(RecoveryReason reason) {
    // There is no default label, so a compiler that checks enum switches can point out a reason
    // added without a code. `none` ends in an empty view, which callers can test for.
    switch (reason) {
    case RecoveryReason::emptyFile:
        return "recovery.empty_file";
    case RecoveryReason::truncated:
        return "recovery.truncated";
    case RecoveryReason::containerInvalid:
        return "recovery.container_invalid";
    case RecoveryReason::requiredObjectUnreadable:
        return "recovery.required_object_unreadable";
    case RecoveryReason::noSequence:
        return "recovery.no_sequence";
    case RecoveryReason::ambiguousSequence:
        return "recovery.ambiguous_sequence";
    case RecoveryReason::unsupportedRepresentation:
        return "recovery.unsupported_representation";
    case RecoveryReason::none:
        break;
    }
    return {};
}

// Function-local statics: built once, on first use, safely under concurrent
// first calls.
const std::set<std::string, std::less<>> &truncationCodes() {
    // std::less<> lets a lookup take a string_view or a literal without building a std::string.
    static const std::set<std::string, std::less<>> codes{
        "container.fat_truncated",
        "container.directory_truncated",
        "container.chain_truncated",
        "property.stream_truncated",
    };
    return codes;
}

const std::set<std::string, std::less<>> &requiredObjectCodes() {
    static const std::set<std::string, std::less<>> codes{
        "sequence.required_object_unreadable",
        "header.required_object_unreadable",
    };
    return codes;
}

} // namespace velloc
