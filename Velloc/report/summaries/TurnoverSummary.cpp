/*
 * Builds the plain-text turnover summary: heading, timeline, formats, linked media, read status
 * and footer, joined in that order. Much of the report model is optional, and the line helpers
 * return no value when a fact is absent, which `labelled` turns into the shared "not reported"
 * text. That keeps an unknown value apart from a real zero. Linked media has the most cases, from
 * no block at all through a running or skipped check to detailed results. The helpers build new
 * text and leave the snapshot unchanged.
 */
#include "Velloc/report/summaries/TurnoverSummary.h"

#include "Velloc/report/text/InternetDateTime.h"
#include "Velloc/report/text/RateText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velloc {

namespace {

// Keeps the line in place when the value is absent, so a reader sees that the fact is unknown
// rather than forgotten.
std::string labelled(std::string_view label, const std::optional<std::string> &value) {
    return std::string(label) + (value ? *value : std::string(notReportedText));
}

// The cleaned text, or none when nothing is left of it.
std::optional<std::string> cleaned(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string line = singleLine(*text);
    if (line.empty())
        return std::nullopt;
    return line;
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// Builds digits from the right, since std::to_string has no 128-bit form. Each remainder is
// negated, not the whole value, because the lowest 128-bit number has no positive counterpart: -42
// yields 2, then 4, then the sign. Testing at the end of the loop makes zero print as "0".
std::string decimal(__int128 value) {
    const bool negative = value < 0;
    std::string digits;
    do {
        const int digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    } while (value != 0);
    return negative ? "-" + digits : digits;
}

// Just 1 takes the singular, so 0 gives "0 files".
std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string sampleRateText(std::int64_t hertz) {
    return kilohertzText(hertz) + " kHz";
}

// Ignores case. Lowercasing with the root locale keeps the answer independent of the user's
// language; under Turkish rules "PICTURE" would not become "picture".
bool isPicture(const LinkedMediaEntry &entry) {
    icu::UnicodeString kind = icu::UnicodeString::fromUTF8(
        icu::StringPiece(entry.kind.data(), static_cast<int32_t>(entry.kind.size())));
    kind.toLower(icu::Locale::getRoot());
    return kind == icu::UnicodeString(u"picture");
}

// The Sequence line is always present, with "not reported" text if need be, while author and
// creation date appear just when some text is left after cleaning. The preparer name is used as
// given and must already be a single line.
SummaryBlock headingBlock(const ReportModel &model, std::string_view preparerName) {
    SummaryBlock block{"AAF TURNOVER SUMMARY", "",
                       "File: " + singleLine(model.input.basename) + " \u00B7 " +
                           fileSizeText(model.input.sizeBytes)};
    if (!preparerName.empty())
        block.push_back("Prepared by: " + std::string(preparerName));
    const auto sequence = model.composition ? cleaned(model.composition->name) : std::nullopt;
    block.push_back(labelled("Sequence: ", sequence));
    if (model.sourceProperties) {
        if (const auto author = cleaned(model.sourceProperties->createdBy))
            block.push_back("Authored by: " + *author);
        if (const auto created = cleaned(model.sourceProperties->createdAt))
            block.push_back("AAF created: " + *created);
    }
    return block;
}

// Every fact here keeps its line even when unknown, except rendered versions, which appear from a
// count of one upwards.
SummaryBlock timelineBlock(const ReportModel &model) {
    const auto &properties = model.sourceProperties;
    SummaryBlock block;
    block.push_back(
        labelled("Frame rate: ", properties ? frameRateLine(properties->timecodeFormat) : std::nullopt));
    block.push_back(labelled("Start: ", properties ? cleaned(properties->startTimecode) : std::nullopt));
    block.push_back(labelled("Duration: ",
                             model.composition ? cleaned(model.composition->lengthTimecode) : std::nullopt));
    block.push_back(labelled("Tracks: ", tracksLine(model.tracks)));
    if (model.clips) {
        // Rendered clips are taken out of the Clip count and given their own line: ten entries
        // with three rendered give "Clips: 7" and "Rendered versions: 3".
        const auto rendered = std::count_if(model.clips->begin(), model.clips->end(),
                                            [](const ClipEntry &clip) { return clip.isRendered; });
        const auto clips = static_cast<std::ptrdiff_t>(model.clips->size()) - rendered;
        block.push_back("Clips: " + std::to_string(clips));
        if (rendered >= 1)
            block.push_back("Rendered versions: " + std::to_string(rendered));
    } else {
        // No clip list means the count is unknown. An empty list takes the branch above and prints
        // 0.
        block.push_back(labelled("Clips: ", std::nullopt));
    }
    block.push_back(labelled("Markers: ", model.markers ? std::optional(std::to_string(model.markers->size()))
                                                        : std::nullopt));
    return block;
}

SummaryBlock formatsBlock(const ReportModel &model) {
    const auto &properties = model.sourceProperties;
    std::optional<std::string> rates;
    std::optional<std::string> depths;
    // An empty list of rates is treated like an absent one, so the line says "not reported" rather
    // than ending after its label. Bit depths follow the same rule.
    if (properties && !properties->audioSampleRates.empty()) {
        std::vector<std::string> parts;
        for (const auto rate : properties->audioSampleRates)
            parts.push_back(sampleRateText(rate));
        rates = joined(parts, ", ");
    }
    if (properties && !properties->audioBitDepths.empty()) {
        std::vector<std::string> parts;
        for (const auto depth : properties->audioBitDepths)
            parts.push_back(std::to_string(depth) + "-bit");
        depths = joined(parts, ", ");
    }
    SummaryBlock block{
        labelled("Sample rates: ", rates), labelled("Bit depths: ", depths),
        labelled("Channel formats: ", channelFormatsLine(model.tracks)),
        labelled("Source files: ",
                 sourceFilesLine(model.summary ? std::optional(model.summary->sourceFiles) : std::nullopt))};
    if (model.linkedMedia) {
        // Picture entries are counted from the linked-media list itself, separately from the
        // source file totals above.
        const auto pictures = std::count_if(model.linkedMedia->begin(), model.linkedMedia->end(), isPicture);
        if (pictures >= 1)
            block.push_back("Picture references: " + std::to_string(pictures));
    }
    return block;
}

} // namespace

// The opening line depends on findings of the family "Reading" alone. Findings of other families
// leave it unchanged but are still listed beneath it.
SummaryBlock readStatusLine(const std::vector<Finding> &findings) {
    const bool unreadable = std::any_of(findings.begin(), findings.end(),
                                        [](const Finding &finding) { return finding.family == "Reading"; });
    SummaryBlock block{unreadable ? "Read status: Parts of this AAF could not be read"
                                  : "Read status: No issues reported while reading this AAF"};
    // Appended to this block rather than returned as another, so no blank line separates the
    // status from its findings.
    for (std::string &line : findingsBlock(findings))
        block.push_back(std::move(line));
    return block;
}

// Shortens the two known forms: "29.97 fps drop" becomes "29.97 DF" and "25 fps non-drop" becomes
// "25 ND". Any other wording is returned cleaned but otherwise unchanged, so an unexpected format
// is not lost.
std::optional<std::string> frameRateLine(const std::optional<std::string> &timecodeFormat) {
    const auto text = cleaned(timecodeFormat);
    if (!text)
        return std::nullopt;
    std::vector<std::string_view> pieces;
    // The pieces are views into `text`, which therefore has to outlive them and stay unmodified.
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const auto piece = rest.substr(0, space);
        // Two spaces in a row produce an empty piece; dropping it keeps the count of three
        // reliable.
        if (!piece.empty())
            pieces.push_back(piece);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    if (pieces.size() == 3 && pieces[1] == "fps") {
        if (pieces[2] == "non-drop")
            return std::string(pieces[0]) + " ND";
        if (pieces[2] == "drop")
            return std::string(pieces[0]) + " DF";
    }
    return text;
}

// No list gives no value, and an empty list gives "0". Otherwise tracks are counted by kind and
// kinds without tracks are left out, as in "8 audio, 1 video".
std::optional<std::string> tracksLine(const std::optional<std::vector<TrackEntry>> &tracks) {
    if (!tracks)
        return std::nullopt;
    if (tracks->empty())
        return "0";
    std::int64_t audio = 0;
    std::int64_t video = 0;
    std::int64_t other = 0;
    for (const TrackEntry &track : *tracks) {
        if (track.kind == "audio")
            ++audio;
        else if (track.kind == "video")
            ++video;
        else
            ++other;
    }
    std::vector<std::string> parts;
    const std::array<std::pair<std::int64_t, const char *>, 3> kinds{
        {{audio, " audio"}, {video, " video"}, {other, " other"}}};
    for (const auto &[count, name] : kinds) {
        if (count >= 1)
            parts.push_back(std::to_string(count) + name);
    }
    return joined(parts, ", ");
}

// Groups audio tracks by format, in order of first appearance: Mono, Stereo, Mono gives "2 Mono, 1
// Stereo".
std::optional<std::string> channelFormatsLine(const std::optional<std::vector<TrackEntry>> &tracks) {
    if (!tracks)
        return std::nullopt;
    std::vector<std::pair<std::string, std::int64_t>> formats;
    for (const TrackEntry &track : *tracks) {
        if (track.kind != "audio")
            continue;
        // Cleaned before the comparison, so names that differ just in stray control characters at
        // their ends share one count.
        std::string format = singleLine(track.channelFormat);
        const auto known = std::find_if(formats.begin(), formats.end(),
                                        [&](const auto &entry) { return entry.first == format; });
        if (known != formats.end())
            ++known->second;
        else
            formats.emplace_back(std::move(format), 1);
    }
    // Tracks may exist without any audio among them; the line then reads as not reported.
    if (formats.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    for (const auto &[format, count] : formats)
        parts.push_back(std::to_string(count) + " " + format);
    return joined(parts, ", ");
}

// With 12 files, 5 embedded, 4 linked and 2 rendered, the remainder is 3 and the text is "12 (5
// embedded, 4 linked, 3 unknown); 2 of these are rendered versions".
std::optional<std::string> sourceFilesLine(const std::optional<SourceFilesSummary> &sourceFiles) {
    if (!sourceFiles)
        return std::nullopt;
    const SourceFilesSummary &files = *sourceFiles;
    std::vector<std::string> parts;
    if (files.embedded >= 1)
        parts.push_back(std::to_string(files.embedded) + " embedded");
    if (files.linked >= 1)
        parts.push_back(std::to_string(files.linked) + " linked");
    // The counts come back from JSON that may have been edited; in 128 bits
    // no sum or difference of them can overflow.
    const __int128 unknown = static_cast<__int128>(files.count) - files.embedded - files.linked;
    // The remainder turns negative when the parts exceed the total; the unknown part is then left
    // out and the total printed as recorded.
    if (unknown > 0)
        parts.push_back(decimal(unknown) + " unknown");
    std::string text = std::to_string(files.count);
    if (!parts.empty())
        text += " (" + joined(parts, ", ") + ")";
    if (files.rendered >= 1)
        text += "; " + std::to_string(files.rendered) + " of these are rendered versions";
    return text;
}

// Lists the check's non-zero counts, separated by "; ". With 3 readable and 1 not found it reads
// "3 recorded locations readable; 1 not found in checked locations".
std::string linkedFileAvailabilityLine(const MediaCheck &mediaCheck, std::string_view timeZone) {
    const MediaCheckCounts &counts = mediaCheck.counts;
    std::vector<std::string> parts;
    if (counts.readable >= 1)
        parts.push_back(std::to_string(counts.readable) + " recorded " +
                        (counts.readable == 1 ? "location" : "locations") + " readable");
    if (counts.filenameMatch >= 1)
        parts.push_back(counted(counts.filenameMatch, "filename", "filenames") +
                        " found in the checked folders; media identity not verified");
    if (counts.notFound >= 1)
        parts.push_back(std::to_string(counts.notFound) + " not found in checked locations");
    if (counts.unreadable >= 1)
        parts.push_back(std::to_string(counts.unreadable) + " could not be read");
    if (counts.ambiguous >= 1)
        parts.push_back(std::to_string(counts.ambiguous) + " matched more than one file");
    // "Nothing to check" needs all six counts to be below one, which is why this test follows the
    // others and comes before the notes that are not counts.
    if (counts.uncheckable >= 1)
        parts.push_back(std::to_string(counts.uncheckable) + " could not be checked");
    else if (parts.empty())
        parts.push_back("Nothing to check");
    // Added even after "Nothing to check", since a check that stopped early may have missed files.
    if (mediaCheck.limitReached || mediaCheck.incomplete)
        parts.push_back("results incomplete");
    // Files that no Clip uses form one part of their own, with their details in parentheses, so
    // they do not mix with the counts above.
    if (mediaCheck.notInTimeline && mediaCheck.notInTimeline->total >= 1) {
        const NotInTimelineSummary &unused = *mediaCheck.notInTimeline;
        std::string part =
            "also refers to " + counted(unused.total, "file", "files") + " that no Clip in the timeline uses";
        std::vector<std::string> details;
        const std::array<std::pair<std::int64_t, const char *>, 5> subParts{{
            {unused.found, " found"},
            {unused.notFound, " not found"},
            {unused.notChecked, " not checked"},
            {unused.other, " could not be read or matched more than one file"},
            {unused.picture, " of them picture"},
        }};
        for (const auto &[count, what] : subParts) {
            if (count >= 1)
                details.push_back(std::to_string(count) + what);
        }
        if (!details.empty())
            part += " (" + joined(details, ", ") + ")";
        parts.push_back(std::move(part));
    }
    if (mediaCheck.checkedAt) {
        // A time that cannot be parsed is left out, and the rest of the line still stands.
        if (const auto checkedAt = parseInternetDateTime(*mediaCheck.checkedAt, DateTimeLetters::upperOnly))
            parts.push_back("checked at " + summaryTimeText(*checkedAt, timeZone));
    }
    return "Linked-file availability: " + joined(parts, "; ");
}

// Returns no value when the AAF links no media, and the summary then has no such block. The cases
// after that run from least to most known: check running, not checked, lines prepared by the
// check, and finally a line built from its counts.
std::optional<SummaryBlock> linkedMediaLines(const ReportSnapshot &snapshot, std::string_view timeZone) {
    const ReportModel &model = snapshot.model;
    // Either sign of linked media is enough, because both the summary and the media list may be
    // absent.
    const bool linksMedia = (model.summary && model.summary->sourceFiles.linked >= 1) ||
                            (model.linkedMedia && !model.linkedMedia->empty());
    if (!linksMedia)
        return std::nullopt;
    // Tested before any result is read, so counts from an unfinished check are not shown as final.
    if (snapshot.checkInProgress)
        return SummaryBlock{"Linked media: check in progress; results incomplete"};
    const MediaCheck &check = snapshot.mediaCheck;
    if (check.state == "not_checked")
        return SummaryBlock{"Linked media: not checked"};
    // Both lines are needed for this form. If one is absent, the counts are used instead, and a
    // line for unused media is not shown by itself.
    if (check.usedLine && check.searchedLine) {
        // These lines are made by the check as single lines already.
        SummaryBlock block{"Linked media used on the timeline: " + *check.usedLine};
        if (check.notUsedLine)
            block.push_back("Linked media not used on the timeline: " + *check.notUsedLine);
        block.push_back("Locations searched: " + *check.searchedLine);
        return block;
    }
    return SummaryBlock{linkedFileAvailabilityLine(check, timeZone)};
}

// The linked-media block is added just when there is one, and the read status and the footer
// always close the text.
std::string turnoverSummary(const ReportSnapshot &snapshot, std::string_view preparerName, SummaryDate date,
                            std::string_view timeZone, std::string_view appVersion) {
    const ReportModel &model = snapshot.model;
    std::vector<SummaryBlock> blocks{headingBlock(model, preparerName), timelineBlock(model),
                                     formatsBlock(model)};
    if (auto linked = linkedMediaLines(snapshot, timeZone))
        blocks.push_back(std::move(*linked));
    blocks.push_back(readStatusLine(snapshot.findings));
    blocks.push_back(generatedByBlock(date, timeZone, appVersion));
    return joinSummaryBlocks(blocks);
}

} // namespace velloc
