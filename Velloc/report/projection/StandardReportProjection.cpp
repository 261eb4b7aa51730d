// The standard report of a readable document: overview, tracks, clips,
// source files, markers, linked media and structural findings.
#include "Corvane/storage/base/UTF8.h"
#include "Velloc/report/projection/ReportProjection.h"

#include "Corvane/storage/base/HugePages.h"
#include "Corvane/storage/base/PathComponent.h"
#include "Velloc/media/LocationReader.h"
#include "Velloc/report/findings/StructuralFindings.h"
#include "Velloc/report/projection/ClipSourceEntries.h"
#include "Velloc/report/projection/RecoveryReportBuilder.h"
#include "Velloc/report/projection/ReportSortOrders.h"
#include "Velloc/report/projection/TimecodeClock.h"
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/InternetDateTime.h"
#include "Velloc/report/text/RateText.h"
#include "Velloc/report/text/TimecodeText.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <variant>

namespace velloc {

namespace {

using corvane::AAFParsedComposition;
using corvane::AAFParsedDocument;
using corvane::AAFParsedRational;
using corvane::AAFParsedTrack;
using corvane::AAFParsedVideoTrack;

// One track of the report, audio or video, in the order of its physical slot.
struct SlotItem {
    std::variant<const AAFParsedTrack *, const AAFParsedVideoTrack *> track;
    std::int64_t physicalSlotIndex;
};

// What one report states every time with: frame timecodes on its clock, or
// clock times when it has none.
struct TimeDisplay {
    AAFParsedRational reportRate;
    std::optional<TimecodeClock> clock;

    // A length of `editUnits` at `rate`.
    std::string text(std::int64_t editUnits, const AAFParsedRational &rate) const {
        return clock ? clock->span(0, editUnits, rate) : clockFromEditUnits(editUnits, rate);
    }
};

// A length and the rate it counts in.
struct Extent {
    std::int64_t editUnits;
    AAFParsedRational rate;
};

// Whether `a` lasts longer than `b`, compared as time exactly; a length at an
// invalid rate lasts no time.
bool lastsLonger(const Extent &a, const Extent &b) {
    const ReducedRatio ra = reducedRatio(a.rate.num, a.rate.den);
    const ReducedRatio rb = reducedRatio(b.rate.num, b.rate.den);
    const bool aValid = ra.num > 0 && ra.den > 0, bValid = rb.num > 0 && rb.den > 0;
    if (!aValid)
        return false;
    if (!bValid)
        return a.editUnits > 0;
    // a × ra.den / ra.num against b × rb.den / rb.num, multiplied out; the
    // rates are reduced 32-bit ones, so the products stay below 2^126.
    return static_cast<__int128>(a.editUnits) * ra.den * rb.num >
           static_cast<__int128>(b.editUnits) * rb.den * ra.num;
}

std::int64_t notNegative(std::int64_t v) {
    return std::max<std::int64_t>(v, 0);
}

std::string trimmedOr(const std::optional<std::string> &text, std::string fallback) {
    return trimmedOrNil(text).value_or(std::move(fallback));
}

std::string audioTrackName(const AAFParsedTrack &track) {
    if (auto name = trimmedOrNil(track.name))
        return *name;
    if (track.physicalTrackNumber)
        return "A" + std::to_string(*track.physicalTrackNumber);
    return "Track " + std::to_string(track.number);
}

std::string videoTrackName(const AAFParsedVideoTrack &track) {
    return trimmedOr(track.name, "V" + std::to_string(track.number));
}

std::int64_t trackChannelCount(const AAFParsedTrack &track) {
    if (track.channelCount > 0)
        return track.channelCount;
    if (track.formatCode == 1 || track.formatCode == 2)
        return track.formatCode;
    std::int64_t widest = 0;
    for (const corvane::AAFParsedClip &clip : track.clips)
        widest = std::max(widest, clip.channelCount);
    return widest >= 2 ? widest : 1;
}

std::vector<std::string> audioFileKinds(const std::vector<corvane::AAFParsedEssence> &essences) {
    std::vector<std::string> kinds;
    auto embedded = [](const corvane::AAFParsedEssence &e) { return e.isEmbedded; };
    if (std::any_of(essences.begin(), essences.end(), embedded))
        kinds.push_back("Embedded");
    if (!std::all_of(essences.begin(), essences.end(), embedded))
        kinds.push_back("Linked");
    return kinds;
}

// The first video track's rate, else the rate the report counts frames at;
// never a sound track's sample rate.
std::optional<std::string> videoFrameRateText(const AAFParsedDocument &document, const TimeDisplay &display) {
    if (!display.clock)
        return std::nullopt;
    if (!document.videoTracks.empty() && document.videoTracks.front().editRate &&
        isPictureRate(*document.videoTracks.front().editRate))
        return frameRateText(*document.videoTracks.front().editRate);
    return frameRateText(display.clock->frameRate);
}

// The distinct values above 0, ascending.
template <class Field>
std::vector<std::int64_t> distinctPositive(const std::vector<corvane::AAFParsedEssence> &essences,
                                           Field field) {
    std::set<std::int64_t> values;
    for (const corvane::AAFParsedEssence &essence : essences)
        if (essence.*field > 0)
            values.insert(essence.*field);
    return {values.begin(), values.end()};
}

std::string timecodeFormat(const AAFParsedComposition &composition, const TimeDisplay &display) {
    const corvane::AAFParsedTimecode &timecode = composition.timecode;
    // Only the 30-frame family runs 1000/1001 slow under drop-frame; a
    // 25-frame timecode flagged drop still passes 25 frames a second, as its
    // clock counts them, and keeps the flag it was written with.
    if (timecode.present && timecode.isDropFrame && timecode.fps % 30 != 0)
        return frameRateText(display.clock ? display.clock->frameRate : timecode.editRate) + " drop";
    if (timecode.present && timecode.isDropFrame) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f fps drop",
                      static_cast<double>(timecode.fps) * 1000.0 / 1001.0);
        return text;
    }
    // The rate frames pass at, which a timecode kept on a sample-rate slot
    // does not state itself.
    if (timecode.present)
        return frameRateText(display.clock ? display.clock->frameRate : timecode.editRate) + " non-drop";
    if (display.clock)
        return frameRateText(display.clock->frameRate);
    return "N/A";
}

SourceProperties sourceProperties(const AAFParsedDocument &document, const std::string &reportName,
                                  const TimeDisplay &display) {
    const AAFParsedComposition &composition = *document.composition;
    const corvane::AAFParsedTimecode &timecode = composition.timecode;
    return SourceProperties{
        .name = reportName,
        .fileType = "AAF File",
        .startTimecode = !timecode.present ? std::nullopt
                         : display.clock   ? std::optional(display.clock->text(display.clock->startFrame))
                                         : std::optional(timecodeString(timecode.startEditUnits, timecode.fps,
                                                                        timecode.isDropFrame)),
        .timecodeFormat = timecodeFormat(composition, display),
        .createdBy = RecoveryReportBuilder::authoredByText(document.identifications),
        .createdAt = createdAtText(document.identifications),
        .audioBitDepths = distinctPositive(document.essences, &corvane::AAFParsedEssence::sampleSizeBits),
        .audioSampleRates = distinctPositive(document.essences, &corvane::AAFParsedEssence::sampleRateHz),
        .audioFileTypes = audioFileKinds(document.essences),
        .videoFrameRate = videoFrameRateText(document, display),
    };
}

// `length` counted in `rate` instead: the units of `rate` that begin before
// its end, so that it never lasts longer than it did. Unchanged when either
// rate is invalid, as nothing can be said of it in the other.
Extent inRate(const Extent &length, const AAFParsedRational &rate) {
    const ReducedRatio from = reducedRatio(length.rate.num, length.rate.den);
    const ReducedRatio to = reducedRatio(rate.num, rate.den);
    if (from.num <= 0 || from.den <= 0 || to.num <= 0 || to.den <= 0)
        return length;
    // Both rates are reduced 32-bit ones, so the products stay below 2^126.
    const __int128 numerator = static_cast<__int128>(length.editUnits) * from.den * to.num;
    const __int128 denominator = static_cast<__int128>(from.num) * to.den;
    return Extent{saturated(flooredQuotient(numerator, denominator)), rate};
}

// `length` is the composition's: its stored length, or its longest track's
// when that lasts longer, in whatever rate that counts in. The report states
// it in the report's rate, the one written beside it.
CompositionSummary compositionSummary(const AAFParsedDocument &document, const std::string &reportName,
                                      const TimeDisplay &display, const Extent &length) {
    const AAFParsedRational &rate = display.reportRate;
    const Extent stated = inRate(length, rate);
    return CompositionSummary{
        .name = reportName,
        .editRate = rationalText(rate),
        .editRateDecimal =
            rate.den == 0 ? 0.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den),
        .lengthEditUnits = notNegative(stated.editUnits),
        .lengthTimecode = display.text(stated.editUnits, stated.rate),
        .trackCount = static_cast<std::int64_t>(document.tracks.size() + document.videoTracks.size()),
        .markerCount = static_cast<std::int64_t>(document.markers.size()),
    };
}

MarkerEntry markerEntry(const corvane::AAFParsedMarker &marker, const TimeDisplay &display) {
    const AAFParsedRational rate = marker.editRate.value_or(display.reportRate);
    const std::string position = display.clock ? display.clock->position(marker.positionEditUnits, rate)
                                               : clockFromEditUnits(marker.positionEditUnits, rate);
    std::optional<std::string> color;
    if (marker.color) {
        // Each component is a 16-bit value; its high byte is written.
        auto high = [](std::int64_t component) { return static_cast<unsigned>((component >> 8) & 0xFF); };
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", high(marker.color->r), high(marker.color->g),
                      high(marker.color->b));
        color = text;
    }
    return MarkerEntry{
        .trackIndex = std::nullopt,
        .name = trimmedOr(marker.comment, "Marker"),
        .comment = joinedNonNil(trimmedOrNil(marker.user), trimmedOrNil(marker.track)),
        .positionEditUnits = notNegative(marker.positionEditUnits),
        .positionTimecode = std::move(position),
        .color = std::move(color),
    };
}

bool isWordSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t characterLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Each word's first character upper-case and the rest lower-case; words are
// separated by spaces, tabs and line breaks, which stay as they are.
std::string capitalisedWords(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isWordSeparator(text[at])) {
            out += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isWordSeparator(text[end]))
            ++end;
        const std::size_t first = std::min(characterLength(static_cast<unsigned char>(text[at])), end - at);
        out += uppercased(text.substr(at, first));
        out += lowercased(text.substr(at + first, end - at - first));
        at = end;
    }
    return out;
}

TrackEntry videoTrackEntry(const AAFParsedVideoTrack &track, std::int64_t index, const TimeDisplay &display) {
    const std::int64_t length = notNegative(track.lengthEditUnits);
    return TrackEntry{
        .index = index,
        .name = videoTrackName(track),
        .kind = "video",
        .channelFormat = "multi",
        .channelCount = 0,
        .lengthEditUnits = length,
        .lengthTimecode = display.text(track.lengthEditUnits, track.editRate.value_or(display.reportRate)),
        .clipCount = track.clipCount,
        .renderedClipCount = 0,
        .fillerCount = 0,
        .unresolvedCount = 0,
    };
}

} // namespace

LinkedMediaEntry ReportProjection::linkedMediaEntry(const corvane::AAFParsedLinkedSource &source,
                                                    const std::set<std::string> &playedMobHexes) {
    // The name, the path and the location shown all come from one reading.
    const std::optional<LocationReading> reading =
        source.path ? std::optional(readLocation(*source.path)) : std::nullopt;
    std::optional<std::string> name;
    if (reading)
        name = trimmedOrNil(reading->fileName);
    if (!name)
        name = trimmedOrNil(source.name);
    std::string kind;
    const std::string lowered = lowercased(source.kind);
    if (lowered == "video")
        kind = "Picture";
    else if (lowered == "audio")
        kind = "Audio";
    else if (!source.kind.empty())
        kind = capitalisedWords(source.kind);
    else
        kind = "Media";
    return LinkedMediaEntry{
        .name = name.value_or("Linked source"),
        .kind = std::move(kind),
        .format = trimmedOrNil(source.container),
        .path = reading ? trimmedOrNil(reading->shown) : std::nullopt,
        .location = reading ? trimmedOrNil(reading->shown) : std::nullopt,
        .usedInTimeline = source.sourceMobID && playedMobHexes.count(source.sourceMobID->hex()) > 0,
    };
}

ReportModel ReportProjection::projectStandardReport(const corvane::AAFParsedDocument &document,
                                                    const std::filesystem::path &file,
                                                    const EssenceSizes &essenceSizes,
                                                    const std::string &runID,
                                                    const ReportIdentity &identity) {
    if (!document.composition)
        throw ReportProjectionError::noComposition();
    const AAFParsedComposition &composition = *document.composition;
    const AAFParsedRational reportRate = composition.timelineEditRate.value_or(composition.lengthEditRate);
    const bool frameDisplay = composition.timelineEditRate.has_value() || composition.timecode.present ||
                              !document.videoTracks.empty();
    const TimeDisplay display{
        .reportRate = reportRate,
        .clock = frameDisplay ? timecodeClock(composition.timecode, reportRate, document.videoTracks)
                              : std::nullopt,
    };
    // A composition lasts as long as its longest track, picture or sound.
    Extent length{composition.lengthEditUnits, composition.lengthEditRate};
    const EssenceMap essences = makeEssenceMap(document.essences);

    // Every clip adds its references' essences, mostly ones met before: a
    // hash set finds those far faster than a tree.
    std::unordered_set<std::int64_t> direct, rendered;
    std::size_t clipEntryCount = 0; // every clip, and the rendered version of those that have one
    for (const AAFParsedTrack &track : document.tracks)
        for (const corvane::AAFParsedClip &clip : track.clips) {
            ++clipEntryCount;
            for (const corvane::AAFParsedSourceReference &reference : clip.sourceReferences)
                direct.insert(reference.essenceIndex);
            // A clip folded into this one (a rendered fade, a sample-accurate
            // edit) still plays its media on the timeline.
            if (clip.absorbedComponents)
                for (const corvane::AAFParsedAbsorbedComponent &absorbed : *clip.absorbedComponents)
                    if (absorbed.essenceIndexes)
                        direct.insert(absorbed.essenceIndexes->begin(), absorbed.essenceIndexes->end());
            if (clip.renderedEffect) {
                ++clipEntryCount;
                for (const corvane::AAFParsedSourceReference &reference :
                     clip.renderedEffect->sourceReferences)
                    rendered.insert(reference.essenceIndex);
            }
        }
    std::set<std::int64_t> renderedOnly;
    for (std::int64_t index : rendered)
        if (!direct.count(index))
            renderedOnly.insert(index);
    auto inTimeline = [&](std::int64_t index) { return direct.count(index) || rendered.count(index); };

    MobIDTexts mobIDs;
    std::vector<SourceMobEntry> sourceMobs;
    sourceMobs.reserve(document.essences.size());
    corvane::adviseHugePages(sourceMobs.data(), sourceMobs.capacity() * sizeof(SourceMobEntry));
    for (const corvane::AAFParsedEssence &essence : document.essences) {
        const auto size = essenceSizes.find(essence.index);
        sourceMobs.push_back(sourceMobEntry(
            essence, size == essenceSizes.end() ? std::nullopt : std::optional<std::int64_t>(size->second),
            renderedOnly.count(essence.index) != 0, inTimeline(essence.index), &mobIDs));
    }
    sortSourceMobEntries(sourceMobs);

    std::vector<SlotItem> slots;
    slots.reserve(document.tracks.size() + document.videoTracks.size());
    for (const AAFParsedTrack &track : document.tracks)
        slots.push_back({&track, track.physicalSlotIndex});
    for (const AAFParsedVideoTrack &track : document.videoTracks)
        slots.push_back({&track, track.physicalSlotIndex});
    std::stable_sort(slots.begin(), slots.end(), [](const SlotItem &a, const SlotItem &b) {
        return a.physicalSlotIndex < b.physicalSlotIndex;
    });

    std::vector<TrackEntry> tracks;
    tracks.reserve(slots.size());
    std::vector<ClipEntry> clips;
    clips.reserve(clipEntryCount);
    corvane::adviseHugePages(clips.data(), clips.capacity() * sizeof(ClipEntry));
    ClipKeySets keySets;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::int64_t index = static_cast<std::int64_t>(i) + 1;
        if (const auto *video = std::get_if<const AAFParsedVideoTrack *>(&slots[i].track)) {
            tracks.push_back(videoTrackEntry(**video, index, display));
            const Extent videoLength{(*video)->lengthEditUnits, (*video)->editRate.value_or(reportRate)};
            if (lastsLonger(videoLength, length))
                length = videoLength;
            continue;
        }
        const AAFParsedTrack &track = *std::get<const AAFParsedTrack *>(slots[i].track);
        std::int64_t end = 0;
        std::int64_t renderedCount = 0;
        for (const corvane::AAFParsedClip &clip : track.clips) {
            fillClipEntry(clips.emplace_back(), clip, index, track.editRate, display.clock, essences, mobIDs);
            keySets.add(clip, index, essences);
            if (clip.renderedEffect) {
                ++renderedCount;
                if (auto entry =
                        renderedClipEntry(clip, index, track.editRate, display.clock, essences, &mobIDs))
                    clips.push_back(std::move(*entry));
            }
            end = std::max(end, saturatingAdd(clip.timelineStartEditUnits, clip.timelineDurationEditUnits));
        }
        if (lastsLonger(Extent{end, track.editRate}, length))
            length = Extent{end, track.editRate};
        const std::int64_t channels = trackChannelCount(track);
        tracks.push_back(TrackEntry{
            .index = index,
            .name = audioTrackName(track),
            .kind = "audio",
            .channelFormat = channelFormatName(channels),
            .channelCount = channels,
            .lengthEditUnits = end,
            .lengthTimecode = display.text(end, track.editRate),
            .clipCount = static_cast<std::int64_t>(track.clips.size()),
            .renderedClipCount = renderedCount,
            .fillerCount = 0,
            .unresolvedCount = 0,
        });
    }

    const Findings::Scope scope = findingsScope(keySets, clips, sourceMobs, document.essences);
    std::vector<Finding> findings = diagnosticFindings(document.diagnostics, document.walkerErrors, scope);
    for (Finding &finding : embeddedMediaFindings(document.essences, essenceSizes, sourceMobs, clips))
        findings.push_back(std::move(finding));
    for (Finding &finding : unresolvedReferenceFindings(keySets.unresolved, clips))
        findings.push_back(std::move(finding));

    std::vector<MarkerEntry> markers;
    markers.reserve(document.markers.size());
    for (const corvane::AAFParsedMarker &marker : document.markers)
        markers.push_back(markerEntry(marker, display));
    // The files the picture clips play; the audio clips' files are the source files above.
    std::set<std::string> playedMobHexes;
    for (const AAFParsedVideoTrack &track : document.videoTracks)
        if (track.clips)
            for (const corvane::AAFParsedVideoClip &clip : *track.clips)
                if (clip.fileMobID)
                    playedMobHexes.insert(clip.fileMobID->hex());
    std::vector<LinkedMediaEntry> linkedMedia;
    linkedMedia.reserve(document.linkedSources.size());
    for (const corvane::AAFParsedLinkedSource &source : document.linkedSources)
        linkedMedia.push_back(linkedMediaEntry(source, playedMobHexes));

    // The name exactly as stored, not trimmed, when it holds anything.
    const std::string reportName = composition.name.empty() ? "Untitled composition" : composition.name;
    return ReportModel{
        .schemaVersion = std::string(reportSchemaVersion),
        .quorrixVersion = std::string(reportQuorrixVersion),
        .runID = runID,
        .runStartedAt = identity.generatedAt,
        .reportKind = ReportKind::standard,
        .reportIdentity = identity,
        .input = InputInfo{.path = corvane::validUTF8(file.native()),
                           .basename = corvane::validUTF8(corvane::lastPathComponent(file.native())),
                           .sizeBytes = notNegative(document.sourceSizeBytes)},
        .sourceProperties = sourceProperties(document, reportName, display),
        .composition = compositionSummary(document, reportName, display, length),
        .summary = ReportSummary{.sourceFiles = summarizeSourceFiles(document.essences, renderedOnly),
                                 .fillerSegments = 0,
                                 .unresolvedSegments = 0},
        .tracks = std::move(tracks),
        .clips = std::move(clips),
        .sourceMobs = std::move(sourceMobs),
        .markers = std::move(markers),
        .linkedMedia = std::move(linkedMedia),
        .findings = sortFindings(std::move(findings)),
        .mediaCheck = MediaCheck::notChecked(),
        .recovery = std::nullopt,
    };
}

} // namespace velloc
