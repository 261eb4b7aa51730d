#pragma once
// The one collector of coded diagnostics for one parse run.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

using DiagnosticDetail = std::map<std::string, std::string>;

struct AAFParsedDiagnostic {
    std::string code;
    std::string layer;
    std::string at;
    std::string message;
    DiagnosticDetail detail;

    friend bool operator==(const AAFParsedDiagnostic &, const AAFParsedDiagnostic &) = default;
};

// Which kind of object a failed property stream belongs to.
enum class PropertyFailureScope : std::uint8_t {
    header = 0,
    selectedComposition = 1,
    selectedSlot = 2,
    otherMobOrSlot = 3,
    component = 4,
    other = 5,
};

class DiagnosticsSink {
  public:
    struct PropertyFailureLedger {
        std::vector<std::string> headerCodes;
        std::optional<std::string> selectedCompositionCode;
        std::int64_t selectedSlotCount = 0;
        std::vector<std::string> selectedSlotCodes;
        std::vector<std::string> selectedSlotPaths;
        std::int64_t walkComponentCount = 0;
        std::vector<std::string> walkComponentCodes;
        std::vector<std::string> walkComponentPaths;
    };

    static constexpr std::int64_t perCodeCap = 64;
    static constexpr std::size_t totalCap = 512;
    static constexpr std::size_t overflowNoteCap = 520;

    DiagnosticsSink() = default;

    // Returns true when the diagnostic was kept. Every library caller passes
    // force = false; force skips both caps but not the dedupe.
    bool record(const std::string &code, const std::string &at, const std::string &message,
                DiagnosticDetail detail = {}, bool force = false);

    // Records a failed property-stream read and feeds the ledger.
    void recordPropertyFailure(const std::exception &error, const std::string &at,
                               const std::string &className, PropertyFailureScope scope, bool walkActive);

    // The ledger part of recordPropertyFailure alone, for a failure whose
    // diagnostic the caller recorded itself (an object's unreadable
    // reference); `at` is the object's storage path.
    void noteFailureInLedger(const std::string &code, const std::string &at, PropertyFailureScope scope,
                             bool walkActive);

    // Condenses the ledger into at most two summary diagnostics.
    void summarizeLedger(const std::optional<std::string> &selectedCompositionPath);

    const std::vector<AAFParsedDiagnostic> &entries() const { return entries_; }
    std::int64_t droppedCount() const { return droppedCount_; }
    std::int64_t countForCode(const std::string &code) const;
    const PropertyFailureLedger &ledger() const { return ledger_; }

    // The layer a code belongs to: its first dotted word, "property" read as "object".
    static std::string layerForCode(const std::string &code);

  private:
    void appendUncapped(const std::string &key, const std::string &code, const std::string &at,
                        const std::string &message, DiagnosticDetail detail);

    std::vector<AAFParsedDiagnostic> entries_;
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::string, std::int64_t> countByCode_;
    std::int64_t droppedCount_ = 0;
    PropertyFailureLedger ledger_;
};

// The description text of any error the library may meet.
std::string errorDescription(const std::exception &error);

} // namespace corvane
