#include "Velloc/report/projection/MediaCheckPayloadBuilder.h"

#include "Velloc/report/findings/FindingOrderAndAffects.h"
#include "Velloc/report/findings/MediaAvailabilityFindings.h"
#include "Velloc/report/model/ReportIdentity.h"
#include "Velloc/report/model/ReportJSON.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace velloc {

namespace {

constexpr std::string_view partSeparator = " \u00B7 ";

std::string joinedParts(const std::vector<std::string> &parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += partSeparator;
        out += parts[i];
    }
    return out;
}

std::string files(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

bool isFound(MediaAvailability state) {
    return state == MediaAvailability::readable || state == MediaAvailability::filenameMatch;
}

// A file a clip plays: a source file of the audio clips, or a picture file a picture clip reaches.
bool usedOnTimeline(MediaUsage usage) {
    return usage == MediaUsage::clip || usage == MediaUsage::pictureInTimeline;
}

void countState(MediaCheckCounts &counts, MediaAvailability state) {
    switch (state) {
    case MediaAvailability::readable:
        ++counts.readable;
        break;
    case MediaAvailability::filenameMatch:
        ++counts.filenameMatch;
        break;
    case MediaAvailability::notFound:
        ++counts.notFound;
        break;
    case MediaAvailability::unreadable:
        ++counts.unreadable;
        break;
    case MediaAvailability::ambiguous:
        ++counts.ambiguous;
        break;
    case MediaAvailability::uncheckable:
        ++counts.uncheckable;
        break;
    default:
        break;
    }
}

std::vector<MediaCheckResult> select(const std::vector<MediaCheckResult> &results, bool clip,
                                     MediaAvailability state) {
    std::vector<MediaCheckResult> selected;
    for (const MediaCheckResult &result : results)
        if (usedOnTimeline(result.reference.usage) == clip && result.state == state)
            selected.push_back(result);
    return selected;
}

// The text with its first character (a whole UTF-8 sequence) upper-cased.
std::string capitalised(const std::string &text) {
    if (text.empty())
        return text;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size());
    return uppercased(text.substr(0, length)) + text.substr(length);
}

bool recoveredEssencesComplete(const ReportModel &model) {
    return model.recovery && model.recovery->recovered.recoveredEssenceCount &&
           model.recovery->recovered.recoveredEssenceCount->qualifier == "complete";
}

} // namespace

std::string locatedOnSuffix(const std::string &phrase) {
    return phrase.empty() ? std::string() : " (located on " + phrase + ")";
}

std::string notCheckedSuffix(const std::vector<MediaCheckResult> &results) {
    const std::string phrase = locationPhrase(results);
    if (!phrase.empty())
        return " (located on " + phrase + ")";
    auto any = [&](std::string_view reason) {
        for (const MediaCheckResult &result : results)
            if (result.reason && *result.reason == reason)
                return true;
        return false;
    };
    if (any(mediaReason::noAccess))
        return " (no access to the folder)";
    if (any(mediaReason::limitReached) || any(mediaReason::incompleteWalk))
        return " (search stopped early)";
    return "";
}

std::string commonNoteSentence(const std::vector<MediaCheckResult> &results) {
    std::set<std::string> notes;
    for (const MediaCheckResult &result : results)
        if (std::optional<std::string> note = availabilityNote(result))
            notes.insert(std::move(*note));
    if (notes.size() == 1 && !notes.begin()->empty())
        return ". " + capitalised(*notes.begin()) + ".";
    return ".";
}

std::string mediaUsedLine(const MediaCheckCounts &counts, const std::vector<MediaCheckResult> &results,
                          std::int64_t embeddedCount, std::int64_t pictureCount) {
    const std::int64_t total = counts.readable + counts.filenameMatch + counts.notFound + counts.unreadable +
                               counts.ambiguous + counts.uncheckable;
    const std::int64_t found = counts.readable + counts.filenameMatch;
    if (total == 0) {
        if (embeddedCount < 1)
            return "none";
        return "none \u00B7 " + std::to_string(embeddedCount) + " audio " +
               (embeddedCount == 1 ? "file" : "files") + " embedded";
    }
    std::vector<std::string> parts{files(total)};
    if (found == total)
        parts.push_back("all found");
    else if (found >= 1)
        parts.push_back(std::to_string(found) + " found");
    if (counts.notFound >= 1)
        parts.push_back(std::to_string(counts.notFound) + " not found" +
                        locatedOnSuffix(locationPhrase(select(results, true, MediaAvailability::notFound))));
    if (counts.unreadable >= 1)
        parts.push_back(std::to_string(counts.unreadable) + " could not be opened");
    if (counts.ambiguous >= 1)
        parts.push_back(std::to_string(counts.ambiguous) + " matched more than one file");
    if (counts.uncheckable >= 1)
        parts.push_back(std::to_string(counts.uncheckable) + " not checked" +
                        notCheckedSuffix(select(results, true, MediaAvailability::uncheckable)));
    if (pictureCount >= 1)
        parts.push_back(std::to_string(pictureCount) + " picture");
    // Findings speak of the clips' source files only: a picture file that a video clip plays and
    // that is missing has no finding to point at.
    const bool sourceFileProblem =
        std::any_of(results.begin(), results.end(), [](const MediaCheckResult &result) {
            return result.reference.usage == MediaUsage::clip &&
                   (result.state == MediaAvailability::notFound ||
                    result.state == MediaAvailability::unreadable ||
                    result.state == MediaAvailability::ambiguous ||
                    result.state == MediaAvailability::uncheckable);
        });
    if (sourceFileProblem)
        parts.push_back("see Findings");
    return joinedParts(parts);
}

std::string mediaNotUsedLine(const NotInTimelineSummary &summary,
                             const std::vector<MediaCheckResult> &results) {
    std::vector<std::string> parts{files(summary.total)};
    if (summary.found == summary.total)
        parts.push_back("all found");
    else if (summary.found >= 1)
        parts.push_back(std::to_string(summary.found) + " found");
    if (summary.notFound >= 1)
        parts.push_back(std::to_string(summary.notFound) + " not found" +
                        locatedOnSuffix(locationPhrase(select(results, false, MediaAvailability::notFound))));
    if (summary.notChecked >= 1)
        parts.push_back(std::to_string(summary.notChecked) + " not checked" +
                        notCheckedSuffix(select(results, false, MediaAvailability::uncheckable)));
    if (summary.other >= 1)
        parts.push_back(std::to_string(summary.other) + " could not be opened or matched more than one file");
    if (summary.picture >= 1)
        parts.push_back(std::to_string(summary.picture) + " picture");
    return joinedParts(parts);
}

std::optional<RecoveryMediaFacts> buildRecoveryMediaFacts(const MediaCheckOutcome &outcome,
                                                          const ReportModel &model) {
    const std::vector<MediaCheckResult> &results = outcome.results;
    if (results.empty())
        return std::nullopt;
    const std::size_t total = results.size();
    std::size_t found = 0, unreadable = 0, ambiguous = 0;
    std::vector<MediaCheckResult> unchecked;
    std::vector<std::string> missingNames;
    for (const MediaCheckResult &result : results) {
        if (isFound(result.state))
            ++found;
        else if (result.state == MediaAvailability::unreadable)
            ++unreadable;
        else if (result.state == MediaAvailability::ambiguous)
            ++ambiguous;
        else if (result.state == MediaAvailability::uncheckable)
            unchecked.push_back(result);
        else if (result.state == MediaAvailability::notFound && !result.reference.name.empty())
            missingNames.push_back(result.reference.name);
    }
    const std::string n = std::to_string(total);

    RecoveryMediaFacts facts{};
    if (unchecked.size() == total) {
        facts.onThisMac = "Could not be checked";
    } else if (found == total) {
        facts.onThisMac = total == 1                         ? std::string("Found")
                          : recoveredEssencesComplete(model) ? "All " + n + " found"
                                                             : n + " of " + n + " found";
    } else if (unreadable + ambiguous == 0) {
        facts.onThisMac = found >= 1   ? std::to_string(found) + " of " + n + " found"
                          : total == 1 ? std::string("Not found")
                                       : "None of the " + n + " found";
    } else {
        // A file that is on disk but could not be opened, or that has more
        // than one candidate, was found: the verdict never calls it missing.
        std::vector<std::string> parts;
        if (found >= 1)
            parts.push_back(std::to_string(found) + " of " + n + " found");
        if (unreadable >= 1)
            parts.push_back(total == 1 ? std::string("Found but not readable")
                                       : std::to_string(unreadable) + " found but not readable");
        if (ambiguous >= 1)
            parts.push_back(total == 1 ? std::string("Found but ambiguous")
                                       : std::to_string(ambiguous) + " found but ambiguous");
        for (std::size_t i = 0; i < parts.size(); ++i)
            facts.onThisMac += (i ? ", " : "") + parts[i];
    }

    if (!missingNames.empty()) {
        std::string missing;
        for (std::size_t i = 0; i < missingNames.size() && i < 3; ++i)
            missing += (i ? ", " : "") + missingNames[i];
        if (missingNames.size() > 3)
            missing += ", and " + std::to_string(missingNames.size() - 3) + " more";
        facts.missing = std::move(missing);
    }
    if (!unchecked.empty())
        facts.unchecked = (unchecked.size() == 1 ? std::string("1 source file")
                                                 : std::to_string(unchecked.size()) + " source files") +
                          commonNoteSentence(unchecked);
    return facts;
}

MediaCheckPayload mediaCheckPayload(const MediaCheckOutcome &outcome, const ReportModel &model,
                                    std::uint64_t requestID) {
    MediaCheckPayload payload{};
    payload.requestID = requestID;

    for (const MediaCheckResult &result : outcome.results) {
        payload.availability[result.reference.id] = std::string(mediaAvailabilityText(result.state));
        if (std::optional<std::string> note = availabilityNote(result))
            payload.availabilityNote[result.reference.id] = std::move(*note);
        if (result.state == MediaAvailability::filenameMatch && result.resolvedPath) {
            if (!payload.foundAt)
                payload.foundAt.emplace();
            (*payload.foundAt)[result.reference.id] = *result.resolvedPath;
        } else if (payload.foundAt) {
            // A later result for the same reference replaces the earlier answer.
            payload.foundAt->erase(result.reference.id);
        }
    }
    // Embedded media is there by construction, but an id that a checked
    // reference already answers for keeps that answer.
    if (model.sourceMobs)
        for (const SourceMobEntry &entry : *model.sourceMobs)
            if (entry.isEmbedded)
                payload.availability.try_emplace(entry.mobID, "readable");

    std::vector<Finding> findings;
    for (const Finding &finding : model.findings)
        if (finding.code.rfind("media.", 0) != 0 || finding.evidenceKind == "file")
            findings.push_back(finding);
    for (Finding &finding : mediaCheckFindings(outcome, model))
        findings.push_back(std::move(finding));
    payload.findings = sortFindings(std::move(findings));

    // `counts` are the source files the audio clips play (the page's results, the findings'
    // subject); the used line counts every file the timeline plays, picture files among them.
    MediaCheckCounts counts{0, 0, 0, 0, 0, 0};
    MediaCheckCounts usedCounts{0, 0, 0, 0, 0, 0};
    std::int64_t usedPictures = 0;
    NotInTimelineSummary notInTimeline{0, 0, 0, 0, 0, 0};
    for (const MediaCheckResult &result : outcome.results) {
        if (result.reference.usage == MediaUsage::clip) {
            countState(counts, result.state);
            countState(usedCounts, result.state);
            continue;
        }
        if (result.reference.usage == MediaUsage::pictureInTimeline) {
            countState(usedCounts, result.state);
            ++usedPictures;
            continue;
        }
        ++notInTimeline.total;
        if (result.reference.usage == MediaUsage::picture)
            ++notInTimeline.picture;
        if (isFound(result.state))
            ++notInTimeline.found;
        else if (result.state == MediaAvailability::notFound)
            ++notInTimeline.notFound;
        else if (result.state == MediaAvailability::uncheckable)
            ++notInTimeline.notChecked;
        else if (result.state == MediaAvailability::unreadable ||
                 result.state == MediaAvailability::ambiguous)
            ++notInTimeline.other;
    }

    MediaCheck &check = payload.mediaCheck;
    check.state = outcome.incomplete ? "incomplete" : "checked";
    check.scope = outcome.scope;
    check.checkedAt = internetDateTimeUTC(outcome.finishedAt);
    check.counts = counts;
    check.limitReached = outcome.limitReached;
    check.incomplete = outcome.incomplete;
    if (notInTimeline.total >= 1) {
        check.notInTimeline = notInTimeline;
        check.notUsedLine = mediaNotUsedLine(notInTimeline, outcome.results);
    }
    check.usedLine = mediaUsedLine(usedCounts, outcome.results,
                                   model.summary ? model.summary->sourceFiles.embedded : 0, usedPictures);
    check.searchedLine = searchedText(outcome.scope);

    if (model.reportKind == ReportKind::recovery)
        payload.recoveryMedia = buildRecoveryMediaFacts(outcome, model);
    return payload;
}

MediaCheckPayloadResult buildMediaCheckPayload(const MediaCheckOutcome &outcome, const ReportModel &model,
                                               std::uint64_t requestID) {
    MediaCheckPayload payload = mediaCheckPayload(outcome, model, requestID);
    std::string json = writeReportJSON(payload);
    return {std::move(json), std::move(payload.mediaCheck), std::move(payload.findings)};
}

MediaCheckPayloadResult buildMediaCheckPayload(const MediaCheckOutcome &outcome,
                                               std::shared_ptr<const ReportModel> snapshot,
                                               std::uint64_t requestID) {
    if (!snapshot)
        return buildMediaCheckPayload(outcome, ReportModel{}, requestID);
    return buildMediaCheckPayload(outcome, *snapshot, requestID);
}

} // namespace velloc
