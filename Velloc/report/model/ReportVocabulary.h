#pragma once
#include "Corvane/storage/base/DiagnosticCodes.h"
// The small vocabulary that report building shares: why a projection failed,
// why a file gets a recovery report, the diagnostic codes that classify
// damage, and the fixed top-level values of every report model.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velloc {

// The one error that report building throws. The description (what()) is the
// text written to logs.
class ReportProjectionError : public std::runtime_error {
  public:
    enum class Case { internalFailure, accessFailure, inspectionLimit, noComposition };

    static ReportProjectionError internalFailure(std::string reason);
    // `code` is the system's reason the file could not be read, as the read
    // met it; empty when it gave none.
    static ReportProjectionError accessFailure(std::string message, std::error_code code = {});
    static ReportProjectionError inspectionLimit(std::string reason);
    static ReportProjectionError noComposition();

    Case kind() const noexcept { return kind_; }
    // The reason or message the error carries; empty for noComposition.
    const std::string &payload() const noexcept { return payload_; }
    const std::error_code &code() const noexcept { return code_; }

  private:
    ReportProjectionError(Case kind, std::string payload, const std::string &description)
        : std::runtime_error(description), kind_(kind), payload_(std::move(payload)) {}

    Case kind_;
    std::string payload_;
    std::error_code code_;
};

// Why a file gets a recovery report instead of a standard one; `none` means
// nothing stands in the way of a standard report.
enum class RecoveryReason {
    emptyFile,
    truncated,
    containerInvalid,
    requiredObjectUnreadable,
    noSequence,
    ambiguousSequence,
    unsupportedRepresentation,
    none,
};

// The reason code a recovery payload carries; empty for `none`, which never
// reaches a payload.
std::string_view reasonCode(RecoveryReason reason);

// Diagnostic codes that mean the file stops early.
const std::set<std::string, std::less<>> &truncationCodes();
// Diagnostic codes that mean a part every report needs could not be read.
const std::set<std::string, std::less<>> &requiredObjectCodes();
// More than one composition claims to be the one to deliver.
inline constexpr std::string_view ambiguousTopLevelCode =
    corvane::diagnostic_codes::sequenceAmbiguousTopLevel;

// Fixed top-level values of every report model that projection makes.
inline constexpr std::string_view reportSchemaVersion = "2.6";
inline constexpr std::string_view reportQuorrixVersion = "corvane-0.1";

} // namespace velloc
