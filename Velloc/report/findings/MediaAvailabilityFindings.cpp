#include "Velloc/report/findings/MediaAvailabilityFindings.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Velloc/media/LocationReader.h"
#include "Velloc/report/findings/IncompleteMediaFindings.h"
#include "Velloc/report/findings/StructuralFindings.h"
#include "Velloc/report/projection/MediaReferences.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <set>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

namespace {

constexpr std::size_t maxLocationLines = 24;

constexpr const char *hostNoteDate = "2026-09-06";
constexpr const char *hostNoteReference =
    "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json";
constexpr const char *remoteHostNote =
    "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.";

bool hasReason(const MediaCheckResult &result, std::string_view reason) {
    return result.reason && *result.reason == reason;
}

std::string joined(const std::vector<std::string> &texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += separator;
        out += texts[i];
    }
    return out;
}

std::vector<FindingFile> filesOf(const std::vector<MediaCheckResult> &results, bool withFoundAt) {
    std::vector<FindingFile> files;
    std::set<std::string> names;
    for (const MediaCheckResult &result : results) {
        auto [recordedName, expectedAt] = splitRecordedPath(result.reference.recordedPath);
        std::string name = recordedName.empty() ? result.reference.name : std::move(recordedName);
        if (!names.insert(name).second)
            continue;
        std::optional<std::string> foundAt;
        if (withFoundAt)
            foundAt = splitFoundPath(result.resolvedPath).second;
        files.push_back({.name = std::move(name), .expectedAt = std::move(expectedAt), .foundAt = foundAt});
    }
    return files;
}

// A group of results that make one finding.
struct Group {
    std::string key;
    std::vector<MediaCheckResult> results;
};

std::optional<std::string> groupKey(const MediaCheckResult &result) {
    switch (result.state) {
    case MediaAvailability::notFound:
        return diagnostic_codes::mediaNotFound;
    case MediaAvailability::unreadable:
        return diagnostic_codes::mediaUnreadable;
    case MediaAvailability::ambiguous:
        return diagnostic_codes::mediaAmbiguous;
    case MediaAvailability::uncheckable:
        return std::string(diagnostic_codes::mediaUncheckable) + "|" + result.reason.value_or("");
    default:
        return std::nullopt;
    }
}

// The distinct reasons on the results, ascending.
std::vector<std::string> reasonsOf(const std::vector<MediaCheckResult> &results) {
    std::set<std::string> reasons;
    for (const MediaCheckResult &result : results)
        if (result.reason)
            reasons.insert(*result.reason);
    return {reasons.begin(), reasons.end()};
}

Finding groupFinding(const Group &group, const MediaCheckOutcome &outcome, const ReportModel &model) {
    const std::size_t bar = group.key.find('|');
    const std::string code = group.key.substr(0, bar);
    const std::string reason = bar == std::string::npos ? std::string() : group.key.substr(bar + 1);
    const bool uncheckable = code == diagnostic_codes::mediaUncheckable;

    Finding finding{};
    finding.code = code;
    finding.family = "Availability";
    finding.evidenceKind = "local check";
    finding.affects = affectsForMediaResults(group.results, model);
    const std::size_t n = finding.affects.sources.size();
    const std::string subject = n == 1 ? std::string("1 source file") : std::to_string(n) + " source files";
    const bool one = n == 1;

    std::vector<FindingPlace> places;
    std::set<std::string> unlisted;
    for (const MediaCheckResult &result : group.results) {
        std::vector<std::string> paths;
        if (result.resolvedPath)
            paths.push_back(*result.resolvedPath);
        paths.insert(paths.end(), result.candidates.begin(), result.candidates.end());
        // The paths found are this machine's, shown as they are; a recorded
        // location is shown as it is read.
        if (!result.resolvedPath && result.candidates.empty() && result.reference.recordedPath)
            paths.push_back(readLocation(*result.reference.recordedPath).shown);
        for (std::string &readable : paths) {
            if (finding.technical.locations.size() < maxLocationLines)
                finding.technical.locations.push_back(readable);
            const auto known = std::find_if(places.begin(), places.end(), [&](const FindingPlace &place) {
                return place.path == readable;
            });
            if (known != places.end())
                ++known->references;
            else if (places.size() < maxLocationLines)
                places.push_back({std::move(readable), 1});
            else
                unlisted.insert(std::move(readable));
        }
    }
    finding.technical.places = std::move(places);
    if (!unlisted.empty())
        finding.technical.morePlaces = static_cast<std::int64_t>(unlisted.size());
    finding.technical.fileCount = static_cast<std::int64_t>(group.results.size());
    finding.technical.codes.push_back(code);
    if (!reason.empty())
        finding.technical.codes.push_back(reason);
    const std::vector<std::string> reasons = reasonsOf(group.results);
    for (const std::string &other : reasons)
        if (other != reason)
            finding.technical.codes.push_back(other);
    finding.files = filesOf(group.results, !uncheckable);

    const std::string searched = "Searched: " + searchedText(outcome.scope);
    if (code == diagnostic_codes::mediaNotFound) {
        const bool notInFolder = outcome.folderOnly && !outcome.deliveryRoot;
        const std::string phrase = locationPhrase(group.results);
        finding.severity = "action-needed";
        finding.needsApp = true;
        finding.title =
            subject + (notInFolder ? " not in the AAF\u2019s folder" : " not found in the checked locations");
        finding.consequence = "When opened in the DAW these Clips will be offline (missing media).";
        finding.checked = searched + ".";
        if (!phrase.empty())
            finding.checked += std::string(" The AAF lists ") + (one ? "it" : "them") + " as located on " +
                               phrase + ", which was not searched.";
        const bool volumeAway = std::any_of(group.results.begin(), group.results.end(), [](const auto &r) {
            return hasReason(r, mediaReason::recordedVolumeUnavailable);
        });
        finding.unknown = volumeAway
                              ? "Whether the files exist on the recorded volume (not connected) or anywhere "
                                "that was not searched."
                              : "Whether the files exist anywhere that was not searched.";
        finding.action =
            "The missing files need to travel with the AAF. If they are already on this computer, point "
            "Velloc at the folder holding them (File \u2192 Check Linked Media\u2026).";
        if (notInFolder && !phrase.empty())
            finding.action +=
                " To look at the locations the AAF lists instead, turn off the Linked media setting "
                "in Velloc\u2019s Settings.";
    } else if (code == diagnostic_codes::mediaUnreadable) {
        finding.severity = "action-needed";
        finding.needsApp = false;
        finding.title = subject + " found but could not be opened";
        finding.consequence = "The DAW is likely to fail to import or play these Clips.";
        finding.checked = searched + ". Opening each file for reading failed (" + joined(reasons, ", ") +
                          "); the folder around it was readable.";
        finding.unknown = "Whether the file\u2019s contents are intact.";
        finding.action =
            "Check the permissions on these files and the volume they sit on. If they still cannot "
            "be opened, they need to be delivered again.";
    } else if (code == diagnostic_codes::mediaAmbiguous) {
        finding.severity = "caution";
        finding.needsApp = false;
        finding.title =
            subject + " " + (one ? "matches" : "match") + " more than one file in the checked locations";
        finding.consequence = "Relinking could pick the wrong copy; Velloc chose none.";
        finding.checked = searched + ". The candidates are listed under technical details.";
        finding.unknown =
            "Which candidate is the intended media; the names match, the contents were not compared.";
        finding.action =
            "Only one copy of each source file should sit alongside the AAF. Remove the duplicates, or "
            "establish which is current, before relinking.";
    } else {
        UncheckableTexts texts = uncheckableTexts(subject, reason, n);
        finding.severity = "caution";
        finding.needsApp = true;
        finding.title = std::move(texts.title);
        finding.consequence = std::move(texts.consequence);
        finding.checked = searched + ".";
        finding.unknown = "";
        finding.action = std::move(texts.action);
        const bool smb = std::any_of(group.results.begin(), group.results.end(), [](const auto &r) {
            return r.reference.recordedPath && readLocation(*r.reference.recordedPath).scheme == "smb";
        });
        if (reason == mediaReason::remoteLocator && smb) {
            finding.hostNote = remoteHostNote;
            finding.technical.hostNoteDate = hostNoteDate;
            finding.technical.hostNoteReference = hostNoteReference;
        }
    }
    return finding;
}

} // namespace

std::optional<std::string> availabilityNote(const MediaCheckResult &result) {
    switch (result.state) {
    case MediaAvailability::readable:
        if (result.mountedVolume)
            return "at the listed location on drive " + *result.mountedVolume;
        return std::nullopt;
    case MediaAvailability::notFound:
        if (result.mountedVolume)
            return "not at the listed location on drive " + *result.mountedVolume;
        if (result.recordedLocation)
            return "located on " + locationDescription(*result.recordedLocation);
        if (hasReason(result, mediaReason::recordedVolumeUnavailable))
            return "recorded volume not connected";
        return std::nullopt;
    case MediaAvailability::ambiguous:
        return std::to_string(result.candidates.size()) + " candidates";
    case MediaAvailability::uncheckable: {
        if (!result.reason)
            return std::nullopt;
        static const std::pair<std::string_view, const char *> notes[] = {
            {mediaReason::remoteLocator, "network location"},
            {mediaReason::foreignPath, "Windows path"},
            {mediaReason::volumeUnavailable, "volume not connected"},
            {mediaReason::noAccess, "no access"},
            {mediaReason::limitReached, "check limit reached"},
            {mediaReason::cancelled, "cancelled"},
            {mediaReason::noLocation, "no recorded location"},
        };
        for (const auto &[reason, note] : notes)
            if (*result.reason == reason)
                return note;
        return *result.reason;
    }
    default:
        return std::nullopt;
    }
}

std::string locationPhrase(const std::vector<MediaCheckResult> &results) {
    std::vector<std::string> descriptions;
    for (const MediaCheckResult &result : results) {
        if (!result.recordedLocation)
            continue;
        std::string description = locationDescription(*result.recordedLocation);
        if (std::find(descriptions.begin(), descriptions.end(), description) == descriptions.end())
            descriptions.push_back(std::move(description));
    }
    if (descriptions.empty())
        return "";
    if (descriptions.size() == 1)
        return descriptions.front();
    if (descriptions.size() == 2)
        return descriptions[0] + " and " + descriptions[1];
    return "other drives and servers";
}

namespace {

// A path's last piece and the folder before it (absent when empty); a path
// of one piece is all name.
std::pair<std::string, std::optional<std::string>> splitAt(std::string path, char separator) {
    const std::size_t slash = path.rfind(separator);
    if (slash == std::string::npos)
        return {std::move(path), std::nullopt};
    std::optional<std::string> folder;
    if (slash > 0)
        folder = path.substr(0, slash);
    return {path.substr(slash + 1), std::move(folder)};
}

} // namespace

std::pair<std::string, std::optional<std::string>> splitRecordedPath(const std::optional<std::string> &text) {
    if (!text || text->empty())
        return {"", std::nullopt};
    // Split as it is shown, so the name and the folder are decoded as one.
    std::string shown = readLocation(*text).shown;
    const char separator = shown.find('\\') != std::string::npos ? '\\' : '/';
    return splitAt(std::move(shown), separator);
}

std::pair<std::string, std::optional<std::string>> splitFoundPath(const std::optional<std::string> &path) {
    if (!path || path->empty())
        return {"", std::nullopt};
    return splitAt(*path, '/');
}

std::vector<FindingFile> findingFiles(const std::vector<MediaCheckResult> &results) {
    return filesOf(results, true);
}

UncheckableTexts uncheckableTexts(const std::string &subject, const std::string &reason, std::size_t count) {
    const bool one = count == 1;
    const std::string isAre = one ? "is" : "are";
    const std::string hasHave = one ? "has" : "have";
    const std::string thisThese = one ? "this file" : "these files";
    const std::string wasWere = one ? "was" : "were";
    const std::string itThem = one ? "it" : "them";
    const std::string itThey = one ? "it" : "they";
    const std::string theFiles = one ? "the file" : "the files";
    const std::string byName = "Choose the delivery folder so the media is searched by name.";
    if (reason == mediaReason::remoteLocator)
        return {subject + " " + isAre + " on a network share that was not checked",
                "Velloc only looks at storage attached to this computer, so " + thisThese + " " + wasWere +
                    " not checked.",
                "Mount that share and open the AAF again, or copy the media into the delivery folder and "
                "choose it "
                "(File \u2192 Check Linked Media\u2026)."};
    if (reason == mediaReason::foreignPath)
        return {
            subject + " " + hasHave + " a Windows location Velloc cannot check",
            "That location was written on another system, so there is nothing on this computer to look in.",
            "If the media was delivered, choose the delivery folder (File \u2192 Check Linked "
            "Media\u2026) so "
            "it is searched by name."};
    if (reason == mediaReason::volumeUnavailable)
        return {
            subject + " " + isAre + " on a volume that is not connected",
            "The drive this AAF points to is not mounted, so Velloc could not find " + theFiles + ".",
            "Connect that volume and open the AAF again \u2014 the check will then say plainly whether the "
            "media is there. Failing that, choose the delivery folder (File \u2192 Check Linked Media\u2026) "
            "to search by name."};
    if (reason == mediaReason::noAccess)
        return {subject + " " + isAre + " in a folder Velloc was not allowed to read",
                "This account may not read that folder, so " + thisThese + " " + wasWere +
                    " not able to be checked.",
                // Choosing a folder grants no permission here: only its owner or its permissions can.
                "Ask the folder\u2019s owner for read access, or check its permissions in the file manager, "
                "then check again (File \u2192 Check Linked Media\u2026). Or copy the media into a folder "
                "you can read and choose that folder."};
    if (reason == mediaReason::limitReached || reason == mediaReason::incompleteWalk)
        return {subject + " could not be checked before the check reached its limit",
                "The search stopped before reaching " + itThem + ".",
                "Choose a smaller delivery folder closer to the media and check again."};
    if (reason == mediaReason::cancelled)
        return {subject + " not checked (the check was cancelled)",
                "The check stopped before reaching " + itThem + ".", "Run the check again."};
    if (reason == mediaReason::unsupportedPath)
        return {subject + " " + hasHave + " a location Velloc does not recognise",
                "Velloc could not make sense of the recorded location, so it had nowhere to look.", byName};
    return {subject + " could not be checked",
            "Velloc did not establish whether " + itThey + " " + isAre + " present.", byName};
}

FindingAffects affectsForMediaResults(const std::vector<MediaCheckResult> &results,
                                      const ReportModel &model) {
    const std::map<std::string, std::string> sourceMobIDs = referenceSourceMobIDs(model);
    std::vector<std::string> ids, names;
    for (const MediaCheckResult &result : results) {
        ids.push_back(sourceMobIDOfReference(sourceMobIDs, result.reference.id));
        names.push_back(result.reference.name);
    }
    static const std::vector<SourceMobEntry> noSourceMobs;
    static const std::vector<ClipEntry> noClips;
    return affectsForSourceMobs(ids, model.sourceMobs ? *model.sourceMobs : noSourceMobs,
                                model.clips ? *model.clips : noClips, names);
}

std::string searchedText(const std::vector<std::string> &scope) {
    return joined(scope, ", then ");
}

std::vector<Finding> mediaCheckFindings(const MediaCheckOutcome &outcome, const ReportModel &model) {
    std::vector<Group> groups;
    for (const MediaCheckResult &result : outcome.results) {
        if (hasReason(result, mediaReason::noLocation) || result.reference.usage != MediaUsage::clip)
            continue;
        std::optional<std::string> key = groupKey(result);
        if (!key)
            continue;
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.key == *key; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group{*key, {}});
        group->results.push_back(result);
    }
    std::vector<Finding> findings;
    for (const Group &group : groups)
        findings.push_back(groupFinding(group, outcome, model));
    for (Finding &finding : incompleteMediaFindings(outcome, model))
        findings.push_back(std::move(finding));
    return findings;
}

} // namespace velloc
