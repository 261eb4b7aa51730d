/*
 * Maps the media check's enumerations to fixed texts and back, words a recorded location for a
 * reader, and sets the limits for three kinds of run. One table per enumeration serves both
 * directions, so a text made from a listed value reads back as that value. The later two budgets
 * start as copies of the first, so a limit changed there reaches them too, apart from the total.
 */
#include "Velloc/media/MediaCheckModel.h"

#include <array>
#include <utility>

namespace velloc {
namespace {

// In the order of the enumeration.
constexpr std::array<std::pair<MediaUsage, std::string_view>, 4> usageTexts{{
    {MediaUsage::clip, "clip"},
    {MediaUsage::unused, "unused"},
    {MediaUsage::picture, "picture"},
    {MediaUsage::pictureInTimeline, "picture_in_timeline"},
}};

// In the stored order of the enumeration.
constexpr std::array<std::pair<MediaAvailability, std::string_view>, 8> availabilityTexts{{
    {MediaAvailability::notChecked, "not_checked"},
    {MediaAvailability::checking, "checking"},
    {MediaAvailability::readable, "readable"},
    {MediaAvailability::filenameMatch, "filename_match"},
    {MediaAvailability::notFound, "not_found"},
    {MediaAvailability::unreadable, "unreadable"},
    {MediaAvailability::ambiguous, "ambiguous"},
    {MediaAvailability::uncheckable, "uncheckable"},
}};

// Searches by value instead of indexing, so the result does not depend on row order. A value
// without a row gives an empty view; a new enumerator therefore needs its own row and a larger
// array size.
template <class Enum, std::size_t N>
std::string_view textOf(const std::array<std::pair<Enum, std::string_view>, N> &table, Enum value) {
    for (const auto &[v, text] : table)
        if (v == value)
            return text;
    return {};
}

// The match is exact, letter case included: "clip" gives a value, while "Clip" or an empty text
// gives none.
template <class Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, std::string_view>, N> &table,
                            std::string_view text) {
    for (const auto &[v, t] : table)
        if (t == text)
            return v;
    return std::nullopt;
}

// Joins several lambdas into one callable, so that `std::visit` picks the branch by the type held.
// With no catch-all among them, a new kind of place does not compile until it is given a text.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

std::string_view mediaUsageText(MediaUsage usage) {
    return textOf(usageTexts, usage);
}

std::optional<MediaUsage> mediaUsageFromText(std::string_view text) {
    return valueOf(usageTexts, text);
}

std::string_view mediaAvailabilityText(MediaAvailability availability) {
    return textOf(availabilityTexts, availability);
}

std::optional<MediaAvailability> mediaAvailabilityFromText(std::string_view text) {
    return valueOf(availabilityTexts, text);
}

// Out of line: inlined, gcc 12 under the sanitizers takes the moved empty
// optional for an uninitialised string and warns.
RecordedLocation RecordedLocation::networkServer(std::optional<std::string> server) {
    return {NetworkServer{std::move(server)}};
}

std::string locationDescription(const RecordedLocation &location) {
    return std::visit(
        Overloaded{
            [](const RecordedLocation::NetworkServer &s) -> std::string {
                // A server "nas" reads "a network server, nas"; without one the comma goes too.
                return s.server ? "a network server, " + *s.server : "a network server";
            },
            [](const RecordedLocation::Drive &d) -> std::string { return "drive " + d.volume; },
            [](const RecordedLocation::Windows &) -> std::string { return "a Windows system"; },
            [](const RecordedLocation::Elsewhere &) -> std::string { return "the sending system"; },
        },
        location.place);
}

// The preview and the two application runs differ only in their total time.
MediaCheckBudget MediaCheckBudget::automaticRun() {
    // Designated initializers must follow the order in which the fields are declared.
    return {.maxDepth = 8,
            .maxEntries = 50000,
            .perReference = 0.25,
            .rootWalk = 10.0,
            .maxCandidates = 8,
            .total = 5.0,
            .folderDepth = 6,
            .folderEntries = 50000,
            .folderWalk = 1.0};
}

MediaCheckBudget MediaCheckBudget::deliveryFolderRun() {
    MediaCheckBudget budget = automaticRun();
    budget.total = 15.0;
    return budget;
}

MediaCheckBudget MediaCheckBudget::previewRun() {
    MediaCheckBudget budget = automaticRun();
    budget.total = 2.0;
    return budget;
}

} // namespace velloc
