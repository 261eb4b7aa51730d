/*
 * Turns parsed clips and essences into the report's clip and source mob rows, and sorts clips with
 * source problems into key sets. `EssenceMap` must exist first, because references are resolved
 * through their essence index. In a row, the first reference decides the source name, mob id and
 * source times, while later ones can add further ids. Source times are computed as exact 128-bit
 * fractions and come as a pair or not at all. `EssenceMap` and `MobIDTexts` keep the addresses of
 * essences, so the essence vector must stay in place while they are in use.
 */
#include "Velloc/report/projection/ClipSourceEntries.h"

#include "Velloc/media/LocationReader.h"
#include "Velloc/report/text/CheckedArithmetic.h"
#include "Velloc/report/text/RateText.h"
#include "Velloc/report/text/TimecodeText.h"
#include "Velloc/report/text/UnicodeText.h"

#include <algorithm>
#include <unordered_set>

namespace velloc {

using corvane::AAFParsedClip;
using corvane::AAFParsedEssence;
using corvane::AAFParsedRational;
using corvane::AAFParsedSourceReference;

namespace {

// A negative index means that the reference leads to no essence. Callers get the same null for an
// index that the map does not hold, and so need one test for both.
const AAFParsedEssence *findEssence(const EssenceMap &essences, std::int64_t index) {
    return index < 0 ? nullptr : essences.find(index);
}

// The essence that the first reference leads to, if any.
const AAFParsedEssence *firstReferenceEssence(const std::vector<AAFParsedSourceReference> &references,
                                              const EssenceMap &essences) {
    return references.empty() ? nullptr : findEssence(essences, references.front().essenceIndex);
}

// The cache is optional: with a null `mobIDs` the text is made anew on each call, with the same
// content.
CompactText hexOf(const corvane::AAFParsedMobID &id, MobIDTexts *mobIDs) {
    return mobIDs ? mobIDs->hex(id) : CompactText(id.hex());
}

// The first reference's own source mob id, else that of the essence it leads
// to (`essence`, the first reference's), else the empty text.
CompactText primarySourceMobID(const std::vector<AAFParsedSourceReference> &references,
                               const AAFParsedEssence *essence, MobIDTexts *mobIDs) {
    if (references.empty())
        return {};
    const bool essenceHasID = essence && essence->sourceMobID;
    if (const std::optional<corvane::AAFParsedMobID> &own = references.front().sourceMobID) {
        // Mostly the reference names its essence's own mob: that text is
        // kept by the essence, which is cheaper to find than by the id.
        if (mobIDs && essenceHasID && *own == *essence->sourceMobID)
            return mobIDs->essenceHex(*essence);
        return hexOf(*own, mobIDs);
    }
    if (essenceHasID)
        return mobIDs ? mobIDs->essenceHex(*essence) : CompactText(essence->sourceMobID->hex());
    return {};
}

struct TimelineTimes {
    std::string in;
    std::string out;
    std::string duration;
};

// The in, out and duration texts of a clip that starts at `start` and lasts
// `duration` edit units of the track rate: frame timecodes on the report's
// clock (the duration is the out less the in, in frames), else clock times.
TimelineTimes timelineTimes(std::int64_t start, std::int64_t duration, AAFParsedRational trackRate,
                            const std::optional<TimecodeClock> &clock) {
    // Worked out once, so that the out text and the span are based on the same end.
    const std::int64_t end = saturatingAdd(start, duration);
    if (clock)
        return {clock->position(start, trackRate), clock->position(end, trackRate),
                clock->span(start, end, trackRate)};
    return {clockFromEditUnits(start, trackRate), clockFromEditUnits(end, trackRate),
            clockFromEditUnits(duration, trackRate)};
}

// Absent and zero differ: no fade, or one without a duration, gives nothing, while a negative
// duration such as -5 is reported as 0.
std::optional<std::int64_t> fadeEditUnits(const corvane::AAFParsedFadeEnvelope &fade) {
    if (!fade.present || !fade.durationEditUnits)
        return std::nullopt;
    return std::max<std::int64_t>(*fade.durationEditUnits, 0);
}

// The parts every entry of one clip shares, its own and its rendered version,
// written into a value-initialised entry.
void setTimeline(ClipEntry &entry, const AAFParsedClip &clip, std::int64_t slotIndex,
                 AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock) {
    const std::int64_t start = clip.timelineStartEditUnits;
    const std::int64_t end = saturatingAdd(start, clip.timelineDurationEditUnits);
    TimelineTimes times = timelineTimes(start, clip.timelineDurationEditUnits, trackRate, clock);
    entry.trackIndex = slotIndex;
    entry.clipIndex = clip.clipIndex;
    // Only the edit unit numbers are held at 0 or above; the texts come from the raw values. A
    // clip with start -10 and duration 30 gets 0 and 20 here, while its in text is made from -10.
    entry.inEditUnits = std::max<std::int64_t>(start, 0);
    entry.outEditUnits = std::max<std::int64_t>(end, 0);
    entry.inTimecode = std::move(times.in);
    entry.outTimecode = std::move(times.out);
    entry.durationTimecode = std::move(times.duration);
    entry.fadeInEditUnits = fadeEditUnits(*clip.fadeIn);
    entry.fadeOutEditUnits = fadeEditUnits(*clip.fadeOut);
    // `renderedClipEntry` sets this to true for its own row, and has to do so after this call.
    entry.isRendered = false;
}

void setSourceTimecodes(ClipEntry &entry, const AAFParsedEssence *essence, std::int64_t sourceStart,
                        std::int64_t duration, AAFParsedRational trackRate,
                        const std::optional<TimecodeClock> &clock) {
    // Without an essence there is no sample origin or rate to count from, so both fields stay
    // unset.
    if (!essence)
        return;
    if (auto range = sourceTimecodeRange(essence->sourceOriginSamples, essence->sampleRateHz, sourceStart,
                                         duration, trackRate, clock)) {
        entry.sourceInTimecode = std::move(range->in);
        entry.sourceOutTimecode = std::move(range->out);
    }
}

} // namespace

// Makes the text on the first request and returns the stored one from then on. `essenceHex` keeps
// the address of the result, so `texts_` has to be a container that does not move its values as it
// grows.
const CompactText &MobIDTexts::hex(const corvane::AAFParsedMobID &id) {
    auto found = texts_.find(id);
    if (found == texts_.end())
        found = texts_.emplace(id, CompactText(id.hex())).first;
    return found->second;
}

MobIDTexts::EssenceTexts &MobIDTexts::essenceTexts(const AAFParsedEssence &essence) {
    // The key is the address of the essence, not its index or mob id: a copy of the same essence
    // gets a record of its own, and an essence that moves leaves a stale key behind.
    auto found = essences_.find(&essence);
    // The name is worked out at once, but the hex pointer starts as null, because an essence need
    // not have a mob id. An essence without a usable name is stored too, so the search for one is
    // not repeated.
    if (found == essences_.end())
        found = essences_.emplace(&essence, EssenceTexts{essenceDisplayName(essence), nullptr}).first;
    return found->second;
}

const std::optional<CompactText> &MobIDTexts::displayName(const AAFParsedEssence &essence) {
    return essenceTexts(essence).name;
}

// The caller must know that `sourceMobID` is set, as `primarySourceMobID` does through
// `essenceHasID`. After the first call the text is reached through the stored pointer, with no
// lookup by id.
const CompactText &MobIDTexts::essenceHex(const AAFParsedEssence &essence) {
    EssenceTexts &texts = essenceTexts(essence);
    if (!texts.hex)
        texts.hex = &hex(*essence.sourceMobID); // the map's values stay where they are
    return *texts.hex;
}

// Sorts by index, folds duplicates, then sees whether an index can serve as a position. Indexes 2,
// 0, 1, 2 sort to 0, 1, 2, 2, and the fold leaves three entries, with the later essence for index
// 2.
EssenceMap::EssenceMap(const std::vector<AAFParsedEssence> &essences) {
    byIndex_.reserve(essences.size());
    for (const AAFParsedEssence &essence : essences)
        byIndex_.emplace_back(essence.index, &essence);
    // Stable, so that of two with one index the later stays last, and is kept.
    std::stable_sort(byIndex_.begin(), byIndex_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Compacts in place: `kept` counts the entries settled so far and never runs ahead of `i`, so
    // a slot is overwritten only once it has been read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < byIndex_.size(); ++i) {
        if (kept != 0 && byIndex_[kept - 1].first == byIndex_[i].first)
            byIndex_[kept - 1] = byIndex_[i];
        else
            byIndex_[kept++] = byIndex_[i];
    }
    byIndex_.resize(kept);
    // Dense means that the indexes are exactly 0, 1, 2 and so on. This must be tested after the
    // fold, since a duplicate would shift the positions. Indexes 0, 1, 3 fail at `i` = 2 and leave
    // `find` to search.
    for (std::size_t i = 0; i < byIndex_.size() && dense_; ++i)
        dense_ = byIndex_[i].first == static_cast<std::int64_t>(i);
}

const AAFParsedEssence *EssenceMap::find(std::int64_t index) const {
    // In a dense map the index is the position. The sign needs its own test, because the cast
    // would turn -1 into a huge unsigned number.
    if (dense_)
        return index >= 0 && static_cast<std::uint64_t>(index) < byIndex_.size()
                   ? byIndex_[static_cast<std::size_t>(index)].second
                   : nullptr;
    // The search stops at the first entry not below `index`, which for a gap is the next higher
    // one, so the key is compared again: among 0, 1, 3 a search for 2 lands on 3 and gives null.
    const auto at = std::lower_bound(byIndex_.begin(), byIndex_.end(), index,
                                     [](const auto &entry, std::int64_t i) { return entry.first < i; });
    return at != byIndex_.end() && at->first == index ? at->second : nullptr;
}

EssenceMap makeEssenceMap(const std::vector<AAFParsedEssence> &essences) {
    return EssenceMap(essences);
}

// Tries the essence's name, then the file name within its original path, then its unique name.
// `trimmedOrNil` decides at each step whether there is a text to use; if not, the next source gets
// its turn.
std::optional<std::string> essenceDisplayName(const AAFParsedEssence &essence) {
    if (auto name = trimmedOrNil(essence.name))
        return name;
    if (essence.originalFilePath)
        if (auto fileName = trimmedOrNil(readLocation(*essence.originalFilePath).fileName))
            return fileName;
    return trimmedOrNil(essence.uniqueName);
}

// Also true for an empty list, where `all_of` has nothing to refute it. `ClipKeySets::add`
// therefore files a clip without references as unresolved.
bool referencesAllUnresolved(const std::vector<AAFParsedSourceReference> &references) {
    return std::all_of(references.begin(), references.end(), [](const AAFParsedSourceReference &reference) {
        return reference.essenceIndex < 0 && !reference.sourceMobID;
    });
}

std::optional<std::vector<std::string>>
otherSourceMobIDs(const std::vector<AAFParsedSourceReference> &references,
                  std::string_view primarySourceMobID, const EssenceMap &essences, MobIDTexts *mobIDs) {
    // The first reference is the primary one, so further ids need at least two.
    if (references.size() < 2)
        return std::nullopt;
    std::vector<std::string> taken;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 1; i < references.size(); ++i) {
        const AAFParsedSourceReference &reference = references[i];
        std::string id;
        if (reference.sourceMobID)
            id = hexOf(*reference.sourceMobID, mobIDs).str();
        else if (const AAFParsedEssence *essence = findEssence(essences, reference.essenceIndex);
                 essence && essence->sourceMobID)
            id = hexOf(*essence->sourceMobID, mobIDs).str();
        // With primary A, the references A, B, B, A leave just B, and the ids that stay keep the
        // order in which they first appear. `insert` copies `id`, which leaves the original free
        // to be moved into `taken`.
        if (id.empty() || id == primarySourceMobID || !seen.insert(id).second)
            continue;
        taken.push_back(std::move(id));
    }
    // No ids are reported as no value rather than as an empty list, the same as for a single
    // reference.
    if (taken.empty())
        return std::nullopt;
    return taken;
}

namespace {

using I128 = __int128;

std::optional<I128> checkedProduct(I128 a, I128 b) {
    I128 r = 0;
    // The builtin reports overflow through its return value, whereas overflow in a plain signed
    // product would be undefined behaviour.
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// An instant of the source as exact seconds, numerator ÷ denominator (the
// denominator above 0).
struct SourceSeconds {
    I128 numerator;
    I128 denominator;
};

// origin ÷ sampleRate + editUnits × d ÷ n seconds, in exact integer
// arithmetic; nothing when a product leaves the 128-bit range.
std::optional<SourceSeconds> sourceSeconds(std::int64_t origin, std::int64_t sampleRate,
                                           std::int64_t editUnits, const ReducedRatio &track) {
    // seconds = (origin × n + editUnits × d × sampleRate) ÷ (sampleRate × n)
    const auto originPart = checkedProduct(origin, track.num);
    const auto unitsPart = checkedProduct(static_cast<I128>(editUnits) * track.den, sampleRate);
    if (!originPart || !unitsPart)
        return std::nullopt;
    I128 numerator = 0;
    if (__builtin_add_overflow(*originPart, *unitsPart, &numerator))
        return std::nullopt;
    // Origin 48000 at 48000 Hz and 50 edit units on a 25/1 track: 48000 × 25 + 50 × 1 × 48000 =
    // 3600000, over 48000 × 25 = 1200000, which is 3 seconds. The denominator is above 0 because
    // `sourceTimecodeRange` has already turned away a sample rate below 1 and a track rate that is
    // not positive.
    return SourceSeconds{numerator, static_cast<I128>(sampleRate) * track.num};
}

// `seconds` × rate.num ÷ rate.den, rounded as `divide` rounds; nothing
// outside the 64-bit range.
std::optional<std::int64_t> countAt(const SourceSeconds &seconds, const ReducedRatio &rate,
                                    I128 (*divide)(I128, I128)) {
    // Both sides are multiplied first and divided once, so rounding happens in a single place.
    // 3600000 ÷ 1200000 seconds at 25/1 becomes 90000000 ÷ 1200000, which is frame 75.
    const auto numerator = checkedProduct(seconds.numerator, rate.num);
    const auto denominator = checkedProduct(seconds.denominator, rate.den);
    if (!numerator || !denominator)
        return std::nullopt;
    const I128 v = divide(*numerator, *denominator);
    // Tested while the value is still 128 bits wide; after the cast nothing would show that it did
    // not fit.
    if (v > int64Max || v < int64Min)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Built-in division cuts toward zero: -3 ÷ 2 gives -1, where a floor gives -2. It is a named
// function so that `countAt` can take it as its rounding rule.
I128 truncatedQuotient(I128 n, I128 d) {
    return n / d;
}

// The source's time at `editUnits` as the timeline states its times: the
// frame that contains the instant on the report's clock, or the clock time
// with its milliseconds cut as the timeline's are.
std::optional<std::string> sourceTimeText(std::int64_t origin, std::int64_t sampleRate,
                                          std::int64_t editUnits, const ReducedRatio &track,
                                          const std::optional<TimecodeClock> &clock,
                                          const ReducedRatio &frameRate) {
    const auto seconds = sourceSeconds(origin, sampleRate, editUnits, track);
    if (!seconds)
        return std::nullopt;
    if (!clock) {
        // The instant is counted in whole milliseconds, which then serve as edit units of a 1000/1
        // rate: 3 seconds become 3000 units.
        const auto ms = countAt(*seconds, ReducedRatio{1000, 1}, truncatedQuotient);
        return ms ? std::optional(clockFromEditUnits(*ms, AAFParsedRational(1000, 1))) : std::nullopt;
    }
    // Floored, so that an instant before zero stays in the frame that contains it: half a frame
    // before zero is frame -1, not 0.
    const auto frame = countAt(*seconds, frameRate, flooredQuotient);
    // The source's own timecode: numbered like the composition's, from its
    // own origin rather than the composition's start.
    return frame ? std::optional(timecodeString(*frame, clock->fps, clock->dropFrame)) : std::nullopt;
}

} // namespace

std::optional<SourceTimecodeRange>
sourceTimecodeRange(std::optional<std::int64_t> sourceOriginSamples, std::int64_t sampleRateHz,
                    std::int64_t sourceStartEditUnits, std::int64_t durationEditUnits,
                    AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock) {
    // An origin of 0 is a real value and passes; only a missing one ends here. The sample rate
    // becomes part of the denominator, so it has to be at least 1.
    if (!sourceOriginSamples || sampleRateHz < 1)
        return std::nullopt;
    const ReducedRatio track = reducedRatio(trackRate.num, trackRate.den);
    if (track.num <= 0 || track.den <= 0)
        return std::nullopt;
    // Without a clock `sourceTimeText` does not look at the frame rate, so 1/1 merely fills the
    // parameter.
    ReducedRatio frameRate{1, 1};
    if (clock) {
        frameRate = reducedRatio(clock->frameRate.num, clock->frameRate.den);
        if (frameRate.num <= 0 || frameRate.den <= 0)
            return std::nullopt;
    }
    auto in =
        sourceTimeText(*sourceOriginSamples, sampleRateHz, sourceStartEditUnits, track, clock, frameRate);
    auto out =
        sourceTimeText(*sourceOriginSamples, sampleRateHz,
                       saturatingAdd(sourceStartEditUnits, durationEditUnits), track, clock, frameRate);
    // If one end cannot be stated, both are dropped, so a row does not show an in without an out.
    if (!in || !out)
        return std::nullopt;
    return SourceTimecodeRange{std::move(*in), std::move(*out)};
}

ClipEntry clipEntry(const AAFParsedClip &clip, std::int64_t slotIndex, AAFParsedRational trackRate,
                    const std::optional<TimecodeClock> &clock, const EssenceMap &essences) {
    ClipEntry entry{};
    // This cache lives for one call. Code that makes many rows gains from calling `fillClipEntry`
    // with one shared `MobIDTexts`, which reuses the texts from clip to clip.
    MobIDTexts mobIDs;
    fillClipEntry(entry, clip, slotIndex, trackRate, clock, essences, mobIDs);
    return entry;
}

void fillClipEntry(ClipEntry &entry, const AAFParsedClip &clip, std::int64_t slotIndex,
                   AAFParsedRational trackRate, const std::optional<TimecodeClock> &clock,
                   const EssenceMap &essences, MobIDTexts &mobIDs) {
    // Several fields below are written only when there is something to write, so an entry used
    // before would keep texts of its previous clip.
    setTimeline(entry, clip, slotIndex, trackRate, clock);
    const AAFParsedEssence *essence = firstReferenceEssence(clip.sourceReferences, essences);
    // The clip's own name gets no fallback: without one the field stays empty, even when the
    // source has a file name.
    entry.name = trimmedOrNil(clip.name);
    if (essence)
        entry.sourceFileName = mobIDs.displayName(*essence);
    if (entry.sourceFileName)
        entry.sourceBasename = *entry.sourceFileName;
    entry.sourceMobID = primarySourceMobID(clip.sourceReferences, essence, &mobIDs);
    // Has to follow the line that sets `sourceMobID`, since that is the id to leave out of this
    // list.
    entry.otherSourceMobIDs =
        otherSourceMobIDs(clip.sourceReferences, entry.sourceMobID.view(), essences, &mobIDs);
    setSourceTimecodes(entry, essence, clip.sourceStartEditUnits, clip.timelineDurationEditUnits, trackRate,
                       clock);
}

std::optional<ClipEntry> renderedClipEntry(const AAFParsedClip &clip, std::int64_t slotIndex,
                                           AAFParsedRational trackRate,
                                           const std::optional<TimecodeClock> &clock,
                                           const EssenceMap &essences, MobIDTexts *mobIDs) {
    if (!clip.renderedEffect)
        return std::nullopt;
    const corvane::AAFParsedRenderedEffect &effect = *clip.renderedEffect;
    ClipEntry entry{};
    setTimeline(entry, clip, slotIndex, trackRate, clock);
    const AAFParsedEssence *essence = firstReferenceEssence(effect.sourceReferences, essences);
    std::optional<std::string> display = essence ? essenceDisplayName(*essence) : std::nullopt;
    // The operation name steps in when the essence has no usable name. With neither, `name` and
    // `sourceFileName` stay empty and `sourceBasename` is an empty text.
    if (!display)
        display = trimmedOrNil(effect.operationName);
    entry.name = display;
    entry.sourceFileName = display;
    entry.sourceBasename = display.value_or(std::string());
    entry.sourceMobID = primarySourceMobID(effect.sourceReferences, essence, mobIDs);
    entry.otherSourceMobIDs =
        otherSourceMobIDs(effect.sourceReferences, entry.sourceMobID.view(), essences, mobIDs);
    // The start is the effect's own, but the length is the clip's duration on the timeline, the
    // same one that `setTimeline` used for this row.
    setSourceTimecodes(entry, essence, effect.sourceStartEditUnits, clip.timelineDurationEditUnits, trackRate,
                       clock);
    entry.isRendered = true;
    return entry;
}

// Files a clip in at most one set, tested in the order unresolved, missing, unreadable. The order
// decides mixed cases: a clip with one reference that has a mob id but index -1, and another whose
// essence has 0 channels, counts as missing.
void ClipKeySets::add(const AAFParsedClip &clip, std::int64_t slotIndex, const EssenceMap &essences) {
    const std::vector<AAFParsedSourceReference> &references = clip.sourceReferences;
    // Most clips join no set, so the key is made only for one that does.
    if (referencesAllUnresolved(references)) {
        unresolved.insert(clipKey(slotIndex, clip.clipIndex));
        return;
    }
    if (std::any_of(references.begin(), references.end(), [](const AAFParsedSourceReference &reference) {
            return reference.sourceMobID && reference.essenceIndex < 0;
        })) {
        missing.insert(clipKey(slotIndex, clip.clipIndex));
        return;
    }
    // An index that the map does not hold gives null and does not make the clip unreadable; it
    // takes an essence that is there but has no valid sample size or channel count.
    if (std::any_of(references.begin(), references.end(), [&](const AAFParsedSourceReference &reference) {
            const AAFParsedEssence *essence = findEssence(essences, reference.essenceIndex);
            return essence && (essence->sampleSizeBits < 1 || essence->channelCount < 1);
        }))
        unreadable.insert(clipKey(slotIndex, clip.clipIndex));
}

SourceMobEntry sourceMobEntry(const AAFParsedEssence &essence, std::optional<std::int64_t> byteSize,
                              bool isRendered, bool usedInTimeline, MobIDTexts *mobIDs) {
    SourceMobEntry entry{};
    if (essence.sourceMobID)
        entry.mobID = hexOf(*essence.sourceMobID, mobIDs).str();
    // The fixed text keeps the row named when the essence offers no usable name at all.
    entry.name = essenceDisplayName(essence).value_or("Source");
    entry.nameSource = "sourcemob_name";
    entry.role = "source";
    entry.kind = "audio";
    entry.isEmbedded = essence.isEmbedded;
    // An embedded essence gets no linked path even when it records an original one. `linkedPaths`
    // keeps the path as stored, and `linkedLocations` the form that `readLocation` gives for
    // showing.
    if (!essence.isEmbedded && essence.originalFilePath) {
        entry.linkedPaths.push_back(*essence.originalFilePath);
        entry.linkedLocations = std::vector<std::string>{readLocation(*essence.originalFilePath).shown};
    }
    // An unset `hasBext` counts as false, and the container is then named after the essence's
    // type.
    entry.container =
        essence.hasBext.value_or(false) ? std::optional<std::string>("BWF") : audioFileTypeName(essence.type);
    // An unknown size leaves the field unset, which differs from a size of 0; a negative one is
    // raised to 0.
    if (byteSize)
        entry.dataSizeBytes = std::max<std::int64_t>(*byteSize, 0);
    entry.hasEssence = true;
    entry.formatSummary = formatSummary(entry.container, essence.sampleSizeBits, essence.sampleRateHz);
    // Turns 0 and negative numbers into an absent value, so the row does not state a rate of 0 as
    // a fact; 48000 passes unchanged. `formatSummary` above gets the raw numbers instead.
    auto positive = [](std::int64_t value) {
        return value >= 1 ? std::optional<std::int64_t>(value) : std::nullopt;
    };
    entry.sampleRate = positive(essence.sampleRateHz);
    entry.bitDepth = positive(essence.sampleSizeBits);
    entry.channelCount = positive(essence.channelCount);
    entry.lengthEditUnits = positive(essence.lengthSamplesPerChannel);
    entry.isRendered = isRendered;
    entry.availability = "not_checked";
    entry.usedInTimeline = usedInTimeline;
    return entry;
}

SourceFilesSummary summarizeSourceFiles(const std::vector<AAFParsedEssence> &essences,
                                        const std::set<std::int64_t> &renderedOnlyIndexes) {
    SourceFilesSummary summary{};
    summary.count = static_cast<std::int64_t>(essences.size());
    // Goes through the list itself rather than an `EssenceMap`, so essences that share an index
    // are counted one by one, in step with `count`.
    for (const AAFParsedEssence &essence : essences) {
        if (essence.isEmbedded)
            ++summary.embedded;
        if (renderedOnlyIndexes.count(essence.index))
            ++summary.rendered;
    }
    // Taken as the remainder, so that `embedded` and `linked` add up to `count`.
    summary.linked = summary.count - summary.embedded;
    return summary;
}

} // namespace velloc
