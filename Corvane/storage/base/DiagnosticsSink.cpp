/*
 * Collects coded diagnostics, keeping one entry per code and place and capping unforced ones both
 * per code and in total. A failed property read is recorded as an entry and, whether or not that
 * entry was kept, noted in a ledger according to the kind of object it hit. summarizeLedger turns
 * what the ledger holds at that moment into summary entries that bypass the caps, so it has to run
 * after the failures it is to cover.
 */
#include "Corvane/storage/base/DiagnosticsSink.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/DiagnosticCodes.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr char unitSeparator = '\x1f';

// The separator keeps the two parts apart: without it, code "ab" at "c" and code "a" at "bc" would
// give the same key.
std::string dedupeKey(const std::string &code, const std::string &at) {
    return code + unitSeparator + at;
}

void appendUnique(std::vector<std::string> &list, const std::string &value) {
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::string join(const std::vector<std::string> &parts, const std::string &sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

} // namespace

std::string errorDescription(const std::exception &error) {
    if (auto *e = dynamic_cast<const CorvaneError *>(&error))
        return e->description();
    return error.what();
}

// "container.chain_cycle" gives "container" and "property.pid_repeated" gives "object"; a code
// without a dot is its own layer.
std::string DiagnosticsSink::layerForCode(const std::string &code) {
    auto dot = code.find('.');
    std::string layer = dot == std::string::npos ? code : code.substr(0, dot);
    return layer == "property" ? "object" : layer;
}

std::int64_t DiagnosticsSink::countForCode(const std::string &code) const {
    auto it = countByCode_.find(code);
    return it == countByCode_.end() ? 0 : it->second;
}

// The caller has already checked that the key is not in seen_. Forced and summary entries raise
// the code's count too, so they use up room under its cap.
void DiagnosticsSink::appendUncapped(const std::string &key, const std::string &code, const std::string &at,
                                     const std::string &message, DiagnosticDetail detail) {
    seen_.insert(key);
    countByCode_[code] += 1;
    entries_.push_back(AAFParsedDiagnostic{code, layerForCode(code), at, message, std::move(detail)});
}

bool DiagnosticsSink::record(const std::string &code, const std::string &at, const std::string &message,
                             DiagnosticDetail detail, bool force) {
    std::string key = dedupeKey(code, at);
    // The first message for a code and place wins; a repeat is neither kept nor counted as
    // dropped.
    if (seen_.count(key))
        return false;
    std::int64_t n = countForCode(code);
    // With 63 entries of a code the 64th is still kept; with 64 the next is dropped. The list must
    // also hold fewer than 512 entries.
    if (force || (n <= perCodeCap - 1 && entries_.size() < totalCap)) {
        appendUncapped(key, code, at, message, std::move(detail));
        return true;
    }
    // The key of a dropped diagnostic is not put in seen_, so the same observation made again is
    // counted as dropped again.
    droppedCount_ += 1;
    std::string overflowKey = dedupeKey(diagnostic_codes::diagnosticsOverflow, code);
    // Notes may fill the list up to 520, eight places beyond the ordinary cap, so a full list can
    // still say what it left out. Marking the key limits each code to one note.
    if (!seen_.count(overflowKey) && entries_.size() < overflowNoteCap) {
        seen_.insert(overflowKey);
        // This is the number kept for the code, which is below 64 when the total cap was the one
        // reached.
        std::string count = std::to_string(n);
        entries_.push_back(AAFParsedDiagnostic{diagnostic_codes::diagnosticsOverflow,
                                               "file",
                                               code,
                                               "more than " + count + " '" + code +
                                                   "' observations; further ones were not recorded",
                                               {{"code", code}, {"recorded", count}}});
    }
    return false;
}

void DiagnosticsSink::recordPropertyFailure(const std::exception &error, const std::string &at,
                                            const std::string &className, PropertyFailureScope scope,
                                            bool walkActive) {
    std::string code;
    std::string message = errorDescription(error);
    DiagnosticDetail detail;
    auto *prop = dynamic_cast<const AAFPropertyError *>(&error);
    // The kind is tested before first() and second() are read, as only here are they taken as the
    // needed and available byte counts.
    if (prop && prop->kind() == AAFPropertyError::Kind::truncatedStream) {
        code = diagnostic_codes::propertyStreamTruncated;
        std::string needed = std::to_string(prop->first()), available = std::to_string(prop->second());
        message = "property stream truncated: needed " + needed + " bytes, have " + available;
        detail = {{"needed", needed}, {"available", available}, {"class", className}};
    } else if (prop && (prop->kind() == AAFPropertyError::Kind::badPropertyHeader ||
                        prop->kind() == AAFPropertyError::Kind::unknownFormat)) {
        code = diagnostic_codes::propertyFormatUnsupported;
        detail = {{"class", className}};
    } else {
        code = diagnostic_codes::propertyStreamUnreadable;
        detail = {{"class", className}, {"error", message}};
    }
    record(code, at, message, std::move(detail), false);
    // The result of record is ignored on purpose: a repeated or capped diagnostic must still reach
    // the ledger, or the summaries would miss the failure.
    noteFailureInLedger(code, at, scope, walkActive);
}

void DiagnosticsSink::noteFailureInLedger(const std::string &code, const std::string &at,
                                          PropertyFailureScope scope, bool walkActive) {
    switch (scope) {
    case PropertyFailureScope::header:
        // Only a failure at exactly this path counts for the header summary; one at another path
        // under the same scope leaves the ledger unchanged.
        if (at == "/Header-2")
            appendUnique(ledger_.headerCodes, code);
        break;
    case PropertyFailureScope::selectedComposition:
        // The first code stays; later failures of the composition do not replace it.
        if (walkActive && !ledger_.selectedCompositionCode)
            ledger_.selectedCompositionCode = code;
        break;
    case PropertyFailureScope::selectedSlot:
        if (walkActive) {
            ledger_.selectedSlotCount += 1;
            appendUnique(ledger_.selectedSlotCodes, code);
            // The paths are a sample while the count is complete: nine failures give a count of 9
            // and eight paths.
            if (ledger_.selectedSlotPaths.size() < 8)
                ledger_.selectedSlotPaths.push_back(at);
        }
        break;
    case PropertyFailureScope::component:
        if (walkActive) {
            ledger_.walkComponentCount += 1;
            appendUnique(ledger_.walkComponentCodes, code);
            if (ledger_.walkComponentPaths.size() < 8)
                ledger_.walkComponentPaths.push_back(at);
        }
        break;
    case PropertyFailureScope::otherMobOrSlot:
    case PropertyFailureScope::other:
        break;
    }
}

void DiagnosticsSink::summarizeLedger(const std::optional<std::string> &selectedCompositionPath) {
    // Summaries skip the caps so that they appear even when the list is full, but not the dedupe,
    // so a second call with the same path adds nothing new.
    auto addSummary = [&](const std::string &code, const std::string &at, const std::string &message,
                          DiagnosticDetail detail) {
        std::string key = dedupeKey(code, at);
        if (seen_.count(key))
            return;
        appendUncapped(key, code, at, message, std::move(detail));
    };

    if (!ledger_.headerCodes.empty()) {
        addSummary(diagnostic_codes::headerRequiredObjectUnreadable, "/Header-2",
                   "the Header's property stream could not be read (" + join(ledger_.headerCodes, ", ") + ")",
                   {{"codes", join(ledger_.headerCodes, ",")}});
    }
    // Without a selected composition there is no place to attach the second summary, so the slot
    // and component notes go unreported.
    if (!selectedCompositionPath)
        return;

    std::int64_t total = 0;
    std::vector<std::string> codes, paths;
    // Counts are added up, while codes and paths are merged without duplicates and the paths again
    // stop at eight.
    auto merge = [&](std::int64_t count, const std::vector<std::string> &c,
                     const std::vector<std::string> &p) {
        total += count;
        for (const auto &code : c)
            appendUnique(codes, code);
        for (const auto &path : p)
            if (paths.size() < 8 && std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(path);
    };
    // The composition counts as one object and its path comes first. With two slot and three
    // component failures the total is 6; with eight slot paths, only seven of them still fit.
    if (ledger_.selectedCompositionCode)
        merge(1, {*ledger_.selectedCompositionCode}, {*selectedCompositionPath});
    merge(ledger_.selectedSlotCount, ledger_.selectedSlotCodes, ledger_.selectedSlotPaths);
    merge(ledger_.walkComponentCount, ledger_.walkComponentCodes, ledger_.walkComponentPaths);
    if (total >= 1) {
        addSummary(
            diagnostic_codes::sequenceRequiredObjectUnreadable, *selectedCompositionPath,
            "a property stream of the selected composition, one of its slots, or a component visited by "
            "the sequence walk could not be read (" +
                std::to_string(total) + " object(s))",
            {{"codes", join(codes, ",")}, {"paths", join(paths, ",")}});
    }
}

} // namespace corvane
