/*
 * Builds the plain-text summary of a recovery report as a list of blocks, each a list of lines,
 * and leaves the spacing between them to joinSummaryBlocks. Small helpers make one block each from
 * the payload, and a helper with nothing to say returns an empty block, which the join skips.
 * Report text passes through singleLine on the way in, so that a stray line break cannot split a
 * line. The findings and the footer come from helpers shared with the turnover summary.
 */
#include "Velloc/report/summaries/RecoverySummary.h"

#include <utility>

namespace velloc {

namespace {

constexpr const char *title = "AAF RECOVERY SUMMARY";

// The preparer name is inserted as given, unlike the file name, so it must already be a single
// line. An empty name leaves the line out.
SummaryBlock headingBlock(const ReportModel &model, std::string_view preparerName) {
    // The empty second entry becomes a blank line under the title, within the same block.
    SummaryBlock block{title, "",
                       "File: " + singleLine(model.input.basename) + " \u00B7 " +
                           fileSizeText(model.input.sizeBytes)};
    if (!preparerName.empty())
        block.push_back("Prepared by: " + std::string(preparerName));
    return block;
}

SummaryBlock outcomeBlock(const RecoveryPayload &recovery) {
    // An empty detail leaves no space after the title.
    std::string outcome =
        "Outcome: " + singleLine(recovery.outcomeTitle) + " " + singleLine(recovery.outcomeDetail);
    // With both texts empty this strips back to "Outcome:".
    while (!outcome.empty() && outcome.back() == ' ')
        outcome.pop_back();
    return {std::move(outcome), "Recommended next step: " + singleLine(recovery.nextStep)};
}

// A heading line and one "- " line per entry; empty without entries.
SummaryBlock listBlock(const char *heading, const std::vector<std::string> &entries) {
    if (entries.empty())
        return {};
    SummaryBlock block{heading};
    for (const std::string &entry : entries)
        block.push_back("- " + singleLine(entry));
    return block;
}

// Works for any fact type because it reads just the qualifier; the caller supplies the number,
// which may be a list's size rather than the value itself.
template <class T>
std::string factLine(const char *label, std::int64_t count, const RecoveredValue<T> &fact) {
    return "- " + std::string(label) + std::to_string(count) + " (" + singleLine(fact.qualifier) + ")";
}

// A fact that is absent adds no line, while one that is present with a count of 0 is still
// printed.
SummaryBlock recoveredBlock(const RecoveredFacts &recovered) {
    SummaryBlock facts;
    if (const auto &sequences = recovered.candidateSequences)
        facts.push_back(
            factLine("Sequences declared: ", static_cast<std::int64_t>(sequences->value.size()), *sequences));
    if (const auto &sources = recovered.recoveredEssenceCount)
        facts.push_back(factLine("Source files read: ", sources->value, *sources));
    if (const auto &streams = recovered.embeddedStreamCount)
        facts.push_back(factLine("Audio stored in the file: ", streams->value, *streams));
    if (facts.empty())
        return {"Recovered: No Sequence or media facts could be recovered safely."};
    // The heading goes in last so that the emptiness test above sees facts alone.
    facts.insert(facts.begin(), "Recovered:");
    return facts;
}

// A note that is empty after cleaning counts as absent, which avoids a heading with nothing below
// it.
SummaryBlock hostEvidenceBlock(const std::optional<std::string> &hostNote) {
    if (!hostNote)
        return {};
    std::string note = singleLine(*hostNote);
    if (note.empty())
        return {};
    return {"Compatibility evidence (synthetic test):", std::move(note)};
}

} // namespace

std::string recoverySummary(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                            std::string_view timeZone, std::string_view appVersion) {
    const ReportModel &model = snapshot.model;
    if (!model.recovery)
        return joinSummaryBlocks({{title}, generatedByBlock(date, timeZone, appVersion)});
    const RecoveryPayload &recovery = *model.recovery;
    // The order here is the order on the page. Blocks without content vanish in the join together
    // with their separating blank line.
    return joinSummaryBlocks({
        headingBlock(model, preparerName),
        outcomeBlock(recovery),
        listBlock("What happened:", recovery.whatHappened),
        recoveredBlock(recovery.recovered),
        listBlock("Could not verify:", recovery.unverified),
        findingsBlock(snapshot.findings),
        hostEvidenceBlock(recovery.hostNote),
        generatedByBlock(date, timeZone, appVersion),
    });
}

} // namespace velloc
