// Choosing the top-level composition among the file's CompositionMobs.
#include "Corvane/walk/CompositionChoice.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

namespace corvane {

namespace {

// The test is a substring search, so Usage_TopLevel matches. A mob without a usage code, or with
// an empty one, does not count as declared here, though topLevelCandidates still keeps it.
bool declaresTopLevel(Mob &mob) {
    auto usage = mob.usageCode();
    return usage && !usage->empty() && usage->find("TopLevel") != std::string::npos;
}

// Needs a non-empty list, since it starts from the front element. Only a strictly higher rank
// replaces the best so far, so of equally ranked mobs the earliest in the list wins.
std::shared_ptr<CompositionMob> bestRanked(const std::vector<std::shared_ptr<CompositionMob>> &mobs) {
    std::shared_ptr<CompositionMob> best = mobs.front();
    auto bestRank = CompositionChoice::compositionRank(*best);
    for (std::size_t i = 1; i < mobs.size(); ++i) {
        auto rank = CompositionChoice::compositionRank(*mobs[i]);
        if (rank > bestRank) {
            best = mobs[i];
            bestRank = rank;
        }
    }
    return best;
}

} // namespace

// Drops only mobs whose usage code states something other than top level. When that would drop
// every mob, the full list is returned, so the result is empty only when the document has no
// composition mobs.
std::vector<std::shared_ptr<CompositionMob>> CompositionChoice::topLevelCandidates(AAFDocument &document) {
    auto all = document.compositionMobs();
    std::vector<std::shared_ptr<CompositionMob>> kept;
    for (const auto &mob : all) {
        auto usage = mob->usageCode();
        if (!usage || usage->empty() || usage->find("TopLevel") != std::string::npos)
            kept.push_back(mob);
    }
    return kept.empty() ? all : kept;
}

// The pair compares slot count first and summed length second: three slots totalling 10 outrank
// two slots totalling 5000. Lengths are added in each slot's own edit units, with no conversion
// between rates, and a slot without a segment still counts as a slot.
std::pair<std::int64_t, std::int64_t> CompositionChoice::compositionRank(Mob &mob) {
    auto slots = mob.slots();
    std::int64_t total = 0;
    for (const auto &slot : slots)
        if (auto segment = slot->segment())
            total = wrappingAdd(total, segment->length());
    return {static_cast<std::int64_t>(slots.size()), total};
}

std::shared_ptr<CompositionMob>
CompositionChoice::selectTopLevelComposition(const std::vector<std::shared_ptr<CompositionMob>> &candidates,
                                             WalkContext *context) {
    if (candidates.empty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.front();
    std::vector<std::shared_ptr<CompositionMob>> declared;
    for (const auto &mob : candidates)
        if (declaresTopLevel(*mob))
            declared.push_back(mob);
    // With no declaration to go by, rank alone decides among all candidates, and nothing is
    // reported.
    if (declared.empty())
        return bestRanked(candidates);
    if (declared.size() == 1)
        return declared.front();

    std::string names;
    for (const auto &mob : declared) {
        if (!names.empty())
            names += ", ";
        names += mob->name().value_or("<unnamed>");
    }
    const std::string count = std::to_string(declared.size());
    if (context) {
        context->logWalkerError("compositions", "AmbiguousTopLevel: " + count +
                                                    " compositions declare Usage_TopLevel (" + names +
                                                    "); picked by slot count");
        context->recordDiagnostic(diagnostic_codes::sequenceAmbiguousTopLevel, "compositions",
                                  count + " compositions declare Usage_TopLevel; picked by slot count",
                                  {{"count", count}, {"names", names}});
    }
    // Only the declaring mobs compete here; an undeclared candidate with more slots cannot win.
    return bestRanked(declared);
}

} // namespace corvane
