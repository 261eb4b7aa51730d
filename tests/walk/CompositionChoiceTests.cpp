// Choosing the top-level composition: candidates by usage, ranks, ambiguity.
#include "Corvane/walk/CompositionChoice.h"
#include "support/CompositionBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

using namespace velloc::test;
using namespace corvane;

namespace {

// Runs the choice of a top-level composition on small files built in memory. A test describes its
// compositions as MobSpec values, and choose() builds them, opens the bytes through WalkFixture,
// gathers the candidates and selects one of them. The name, the candidate count and what was
// reported are copied into a Choice, since the builder and the fixture end with the call.
// Candidates and choice are kept apart so that a test can tell a dropped composition from one that
// was outranked.
struct MobSpec {
    std::optional<std::string> name;
    std::optional<AUID> usage;
    int slots;
    std::int64_t length; // of each slot's segment
};

struct Choice {
    std::optional<std::string> chosen; // its name; "<none>" when nothing was chosen
    std::size_t candidates = 0;
    std::vector<AnyDict> errors;
    std::vector<AAFParsedDiagnostic> diagnostics;
};

Choice choose(const std::vector<MobSpec> &mobs) {
    CompositionBuilder b;
    // Mob IDs count up from 10, so mobs that share a name or have none still differ.
    std::uint32_t n = 10;
    for (const auto &mobDef : mobs) {
        AafObject mob = b.composition(testMobID(n++), mobDef.name, mobDef.usage);
        for (int s = 0; s < mobDef.slots; ++s)
            b.filler(CompositionBuilder::segmentOf(b.slot(mob, static_cast<std::uint32_t>(s + 1))),
                     mobDef.length);
    }
    WalkFixture f(b.bytes());
    auto candidates = CompositionChoice::topLevelCandidates(*f.document);
    auto chosen = CompositionChoice::selectTopLevelComposition(candidates, f.context.get());
    Choice out;
    out.chosen = chosen ? chosen->name() : std::optional<std::string>("<none>");
    out.candidates = candidates.size();
    out.errors = f.context->errors;
    out.diagnostics = f.sink->entries();
    return out;
}

} // namespace

// Usage decides before size: Top wins with one slot against three. Without a declared top level
// the slot count decides, then the length (20 beats 10 at two slots each), then the order in the
// file.
TEST(CompositionChoice, CandidatesAndRanks) {
    struct Case {
        const char *name;
        std::vector<MobSpec> mobs;
        std::size_t candidates;
        std::string chosen;
    } cases[] = {
        {"a lone sub-clip is still chosen", {{"S", usage::subClip(), 1, 10}}, 1, "S"},
        {"declared wins over more slots",
         {{"Plain", std::nullopt, 3, 10}, {"Top", usage::topLevel(), 1, 10}},
         2,
         "Top"},
        {"nothing declared: most slots",
         {{"A", usage::subClip(), 1, 10}, {"B", usage::subClip(), 2, 10}, {"C", usage::lowerLevel(), 1, 10}},
         3,
         "B"},
        {"equal slots: longest", {{"A", usage::subClip(), 2, 10}, {"B", usage::subClip(), 2, 20}}, 2, "B"},
        {"equal ranks: first", {{"A", usage::subClip(), 2, 10}, {"B", usage::subClip(), 2, 10}}, 2, "A"},
        {"sub-clips dropped beside a plain mob",
         {{"Sub", usage::subClip(), 5, 10}, {"Plain", std::nullopt, 1, 1}},
         1,
         "Plain"},
        {"no composition", {}, 0, "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto out = choose(c.mobs);
        // Sub has 5 slots against Plain's single slot of length 1, so the count of 1 shows that it
        // was removed before any ranking.
        EXPECT_EQ(out.candidates, c.candidates);
        EXPECT_EQ(out.chosen, c.chosen);
        // No case declares more than one top level, and a tie settled by order alone is not
        // reported as ambiguous.
        EXPECT_TRUE(out.errors.empty());
        EXPECT_TRUE(out.diagnostics.empty());
    }
}

// The slot counts are 2, 3 and 1, so Second wins although First comes earlier. Three rivals still
// give one error and one diagnostic, not one for each composition.
TEST(CompositionChoice, SeveralDeclaredTopLevelsAreReportedOnce) {
    auto out = choose({{"First", usage::topLevel(), 2, 10},
                       {"Second", usage::topLevel(), 3, 10},
                       {std::nullopt, usage::topLevel(), 1, 10}});
    EXPECT_EQ(out.chosen, "Second");
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(textAt(out.errors[0], "_at"), "compositions");
    EXPECT_EQ(textAt(out.errors[0], "_walk_error"),
              "AmbiguousTopLevel: 3 compositions declare Usage_TopLevel (First, Second, <unnamed>); picked "
              "by slot count");
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0].code, "sequence.ambiguous_top_level");
    EXPECT_EQ(out.diagnostics[0].at, "compositions");
    // The message leaves the names out; they travel in the detail, with the count as text.
    EXPECT_EQ(out.diagnostics[0].message, "3 compositions declare Usage_TopLevel; picked by slot count");
    EXPECT_EQ(out.diagnostics[0].detail,
              (DiagnosticDetail{{"count", "3"}, {"names", "First, Second, <unnamed>"}}));
}
