#pragma once
// Choosing the top-level composition among the file's CompositionMobs.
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

struct CompositionChoice {
    CompositionChoice() = delete;

    static std::vector<std::shared_ptr<CompositionMob>> topLevelCandidates(AAFDocument &document);
    static std::pair<std::int64_t, std::int64_t> compositionRank(Mob &mob);
    // walker may be null; only with one are the walk error and diagnostic recorded.
    static std::shared_ptr<CompositionMob>
    selectTopLevelComposition(const std::vector<std::shared_ptr<CompositionMob>> &candidates,
                              WalkContext *context);
};

} // namespace corvane
