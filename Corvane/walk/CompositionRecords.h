#pragma once
// The file's compositions in summary, and the chosen composition's record:
// its length, rates, edge codes and the dominant essence rates.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;
class CompositionMob;
class Mob;
class MobSlot;

struct CompositionRecords {
    CompositionRecords() = delete;

    static std::vector<AnyDict> compositionSummaries(AAFDocument &document, CompositionMob *chosen);
    // sequencesWithoutEdgeCodes: sequences known to hold no edge code among
    // their own components, which are then not looked through again.
    static AnyDict compositionRecord(CompositionMob &composition,
                                     const VisitedObjects *sequencesWithoutEdgeCodes = nullptr);
    // readComponents, when given, is set when the length had to be summed
    // over the sequence's components (loading them).
    static std::int64_t slotLength(MobSlot &slot, bool *readComponents = nullptr);
    static std::vector<AnyDict> edgeCodeRecords(Mob &mob,
                                                const VisitedObjects *sequencesWithoutEdgeCodes = nullptr);
    static void applyDominantSampleRate(AnyDict &compositionRecord, const std::vector<AnyDict> &essences);
    static std::optional<std::int64_t> mostFrequentValue(const std::vector<std::int64_t> &orderedDistinct,
                                                         const std::map<std::int64_t, std::int64_t> &counts);
    static void recordNoCompositionFound(WalkContext &context, const AnyDict &tree);
    static void attachDiagnostics(WalkContext &context, CompositionMob *chosen, AnyDict &tree);
};

} // namespace corvane
