/*
 * Finds media files that are present but hold too little audio, and reports them in up to two
 * findings. Each checked clip file is first measured in bytes against its own header, or against
 * the source's need when no header could be read. A file that passes its header check is then
 * measured in frames against the length the AAF references. A file lands in one list at most, and
 * each list that is not empty becomes one finding.
 */
#include "Velloc/report/findings/IncompleteMediaFindings.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Velloc/report/findings/MediaAvailabilityFindings.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/report/text/CheckedArithmetic.h"

#include <algorithm>
#include <map>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

namespace {

// Caps only the technical lines; the affected sources and the file list are still worked out from
// every result.
constexpr std::size_t maxLocationLines = 24;

// One measured file: the result, what it holds and what was expected of it.
struct Measured {
    // Both numbers are bytes in the truncated list and frames in the shorter list; the wording in
    // incompleteFinding relies on that.
    MediaCheckResult result;
    std::int64_t measured;
    std::int64_t expected;
    // The expected size is what the AAF's source needs, not what the file's
    // own header declares (the file has no header that can be read).
    bool againstSource = false;
};

// `truncated` picks the code, the unit and all the wording, so it must match the list passed in.
Finding incompleteFinding(const std::vector<Measured> &list, bool truncated, const MediaCheckOutcome &outcome,
                          const ReportModel &model) {
    std::vector<MediaCheckResult> results;
    for (const Measured &entry : list)
        results.push_back(entry.result);
    Finding finding{};
    finding.code = truncated ? diagnostic_codes::mediaTruncated : diagnostic_codes::mediaShorterThanDeclared;
    finding.family = "Availability";
    finding.severity = "action-needed";
    finding.needsApp = false;
    finding.evidenceKind = "local check";
    finding.affects = affectsForMediaResults(results, model);
    finding.files = findingFiles(results);
    finding.technical.codes = {finding.code};
    for (std::size_t i = 0; i < list.size() && i < maxLocationLines; ++i) {
        const Measured &entry = list[i];
        const std::string path = entry.result.resolvedPath.value_or("");
        finding.technical.locations.push_back(
            truncated ? path + " \u2014 " + std::to_string(entry.measured) +
                            (entry.againstSource ? " bytes, the AAF's source needs at least "
                                                 : " bytes, its header declares ") +
                            std::to_string(entry.expected)
                      : path + " \u2014 holds " + std::to_string(entry.measured) +
                            " frames, the AAF references " + std::to_string(entry.expected));
    }

    // Counts distinct source names, not files: two files under one source name read as "1 source
    // file", and so does a finding with no source name at all.
    const std::size_t n = finding.affects.sources.size();
    const bool one = n < 2;
    const std::string searched = "Searched: " + searchedText(outcome.scope);
    if (truncated) {
        finding.title = one ? std::string("1 source file is incomplete")
                            : std::to_string(n) + " source files are incomplete";
        finding.consequence = std::string(one ? "The file stops" : "These files stop") +
                              " part-way through the audio " + (one ? "it" : "they") +
                              " should contain. The Clips that use " + (one ? "it" : "them") +
                              " will import short, silent at the end, or not at all.";
        finding.checked = searched + ". Each file was measured against the amount of audio it says it holds.";
        finding.unknown = "Whether the copy this came from is complete.";
        finding.action =
            std::string(one ? "This file needs" : "These files need") +
            " delivering again \u2014 the copy that arrived stopped part-way. If a second delivery "
            "arrives the same size, the fault is in the file being sent rather than in the transfer.";
    } else {
        finding.title = one ? std::string("1 source file is shorter than the edit needs")
                            : std::to_string(n) + " source files are shorter than the edit needs";
        finding.consequence = std::string("The audio runs out before the edit does. The Clips that use ") +
                              (one ? "it" : "them") + " will import short or silent at the end.";
        finding.checked = searched +
                          ". Each file is complete in itself; what it holds was compared with what "
                          "this AAF asks for.";
        finding.unknown = "Whether this is an older version of the recording, or a different one altogether.";
        // One file found by name is enough to add this caveat to the whole finding.
        const bool byName = std::any_of(list.begin(), list.end(), [](const Measured &entry) {
            return entry.result.state == MediaAvailability::filenameMatch;
        });
        if (byName)
            finding.unknown += std::string(" ") + (one ? "It was" : "They were") +
                               " found by name, and the audio inside was not compared with anything.";
        finding.action = std::string("The version of ") + (one ? "this file" : "these files") +
                         " the edit was cut against is what needs delivering. " +
                         (one ? "The one" : "The ones") + " here " + (one ? "is" : "are") +
                         " intact, just shorter than the AAF expects.";
    }
    return finding;
}

} // namespace

std::vector<Finding> incompleteMediaFindings(const MediaCheckOutcome &outcome, const ReportModel &model) {
    // Pointers into `model`, valid for this call. If an id occurs twice, emplace keeps the first
    // entry.
    std::map<std::string, const SourceMobEntry *> entries;
    if (model.sourceMobs)
        for (const SourceMobEntry &entry : *model.sourceMobs)
            entries.emplace(entry.mobID, &entry);
    const std::map<std::string, std::string> sourceMobIDs = referenceSourceMobIDs(model);

    std::vector<Measured> truncated, shorter;
    for (const MediaCheckResult &result : outcome.results) {
        if (result.reference.usage != MediaUsage::clip)
            continue;
        // Only files that were found can be measured; other states are passed over here.
        if (result.state != MediaAvailability::readable && result.state != MediaAvailability::filenameMatch)
            continue;
        if (!result.sizeBytes)
            continue;
        if (!result.header) {
            // No header could be read: an empty file, another kind of file
            // under the wanted name, or one cut inside its header. One too
            // small to hold the source's audio in any format is incomplete;
            // it is never taken for a complete file.
            const auto entry = entries.find(sourceMobIDOfReference(sourceMobIDs, result.reference.id));
            // Without an entry there is no size to compare with, and the file is passed over
            // rather than guessed at.
            const std::optional<std::int64_t> needed =
                entry == entries.end() ? std::nullopt : expectedPayloadBytes(*entry->second);
            if (needed && *result.sizeBytes < *needed)
                truncated.push_back({result, *result.sizeBytes, *needed, true});
            // Everything below needs a header.
            continue;
        }
        const MediaHeader &header = *result.header;
        // No real header declares a negative size or offset; such a file
        // cannot be measured.
        if (header.declaredAudioBytes < 0 || header.payloadOffset < 0)
            continue;
        // Both numbers come from the file, so the sum is checked for overflow. The total is the
        // smallest size a complete file can have: 1000 audio bytes at offset 44 need 1044, so a
        // file of 900 is truncated.
        const std::optional<std::int64_t> declaredTotal =
            checkedAdd(header.declaredAudioBytes, header.payloadOffset);
        if (!declaredTotal)
            continue;
        const std::int64_t size = *result.sizeBytes;
        if (size < *declaredTotal) {
            truncated.push_back({result, size, *declaredTotal});
            // A truncated file is not also measured against the edit, which would report it twice.
            continue;
        }
        // Also keeps the division below from dividing by zero.
        if (!header.blockAlign || *header.blockAlign < 1)
            continue;
        const auto entry = entries.find(sourceMobIDOfReference(sourceMobIDs, result.reference.id));
        if (entry == entries.end() || !entry->second->lengthEditUnits || *entry->second->lengthEditUnits < 1)
            continue;
        const std::optional<std::int64_t> held = checkedSubtract(size, header.payloadOffset);
        if (!held)
            continue;
        // The cap keeps anything stored after the audio from counting as audio. With size 5000,
        // offset 44, 4800 declared bytes and a block of 4, 4956 bytes are capped to 4800, which is
        // 1200 frames; a source length of 1500 puts the file in the shorter list.
        const std::int64_t bytesHeld = std::min(std::max<std::int64_t>(*held, 0), header.declaredAudioBytes);
        const std::int64_t framesHeld = bytesHeld / *header.blockAlign;
        const std::int64_t length = *entry->second->lengthEditUnits;
        // One edit unit is compared with one frame. An equal or longer file is no problem.
        if (framesHeld < length)
            shorter.push_back({result, framesHeld, length});
    }

    // Truncated files come first; two empty lists give no findings.
    std::vector<Finding> findings;
    if (!truncated.empty())
        findings.push_back(incompleteFinding(truncated, true, outcome, model));
    if (!shorter.empty())
        findings.push_back(incompleteFinding(shorter, false, outcome, model));
    return findings;
}

} // namespace velloc
