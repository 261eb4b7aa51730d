/*
 * Turns what the parser recorded about an AAF into findings for the report. Fixed wording sits in
 * one constant text set per finding kind, and makeFinding joins a set to the title, affected
 * clips, codes and locations worked out at run time. For diagnostics, findingsScope runs first and
 * its result is passed to diagnosticFindings, which groups them and has sourceDescriptionFinding
 * word each group. embeddedMediaFindings and unresolvedReferenceFindings need no scope and work
 * straight from essences, measured sizes and clip keys. No state is kept between calls, but a
 * scope points at the caller's source mob list.
 */
#include "Velloc/report/findings/StructuralFindings.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/RateText.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <unordered_set>

namespace velloc {

namespace diagnostic_codes = corvane::diagnostic_codes;

using corvane::AAFParsedDiagnostic;
using corvane::AAFParsedEssence;
using corvane::AAFParsedWalkerError;

namespace {

// Evidence behind the host notes: the test run that showed the behaviour.
constexpr const char *hostNoteDate = "2026-09-06";
constexpr const char *hostNoteReference =
    "tests/DiagnosticFixtures/host-evidence/pro-tools-25.12.1-2026-09-06.json";
// Shared by the missing and the unreadable description findings. makeFinding attaches the one date
// and reference above to any host note, so a note resting on a different test run would need its
// own pair.
constexpr const char *descriptionHostNote =
    "In testing, Pro Tools 25.12.1.133 closed unexpectedly while importing a file in this state.";
constexpr const char *unresolvedHostNote = "In testing, Pro Tools 25.12.1.133 imported a file in this state "
                                           "with no error shown, and left the affected "
                                           "Clip out of the session altogether.";

// What a finding kind says besides its title.
struct FindingTexts {
    // A set holds only what is the same for every finding of its kind. Titles, counts, affected
    // clips and locations are passed to makeFinding separately.
    const char *code;
    const char *family;
    const char *severity;
    const char *consequence;
    const char *checked;
    const char *unknown;
    const char *action;
    const char *hostNote; // null for none
};

// One entry per kind this file makes, in the order they are made.
constexpr FindingTexts descriptionMissingTexts{
    diagnostic_codes::sourceDescriptionMissing,
    "Structure",
    "action-needed",
    "This AAF does not record its sample rate, bit depth or length, so the Clips that use it may not import.",
    "The AAF\u2019s own record of this source.",
    "Whether the media itself is intact; Velloc did not open it.",
    "The AAF needs re-exporting with the source\u2019s media description included. Failing that, the media "
    "can be "
    "relinked in the DAW after import.",
    descriptionHostNote};
// Differs from the missing case in its advice: a record that exists but cannot be read may be
// damaged in the source media, so a repeat of the finding after a fresh export points there.
constexpr FindingTexts descriptionUnreadableTexts{
    diagnostic_codes::sourceDescriptionUnreadable,
    "Structure",
    "action-needed",
    "This AAF\u2019s record of its sample rate, bit depth and length could not be read, so the Clips that "
    "use it "
    "may not import.",
    "The AAF\u2019s own record of this source.",
    "Whether the media itself is intact; Velloc did not open it.",
    "The AAF needs exporting again. If a fresh export shows the same finding, the damage is in the source "
    "media\u2019s "
    "own record rather than in this file.",
    descriptionHostNote};
// Worded for a single location, because a diagnostic group shares one. The walker text below
// speaks of several, since all walker errors go into one finding.
constexpr FindingTexts groupReadLimitationTexts{
    diagnostic_codes::readLimitation,
    "Reading",
    "caution",
    "Some details may be missing from this report; what was read is shown as found.",
    "The whole file was read; the affected location is listed under technical details.",
    "Whether the unread part affects the turnover.",
    "Compare this copy\u2019s size against the original. If they match, the fault is in the export rather "
    "than the "
    "transfer, and the AAF needs exporting again.",
    nullptr};
// The ASCII apostrophe in "copy's" is this text's own, unlike the group text.
constexpr FindingTexts walkerReadLimitationTexts{
    diagnostic_codes::readLimitation,
    "Reading",
    "caution",
    "Some details may be missing from this report; what was read is shown as found.",
    "The whole file was read; the locations that could not be followed are listed under technical details.",
    "Whether the unread parts affect the turnover.",
    "Compare this copy's size against the original. If they match, the fault is in the export rather than "
    "the "
    "transfer, and the AAF needs exporting again.",
    nullptr};
// A limit of the reader, not a fault of the copy: the file was read only up
// to the limit, and copying it again cannot help.
constexpr FindingTexts readerLimitTexts{
    diagnostic_codes::readLimitation,
    "Reading",
    "caution",
    "This report may be incomplete: what lies past the limit is not shown, and what was read is shown as "
    "found.",
    "The file was read up to a limit Velloc keeps for files laid out to take far longer to read than their "
    "size needs; the limit reached is listed under technical details.",
    "What lies past the limit, and whether it affects the turnover.",
    "The AAF needs exporting again. Copying it again will not help: the limit comes from how the file is "
    "laid out, not from its size.",
    nullptr};
// The reader limit finding carries the same code as the two read limitation findings, so the title
// and texts are what tell it apart; the code alone does not.
constexpr const char *readerLimitTitle = "Velloc stopped reading part of this file at one of its limits";
// Chosen for an essence that is not embedded, is used in the timeline and has both of its paths
// blank.
constexpr FindingTexts noLocationTexts{
    diagnostic_codes::mediaNoLocation,
    "Availability",
    "action-needed",
    "The AAF says the media is external but not where it is, so the DAW cannot find it automatically.",
    "The AAF says this media sits outside the file, but records no location for it.",
    "Whether the media was delivered alongside; nothing was searched for it.",
    "The AAF needs re-exporting with media locations included. Failing that, the media can be relinked by "
    "name in "
    "the DAW after import.",
    nullptr};
// Chosen when the measured size is exactly zero. One byte or more goes on to the length check, and
// an essence with no measured size gets neither finding.
constexpr FindingTexts essenceEmptyTexts{
    diagnostic_codes::mediaEssenceEmpty,
    "Availability",
    "action-needed",
    "The Clips that use it will import silent or fail to import.",
    "The audio stored inside this AAF for that source is empty.",
    "Whether the original media is intact; the embed failed or was cut short.",
    "The AAF needs exporting again. Relinking will not help, because this AAF holds no audio to relink to.",
    nullptr};
// The "least room" wording matches the test in embeddedMediaFindings, which compares the size with
// a lower bound and not with the exact size. Change the two together.
constexpr FindingTexts essenceShortTexts{
    diagnostic_codes::mediaEssenceShort,
    "Availability",
    "action-needed",
    "", // depends on the count; see embeddedMediaFindings
    "The audio stored inside this AAF was measured against the least room its recording could take up.",
    "How much of the recording is missing, and whether the media it was made from is intact.",
    "The AAF needs exporting again. Relinking will not help, because the missing audio is not in this file.",
    nullptr};
// The advice to compare Clip counts works because the report still lists these Clips, while a DAW
// may drop them silently.
constexpr FindingTexts unresolvedTexts{
    diagnostic_codes::sourceReferenceUnresolved,
    "Structure",
    "action-needed",
    "These Clips have no media to import. A DAW may drop them without saying so, leaving a hole in the "
    "timeline "
    "where the report shows an edit.",
    "Every Clip in the Sequence was followed to its source; these ones resolved to nothing in this file.",
    "What the missing source was. Velloc cannot tell whether the export omitted it or the reference was "
    "written "
    "wrong.",
    "Compare the Clip count in this report against the timeline it was exported from. If they differ, the "
    "AAF needs "
    "exporting again.",
    unresolvedHostNote};

// Title, affects, codes and locations are taken by value and moved into the finding, so a caller
// that passes them with std::move must not read them afterwards.
Finding makeFinding(const FindingTexts &texts, std::string title, FindingAffects affects,
                    std::vector<std::string> codes, std::vector<std::string> locations) {
    Finding finding{};
    finding.code = texts.code;
    finding.family = texts.family;
    finding.severity = texts.severity;
    finding.title = std::move(title);
    finding.consequence = texts.consequence;
    finding.affects = std::move(affects);
    finding.checked = texts.checked;
    finding.unknown = texts.unknown;
    finding.action = texts.action;
    // The same for every finding made here, since each is drawn from the file's own parsed
    // content.
    finding.needsApp = false;
    finding.evidenceKind = "file";
    finding.technical.codes = std::move(codes);
    finding.technical.locations = std::move(locations);
    // Note, date and reference are set together or not at all, so a finding never cites evidence
    // without the note it supports.
    if (texts.hostNote) {
        finding.hostNote = texts.hostNote;
        finding.technical.hostNoteDate = hostNoteDate;
        finding.technical.hostNoteReference = hostNoteReference;
    }
    return finding;
}

// "1 " + singular, or the count + " " + plural.
std::string counted(std::size_t n, const char *singular, const char *plural) {
    // Only 1 takes the singular: 1 gives "1 Clip points", 3 gives "3 Clips point", and 0 would
    // give "0 Clips point". The verb has to be part of both phrases.
    return n == 1 ? std::string("1 ") + singular : std::to_string(n) + " " + plural;
}

// Diagnostics that say the reader stopped at one of its own limits, where
// the file may hold more than was read.
constexpr std::string_view readerLimitCodes[] = {
    diagnostic_codes::containerSiblingWalksExhausted,
    diagnostic_codes::sequenceDepthExceeded,
    diagnostic_codes::mxfDescriptorNestingCapped,
};

// The group a diagnostic's finding is made for. A reader limit is a
// "read.limitation" finding of its own, apart from the parts that could not
// be read at the same place.
const std::string readerLimitKind = "read.limitation (reader limit)";

// Returns a reference to a string with static lifetime, so callers may keep it by reference. The
// result serves both as the grouping key and as the case switch in sourceDescriptionFinding, which
// keeps the two in step.
const std::string &diagnosticKind(const AAFParsedDiagnostic &diagnostic) {
    static const std::string missing = diagnostic_codes::sourceDescriptionMissing,
                             unreadable = diagnostic_codes::sourceDescriptionUnreadable,
                             limitation = diagnostic_codes::readLimitation;
    if (diagnostic.code == missing)
        return missing;
    if (diagnostic.code == unreadable)
        return unreadable;
    if (std::find(std::begin(readerLimitCodes), std::end(readerLimitCodes), diagnostic.code) !=
        std::end(readerLimitCodes))
        return readerLimitKind;
    // Any code not matched above ends here, so a new diagnostic code is reported as a read
    // limitation until it is given a case of its own.
    return limitation;
}

std::optional<std::string> detailValue(const AAFParsedDiagnostic &diagnostic, const char *key) {
    // Uses find so that a missing key can be told from an empty value: the first gives nullopt,
    // the second an empty string. diagnosticSourceName depends on that difference.
    auto it = diagnostic.detail.find(key);
    if (it == diagnostic.detail.end())
        return std::nullopt;
    return it->second;
}

// The source a description diagnostic names: its "name", else its "source";
// an empty value names nothing.
std::optional<std::string> diagnosticSourceName(const AAFParsedDiagnostic &diagnostic) {
    // "source" is consulted only when the "name" key is absent. A detail with an empty "name" and
    // a filled "source" therefore gives no name, and the caller falls back to the master mob's
    // name.
    std::optional<std::string> name = detailValue(diagnostic, "name");
    if (!name)
        name = detailValue(diagnostic, "source");
    if (name && name->empty())
        return std::nullopt;
    return name;
}

// The name a description finding counts its source by when the diagnostic
// names none: the master mob's name, which is what the essence would have been
// called, and "Source" (the name of a source entry without one) when that is
// empty too. A finding about one source never counts zero sources.
std::string descriptionFallbackName(const AAFParsedDiagnostic &diagnostic) {
    if (auto name = diagnosticSourceName(diagnostic))
        return *name;
    // Trimmed, so a master name made only of blanks falls through to "Source".
    if (auto master = trimmedOrNil(detailValue(diagnostic, "master_name")))
        return *master;
    return "Source";
}

// What a description diagnostic affects when its scope part is present: the
// clips of that part that use the diagnostic's own source mob, when the scope
// can tell them apart; the whole part otherwise.
FindingAffects describedSourceAffects(const AAFParsedDiagnostic &first, const FindingAffects &part,
                                      const std::vector<ClipEntry> &partClips, const Findings::Scope &scope) {
    const std::string fallback = descriptionFallbackName(first);
    const std::string sourceMobID = detailValue(first, "source_mob_id").value_or(std::string());
    // Without a source mob id, or without the part's clips, there is nothing to narrow by, so the
    // whole part is claimed. The fallback name is added only if the part lists no sources, which
    // keeps the source count at one or more.
    if (sourceMobID.empty() || partClips.empty()) {
        FindingAffects affects = part;
        if (affects.sources.empty())
            affects.sources.push_back(fallback);
        return affects;
    }
    // A static empty list gives the conditional below two lvalues of the same type, so the
    // caller's list is passed without being copied when it is there.
    static const std::vector<SourceMobEntry> noSourceMobs;
    return affectsForSourceMobs({sourceMobID}, scope.sourceMobs ? *scope.sourceMobs : noSourceMobs, partClips,
                                {fallback});
}

} // namespace

// Builds each part twice over: as a ready summary of what is affected, and as the clips
// themselves, so that describedSourceAffects can later narrow the summary to one source mob.
Findings::Scope findingsScope(const ClipKeySets &keySets, const std::vector<ClipEntry> &clips,
                              const std::vector<SourceMobEntry> &sourceMobs,
                              const std::vector<AAFParsedEssence> &essences) {
    // Either value below 1 marks the essence as unreadable: 24 bits with 0 channels is included,
    // 16 bits with 2 channels is not. Essences with a blank name are left out, as they would add
    // an empty source.
    std::vector<std::string> unreadableNames;
    for (const AAFParsedEssence &essence : essences)
        if (essence.sampleSizeBits < 1 || essence.channelCount < 1)
            if (auto name = trimmedOrNil(essence.name))
                unreadableNames.push_back(std::move(*name));
    Findings::Scope scope;
    scope.missing = affectsForClipKeys(keySets.missing, clips, {});
    scope.unreadable = affectsForClipKeys(keySets.unreadable, clips, unreadableNames);
    // clipsWithKeys gives pointers into `clips`; copying the entries lets the scope outlive that
    // vector.
    for (const ClipEntry *clip : clipsWithKeys(keySets.missing, clips))
        scope.missingClips.push_back(*clip);
    for (const ClipEntry *clip : clipsWithKeys(keySets.unreadable, clips))
        scope.unreadableClips.push_back(*clip);
    // Stored as a pointer, unlike the clips above, so a temporary list must not be passed here.
    scope.sourceMobs = &sourceMobs;
    return scope;
}

Finding sourceDescriptionFinding(const std::vector<AAFParsedDiagnostic> &group,
                                 const Findings::Scope &scope) {
    // diagnosticFindings never passes an empty group, since it creates a group only together with
    // its first diagnostic. For other callers this guard keeps front() below from being called on
    // an empty vector.
    if (group.empty())
        return makeFinding(groupReadLimitationTexts, "Part of this file could not be read", noAffects(), {},
                           {});
    // The first diagnostic speaks for the group: its kind, name, source mob id and master name
    // decide the wording and the affected clips. The others add only their codes and locations.
    const AAFParsedDiagnostic &first = group.front();
    const std::string &kind = diagnosticKind(first);
    const std::optional<std::string> name = diagnosticSourceName(first);

    // Codes are listed once each, in the order met. A group can hold several, because the three
    // reader limit codes share one kind. Locations get one entry for each diagnostic that has one.
    std::vector<std::string> codes, locations;
    std::unordered_set<std::string> seenCodes;
    for (const AAFParsedDiagnostic &diagnostic : group) {
        if (seenCodes.insert(diagnostic.code).second)
            codes.push_back(diagnostic.code);
        if (!diagnostic.at.empty())
            locations.push_back(diagnostic.at);
    }

    // Both limitation kinds return before the scope is looked at: they are not tied to a source,
    // so they claim no clips.
    if (kind == diagnostic_codes::readLimitation)
        return makeFinding(groupReadLimitationTexts, "Part of this file could not be read", noAffects(),
                           std::move(codes), std::move(locations));
    if (kind == readerLimitKind)
        return makeFinding(readerLimitTexts, readerLimitTitle, noAffects(), std::move(codes),
                           std::move(locations));

    // Only the two description kinds are left at this point, so "not missing" means unreadable. A
    // further kind has to return above this line, or it would be worded as unreadable.
    const bool missing = kind == diagnostic_codes::sourceDescriptionMissing;
    const FindingAffects &part = missing ? scope.missing : scope.unreadable;
    FindingAffects affects = noAffects();
    if (part.clipCount >= 1)
        affects =
            describedSourceAffects(first, part, missing ? scope.missingClips : scope.unreadableClips, scope);
    else
        affects.sources.push_back(descriptionFallbackName(first));
    // The placeholder that only keeps the count right does not name a file.
    const bool named = !affects.sources.empty() && (name || affects.sources.front() != "Source");

    // The missing title quotes only a name the diagnostic itself gives. The unreadable title
    // quotes the first affected source, which may come from the scope or the master mob; with just
    // the "Source" placeholder it stays general.
    std::string title;
    if (missing) {
        title = name ? "Source file \u201c" + *name + "\u201d: its format is missing from this AAF"
                     : "A source file\u2019s format is missing from this AAF";
        return makeFinding(descriptionMissingTexts, std::move(title), std::move(affects), std::move(codes),
                           std::move(locations));
    }
    title = named ? "Source file \u201c" + affects.sources.front() + "\u201d: its format could not be read"
                  : "A source file\u2019s format could not be read";
    return makeFinding(descriptionUnreadableTexts, std::move(title), std::move(affects), std::move(codes),
                       std::move(locations));
}

// Every diagnostic lands in exactly one group and every group gives one finding, so nothing the
// parser reported is dropped. Walker errors add at most one more, whatever their number.
std::vector<Finding> diagnosticFindings(const std::vector<AAFParsedDiagnostic> &diagnostics,
                                        const std::vector<AAFParsedWalkerError> &walkerErrors,
                                        const Findings::Scope &scope) {
    std::vector<std::vector<AAFParsedDiagnostic>> groups;
    std::map<std::pair<std::string, std::string>, std::size_t> groupOf;
    for (const AAFParsedDiagnostic &diagnostic : diagnostics) {
        // The next free index is stored before the group is added, so a new key maps to the slot
        // that emplace_back creates right after. With two groups present, a new pair gets index 2;
        // a known pair keeps its old index.
        auto [it, added] = groupOf.try_emplace({diagnosticKind(diagnostic), diagnostic.at}, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(diagnostic);
    }

    std::vector<Finding> findings;
    // One extra place for the walker finding.
    findings.reserve(groups.size() + 1);
    for (const auto &group : groups)
        findings.push_back(sourceDescriptionFinding(group, scope));

    // The title counts errors: one gives "Part of this file could not be read", four give "4 parts
    // of this file could not be read". Each error's location is listed under the single finding.
    if (!walkerErrors.empty()) {
        std::vector<std::string> locations;
        locations.reserve(walkerErrors.size());
        for (const AAFParsedWalkerError &error : walkerErrors)
            locations.push_back(error.at);
        const std::string title =
            walkerErrors.size() == 1
                ? std::string("Part of this file could not be read")
                : std::to_string(walkerErrors.size()) + " parts of this file could not be read";
        findings.push_back(makeFinding(walkerReadLimitationTexts, title, noAffects(),
                                       {diagnostic_codes::walkerError}, std::move(locations)));
    }
    // Sorting comes last so that the walker finding takes its place among the diagnostic ones.
    return sortFindings(std::move(findings));
}

std::vector<Finding> embeddedMediaFindings(const std::vector<AAFParsedEssence> &essences,
                                           const EssenceByteSizes &essenceSizes,
                                           const std::vector<SourceMobEntry> &sourceMobs,
                                           const std::vector<ClipEntry> &clips) {
    // Ids of the source mobs the timeline uses. The missing location and empty audio checks need a
    // match here; the length check does not, so unused embedded audio can still be reported as
    // short.
    std::unordered_set<std::string> usedIDs;
    for (const SourceMobEntry &entry : sourceMobs)
        if (entry.usedInTimeline)
            usedIDs.insert(entry.mobID);
    // The hex form has to match how SourceMobEntry::mobID is written, or no essence would count as
    // used. An essence without an id gives an empty string.
    auto idOf = [](const AAFParsedEssence &essence) {
        return essence.sourceMobID ? essence.sourceMobID->hex() : std::string();
    };
    // No value means the size was not measured, which differs from a measured 0. Treating the two
    // alike would report unmeasured audio as empty.
    auto sizeOf = [&](const AAFParsedEssence &essence) -> std::optional<std::int64_t> {
        auto it = essenceSizes.find(essence.index);
        return it == essenceSizes.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    };
    // Each collected essence's id, and its display name for when the id names
    // no source entry (an essence without a source mob id), so a finding
    // never counts zero sources.
    struct Collected {
        // ids and fallbackNames grow together in add, one pair per essence. locations is filled
        // separately, because one finding lists none and another caps its list.
        std::vector<std::string> ids;
        std::vector<std::string> fallbackNames;
        std::vector<std::string> locations;
        void add(const AAFParsedEssence &essence, std::string id) {
            ids.push_back(std::move(id));
            fallbackNames.push_back(essenceDisplayName(essence).value_or("Source"));
        }
    };

    Collected noLocation, empty, shortAudio;
    for (const AAFParsedEssence &essence : essences) {
        std::string id = idOf(essence);
        const bool used = usedIDs.count(id) > 0;
        // Both paths must be absent or blank; either one alone counts as a recorded location.
        if (!essence.isEmbedded && used && !trimmedOrNil(essence.originalFilePath) &&
            !trimmedOrNil(essence.usableFilePath))
            noLocation.add(essence, id);
        if (!essence.isEmbedded)
            continue;
        const std::optional<std::int64_t> size = sizeOf(essence);
        if (!size)
            continue;
        if (*size == 0 && used) {
            empty.add(essence, id);
            empty.locations.push_back("essence " + std::to_string(essence.index));
        }
        // Ends the empty case whether or not it was reported, so no essence is counted as both
        // empty and short.
        if (*size < 1)
            continue;
        // Only RIFF-based audio is measured: its data is stored plainly, at
        // least one byte per sample.
        const std::optional<std::string> container = essence.hasBext.value_or(false)
                                                         ? std::optional<std::string>("BWF")
                                                         : audioFileTypeName(essence.type);
        // An unknown type leaves the container without a value, which equals neither name, so it
        // is skipped as well. A bext chunk makes it "BWF" whatever the essence type says.
        if (container != "WAV" && container != "BWF")
            continue;
        // Below 8 bits the rule of one byte per sample no longer holds, and without a positive
        // length there is nothing to compare with.
        if (essence.sampleSizeBits < 8 || essence.lengthSamplesPerChannel < 1)
            continue;
        // A channel count of 0 or less is taken as 1, which keeps the bound at its lowest instead
        // of making it zero or negative.
        const std::int64_t channels = essence.channelCount > 1 ? essence.channelCount : 1;
        // A length no file could hold is not measured rather than wrapped.
        const std::optional<std::int64_t> product =
            checkedMultiply(essence.lengthSamplesPerChannel, channels);
        // With 48,000 samples per channel and 2 channels the bound is 96,000 bytes: 90,000 is
        // reported, 96,000 is not. Bit depth does not raise the bound, so a size under it is too
        // small at any accepted depth.
        if (!product || *size >= *product)
            continue;
        const std::int64_t needed = *product;
        // Tested before add, so the first 24 essences get a location line. Later ones still count:
        // 30 short essences give 24 lines and a title that says 30.
        if (shortAudio.ids.size() < 24)
            shortAudio.locations.push_back("essence " + std::to_string(essence.index) + " \u2014 " +
                                           std::to_string(*size) + " bytes, at least " +
                                           std::to_string(needed) + " needed");
        // The id is moved here because this is its last use in the loop; the earlier add calls
        // copy it.
        shortAudio.add(essence, std::move(id));
    }

    // The order of these blocks is the order of the result, as nothing is sorted here.
    std::vector<Finding> findings;
    if (!noLocation.ids.empty()) {
        FindingAffects affects =
            affectsForSourceMobs(noLocation.ids, sourceMobs, clips, noLocation.fallbackNames);
        // Taken before the call, because `affects` is moved in the same argument list and the
        // order in which arguments are evaluated is not fixed.
        const std::size_t n = affects.sources.size();
        findings.push_back(makeFinding(
            noLocationTexts,
            counted(n, "source file has no recorded location", "source files have no recorded location"),
            std::move(affects), {diagnostic_codes::mediaNoLocation}, {}));
    }
    if (!empty.ids.empty()) {
        FindingAffects affects = affectsForSourceMobs(empty.ids, sourceMobs, clips, empty.fallbackNames);
        const std::size_t n = affects.sources.size();
        findings.push_back(makeFinding(essenceEmptyTexts,
                                       counted(n, "embedded source file contains no audio data",
                                               "embedded source files contain no audio data"),
                                       std::move(affects), {diagnostic_codes::mediaEssenceEmpty},
                                       std::move(empty.locations)));
    }
    if (!shortAudio.ids.empty()) {
        FindingAffects affects =
            affectsForSourceMobs(shortAudio.ids, sourceMobs, clips, shortAudio.fallbackNames);
        // The larger of the two counts, so that essences sharing one source entry are not
        // undercounted: three short essences against one listed source give 3.
        const std::size_t n = std::max(affects.sources.size(), shortAudio.ids.size());
        Finding finding = makeFinding(
            essenceShortTexts,
            counted(n, "embedded source file holds less audio than this AAF says it should",
                    "embedded source files hold less audio than this AAF says they should"),
            std::move(affects), {diagnostic_codes::mediaEssenceShort}, std::move(shortAudio.locations));
        // Replaces the empty consequence from the text set. It uses the same n as the title, so
        // "it" or "them" agrees with the count shown there.
        finding.consequence = std::string("The audio runs out before the edit does. The Clips that use ") +
                              (n == 1 ? "it" : "them") +
                              " will import short, silent at the end, or not at all.";
        findings.push_back(std::move(finding));
    }
    return findings;
}

std::vector<Finding> unresolvedReferenceFindings(const ClipKeySet &unresolvedKeys,
                                                 const std::vector<ClipEntry> &clips) {
    // Pointers into the caller's `clips`, used only within this call. The count, the locations and
    // the affected clips all come from this one list, so they agree.
    std::vector<const ClipEntry *> kept = clipsWithKeys(unresolvedKeys, clips);
    if (kept.empty())
        return {};
    std::vector<std::string> locations;
    // Lists at most 8 Clips by track and clip index. The title still gives the full number: 20
    // unresolved Clips give 8 locations and "20 Clips point at".
    for (std::size_t i = 0; i < kept.size() && i < 8; ++i)
        locations.push_back("Track " + std::to_string(kept[i]->trackIndex) + " Clip " +
                            std::to_string(kept[i]->clipIndex));
    const std::size_t count = kept.size();
    std::vector<Finding> findings;
    findings.push_back(makeFinding(unresolvedTexts,
                                   counted(count, "Clip points at source material this file does not contain",
                                           "Clips point at source material this file does not contain"),
                                   affectsOfClips(kept, {}), {diagnostic_codes::sourceReferenceUnresolved},
                                   std::move(locations)));
    return findings;
}

} // namespace velloc
