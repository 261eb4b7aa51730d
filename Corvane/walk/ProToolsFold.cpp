// Clean-up of files written by Pro Tools: rendered fades and sample-accurate
// edits arrive as short clips of their own (their media named "Fade ",
// "Sample accurate edit" or a translation). They are folded into the clips
// they touch, each fade becoming the fade-in, fade-out or crossfade it
// stands for; the track is renumbered and its crossfades relinked.
#include "Corvane/walk/ProToolsFold.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

// Whole-name matches, built once; the editor writes them in the language of
// its user interface.
const std::unordered_set<std::string> &fadeClipNames() {
    static const std::unordered_set<std::string> names = {
        "Fade ", "Fundido ", "Fondu ",
        "\xED\x8E\x98\xEC\x9D\xB4\xEB\x93\x9C", // U+D398 U+C774 U+B4DC, as the Korean edition writes it
                                                // (PT_lang_ko.aaf)
        "\xED\x8F\x84\xEC\x9D\xB4\xEB\x93\x9C", // U+D3C4 U+C774 U+B4DC, an older spelling kept for safety
        "\xE6\xB7\xA1\xE5\x8F\x98 ",            // U+6DE1 U+53D8 U+0020
        "\xE6\xB7\xA1\xE8\xAE\x8A ",            // U+6DE1 U+8B8A U+0020
    };
    return names;
}

const std::unordered_set<std::string> &sampleAccurateEditNames() {
    static const std::unordered_set<std::string> names = {
        "Sample accurate edit",
        "Sample-genaue Bearbeitung",
        "Samplegenaue Bearbeitung", // as the German edition writes it (PT_lang_de.aaf)
        "Edici\xC3\xB3n con precisi\xC3\xB3n de muestra",
        "Edition pr\xC3\xA9"
        "cise \xC3\xA0 l'\xC3\xA9"
        "chantillon",
        "Modification \xC3\xA0 l'\xC3\xA9"
        "chantillon pr\xC3\xA8s", // as the French edition writes it (PT_lang_fr.aaf)
        "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\xE7\xB2\xBE\xE5\xBA\xA6\xE7\xB7\xA8\xE9\x9B\x86",
        "\xEC\x83\x98\xED\x94\x8C \xEB\x8B\xA8\xEC\x9C\x84 \xEC\xA0\x95\xEB\xB0\x80 \xED\x8E\xB8\xEC\xA7\x91",
        "\xE7\xB2\xBE\xE7\xA1\xAE\xE9\x87\x87\xE6\xA0\xB7\xE7\xBC\x96\xE8\xBE\x91",
        "\xE7\xB2\xBE\xE7\xA2\xBA\xE5\x8F\x96\xE6\xA8\xA3\xE7\xB7\xA8\xE8\xBC\xAF",
    };
    return names;
}

std::optional<std::int64_t> integerAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    if (!v || !v->asInt())
        return std::nullopt;
    return v->asInt()->value;
}

std::int64_t positionAt(const AnyDict &d, std::string_view key) {
    return integerAt(d, key).value_or(0);
}

void setPosition(AnyDict &d, std::string key, std::int64_t value) {
    d.set(std::move(key), AnyValue::integer(value));
}

// The name of the essence a clip's first source reference links to.
const std::string *clipEssenceName(const AnyDict &clip,
                                   const std::unordered_map<std::int64_t, const AnyDict *> &essences) {
    const AnyValue *refs = clip.find("source_references");
    if (!refs || !refs->asList() || refs->asList()->empty())
        return nullptr;
    const AnyDict *first = refs->asList()->front().asDict();
    if (!first)
        return nullptr;
    auto index = integerAt(*first, "essence_index");
    if (!index)
        return nullptr;
    auto it = essences.find(*index);
    if (it == essences.end())
        return nullptr;
    const AnyValue *name = it->second->find("name");
    return name ? name->asText() : nullptr;
}

// A positive rate record {"num", "den"}, or absent.
struct PositiveRate {
    std::int64_t num = 0, den = 0;
};

std::optional<PositiveRate> positiveRateAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    if (!v || !v->asDict())
        return std::nullopt;
    const auto num = integerAt(*v->asDict(), "num"), den = integerAt(*v->asDict(), "den");
    if (!num || !den || *num <= 0 || *den <= 0)
        return std::nullopt;
    return PositiveRate{*num, *den};
}

// a * b * c * d in 128 bits, or absent when it does not fit.
std::optional<__int128> product(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    __int128 p = a;
    for (std::int64_t f : {b, c, d})
        if (__builtin_mul_overflow(p, static_cast<__int128>(f), &p))
            return std::nullopt;
    return p;
}

// Whether the media behind every reference of `clip` holds `duration` units
// at the track's rate from `sourceStart` at the reference's slot rate. Nothing
// is held before a source's first unit. A reference whose media length or
// rate is not known cannot say no: the file gives no reason not to fold.
bool sourceHolds(const AnyDict &clip, std::int64_t sourceStart, std::int64_t duration,
                 const std::optional<PositiveRate> &trackRate,
                 const std::unordered_map<std::int64_t, const AnyDict *> &essences) {
    if (sourceStart < 0 || duration < 0)
        return false;
    const AnyValue *refs = clip.find("source_references");
    if (!refs || !refs->asList())
        return true;
    for (const AnyValue &entry : *refs->asList()) {
        const AnyDict *ref = entry.asDict();
        const auto index = ref ? integerAt(*ref, "essence_index") : std::nullopt;
        const auto found = index ? essences.find(*index) : essences.end();
        if (found == essences.end())
            continue;
        const auto length = integerAt(*found->second, "length_samples_per_channel");
        const auto media = positiveRateAt(*found->second, "sample_rate_rational");
        const auto slot = positiveRateAt(*ref, "slot_edit_rate").value_or(trackRate.value_or(PositiveRate{}));
        if (!length || *length <= 0 || !media || !trackRate || slot.num == 0)
            continue;
        // As time: start / slot rate + duration / track rate <= length / media rate,
        // every side multiplied by the three rates' numerators.
        const auto start = product(sourceStart, slot.den, trackRate->num, media->num);
        const auto played = product(duration, trackRate->den, slot.num, media->num);
        const auto held = product(*length, media->den, slot.num, trackRate->num);
        __int128 needed = 0;
        if (!start || !played || !held || __builtin_add_overflow(*start, *played, &needed) || needed > *held)
            return false;
    }
    return true;
}

// The essence indexes of a clip's references, in order.
AnyList essenceIndexes(const AnyDict &clip) {
    AnyList out;
    if (const AnyValue *refs = clip.find("source_references"); refs && refs->asList())
        for (const AnyValue &entry : *refs->asList())
            if (const AnyDict *ref = entry.asDict())
                if (auto index = integerAt(*ref, "essence_index"))
                    out.push_back(AnyValue::integer(*index));
    return out;
}

bool isListOfRecords(const AnyValue *v) {
    if (!v || !v->asList())
        return false;
    const AnyList &l = *v->asList();
    return std::all_of(l.begin(), l.end(), [](const AnyValue &e) { return e.asDict() != nullptr; });
}

} // namespace

bool ProToolsFold::isProToolsFile(AAFDocument &document) {
    auto header = documentHeader(document);
    if (!header)
        return false;
    for (const auto &identification : header->identifications())
        if (identification->companyName() == "Digidesign, Inc." &&
            identification->productName() == "ProTools")
            return true;
    return false;
}

namespace {

// Moves a clip's start back to `start`, `by` units earlier, so that it covers
// a folded clip before it; its source start moves back with it.
void growBackwards(AnyDict &clip, std::int64_t start, std::int64_t by) {
    const std::int64_t duration = positionAt(clip, "timeline_duration_edit_units");
    const std::int64_t source = positionAt(clip, "source_start_edit_units");
    setPosition(clip, "timeline_start_edit_units", start);
    setPosition(clip, "timeline_duration_edit_units", wrappingAdd(duration, by));
    setPosition(clip, "source_start_edit_units", wrappingSub(source, by));
}

// Whether a fold may grow `clip` to play `duration` units from `sourceStart`.
bool mayGrow(const ProToolsFold::SourceHolds &holds, const AnyDict &clip, std::int64_t sourceStart,
             std::int64_t duration) {
    return !holds || holds(clip, sourceStart, duration);
}

// Whether a fold may grow `clip` by `by` units at its end.
bool mayGrowForwards(const ProToolsFold::SourceHolds &holds, const AnyDict &clip, std::int64_t by) {
    return mayGrow(holds, clip, positionAt(clip, "source_start_edit_units"),
                   wrappingAdd(positionAt(clip, "timeline_duration_edit_units"), by));
}

// Whether a fold may grow `clip` by `by` units at its start.
bool mayGrowBackwards(const ProToolsFold::SourceHolds &holds, const AnyDict &clip, std::int64_t by) {
    return mayGrow(holds, clip, wrappingSub(positionAt(clip, "source_start_edit_units"), by),
                   wrappingAdd(positionAt(clip, "timeline_duration_edit_units"), by));
}

// The fade record of a rendered fade: its curve is baked into the audio, so
// the file gives no points and no interpolation of its own.
void setRenderedFade(AnyDict &clip, const char *key, std::int64_t duration) {
    if (isPresentRecord(clip.find(key)))
        return; // a fade the clip already carries wins
    clip.set(key, AnyValue::dict(fadeEnvelopeRecord(key, duration, "linear", std::nullopt, {})));
}

AnyValue renderedCrossfade(std::int64_t previous, std::int64_t next, std::int64_t start,
                           std::int64_t duration) {
    // The file does not say where within the rendered crossfade the cut
    // falls; the editor centres its crossfades on the cut.
    return crossfadeRecord({.previous = previous,
                            .next = next,
                            .timelineStart = start,
                            .duration = duration,
                            .cutPoint = duration / 2,
                            .interpolation = "linear",
                            .points = {}});
}

enum class ClipRole { media, fade, edit };

} // namespace

ProToolsFold::FadeFold ProToolsFold::absorbFadeClip(AnyDict *previous, AnyDict &fade, AnyDict *next,
                                                    const SourceHolds &holds) {
    const std::int64_t fs = positionAt(fade, "timeline_start_edit_units");
    const std::int64_t fd = positionAt(fade, "timeline_duration_edit_units");
    const bool touchesPrevious =
        previous && fs == wrappingAdd(positionAt(*previous, "timeline_start_edit_units"),
                                      positionAt(*previous, "timeline_duration_edit_units"));
    const bool touchesNext = next && positionAt(*next, "timeline_start_edit_units") == wrappingAdd(fs, fd);
    // A clip grows over the fade only where its source holds the material; a
    // file exported without handles (PT_Fades_no_handles.aaf) has none under
    // its rendered fades, which then stay clips as the file has them. A fade
    // between two clips is their crossfade only when both can play through it.
    const bool intoPrevious = touchesPrevious && mayGrowForwards(holds, *previous, fd);
    const bool intoNext = touchesNext && mayGrowBackwards(holds, *next, fd);
    if (intoPrevious != touchesPrevious || intoNext != touchesNext)
        return FadeFold::none;
    // Both neighbours grow over the whole fade: the clip before plays out
    // through it while the clip after plays in.
    if (intoPrevious) {
        setPosition(*previous, "timeline_duration_edit_units",
                    wrappingAdd(positionAt(*previous, "timeline_duration_edit_units"), fd));
        appendAbsorbedComponent(*previous, fade);
    }
    if (intoNext) {
        growBackwards(*next, fs, fd);
        appendAbsorbedComponent(*next, fade);
    }
    if (intoPrevious && intoNext)
        return FadeFold::crossfade;
    if (intoPrevious) {
        setRenderedFade(*previous, "fade_out", fd);
        return FadeFold::fadeOut;
    }
    if (intoNext) {
        setRenderedFade(*next, "fade_in", fd);
        return FadeFold::fadeIn;
    }
    return FadeFold::none;
}

bool ProToolsFold::absorbSampleAccurateEdit(AnyDict *previous, AnyDict &edit, AnyDict *next,
                                            const SourceHolds &holds) {
    const std::int64_t es = positionAt(edit, "timeline_start_edit_units");
    const std::int64_t ed = positionAt(edit, "timeline_duration_edit_units");
    if (previous) {
        const std::int64_t ps = positionAt(*previous, "timeline_start_edit_units");
        const std::int64_t pd = positionAt(*previous, "timeline_duration_edit_units");
        if (es == wrappingAdd(ps, pd) && mayGrowForwards(holds, *previous, ed)) {
            setPosition(*previous, "timeline_duration_edit_units", wrappingAdd(pd, ed));
            appendAbsorbedComponent(*previous, edit);
            return true;
        }
    }
    if (next && positionAt(*next, "timeline_start_edit_units") == wrappingAdd(es, ed) &&
        mayGrowBackwards(holds, *next, ed)) {
        growBackwards(*next, es, ed);
        appendAbsorbedComponent(*next, edit);
        return true;
    }
    return false;
}

void ProToolsFold::appendAbsorbedComponent(AnyDict &target, const AnyDict &folded) {
    AnyList list;
    if (const AnyValue *own = target.find("_absorbed_components"); isListOfRecords(own))
        list = *own->asList();
    // Components folded earlier into the folded clip travel with it, ahead of it.
    if (const AnyValue *carried = folded.find("_absorbed_components"); isListOfRecords(carried))
        list.insert(list.end(), carried->asList()->begin(), carried->asList()->end());
    AnyDict record;
    const AnyValue *path = folded.find("component_path");
    record.set("component_path", path ? *path : AnyValue::list({}));
    for (const char *key : {"timeline_start_edit_units", "timeline_duration_edit_units"}) {
        const AnyValue *v = folded.find(key);
        record.set(key, v ? *v : AnyValue::integer(0));
    }
    // The media the folded clip played still plays on the timeline.
    if (AnyList indexes = essenceIndexes(folded); !indexes.empty())
        record.set("essence_indexes", AnyValue::list(std::move(indexes)));
    list.push_back(AnyValue::dict(std::move(record)));
    target.set("_absorbed_components", AnyValue::list(std::move(list)));
}

void ProToolsFold::relinkCrossfades(AnyDict &track, const AnyList &clips) {
    AnyValue *crossfades = track.find("crossfades");
    if (!isListOfRecords(crossfades) || crossfades->asList()->empty())
        return;
    struct Span {
        std::int64_t index, start, end;
    };
    // Two orders of the same spans: by end (then position) to find the clip
    // that ends last at or before a fade, and by start with the smallest
    // position among all later starts, to find the first clip in track order
    // that starts at or after it. Each fade is then two binary searches.
    std::vector<Span> byEnd, byStart;
    byEnd.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const AnyDict *clip = clips[i].asDict();
        if (!clip)
            continue;
        const std::int64_t s = positionAt(*clip, "timeline_start_edit_units");
        byEnd.push_back({static_cast<std::int64_t>(i + 1), s,
                         wrappingAdd(s, positionAt(*clip, "timeline_duration_edit_units"))});
    }
    byStart = byEnd;
    std::sort(byEnd.begin(), byEnd.end(), [](const Span &a, const Span &b) {
        return std::tie(a.end, a.index) < std::tie(b.end, b.index);
    });
    std::sort(byStart.begin(), byStart.end(), [](const Span &a, const Span &b) {
        return std::tie(a.start, a.index) < std::tie(b.start, b.index);
    });
    std::vector<std::int64_t> firstIndexFrom(byStart.size() + 1, 0);
    for (std::size_t i = byStart.size(); i-- > 0;)
        firstIndexFrom[i] =
            firstIndexFrom[i + 1] == 0 ? byStart[i].index : std::min(byStart[i].index, firstIndexFrom[i + 1]);

    for (AnyValue &entry : *crossfades->asList()) {
        AnyDict &crossfade = *entry.asDict();
        AnyDict fade;
        if (const AnyValue *f = crossfade.find("fade"); f && f->asDict())
            fade = *f->asDict();
        const std::int64_t start = positionAt(fade, "timeline_start_edit_units");
        const auto duration = integerAt(fade, "duration_edit_units");
        const std::int64_t end = duration ? wrappingAdd(start, *duration) : start;
        std::int64_t previous = 0;
        // The last span ending at or before start has the greatest such end;
        // the first span with that same end is the earliest clip among equals.
        auto after = std::upper_bound(byEnd.begin(), byEnd.end(), start,
                                      [](std::int64_t v, const Span &s) { return v < s.end; });
        if (after != byEnd.begin()) {
            const std::int64_t greatest = std::prev(after)->end;
            previous = std::lower_bound(byEnd.begin(), after, greatest, [](const Span &s, std::int64_t v) {
                           return s.end < v;
                       })->index;
        }
        auto from = std::lower_bound(byStart.begin(), byStart.end(), end,
                                     [](const Span &s, std::int64_t v) { return s.start < v; });
        const std::int64_t next = firstIndexFrom[static_cast<std::size_t>(from - byStart.begin())];
        for (AnyDict *d : {&crossfade, &fade}) {
            d->set("previous_clip_index", AnyValue::integer(previous));
            d->set("next_clip_index", AnyValue::integer(next));
        }
        crossfade.set("fade", AnyValue::dict(std::move(fade)));
    }
}

void ProToolsFold::applyProToolsFades(AAFDocument &document, std::vector<AnyDict> &tracks,
                                      const std::vector<AnyDict> &essences) {
    if (!isProToolsFile(document))
        return;
    std::unordered_map<std::int64_t, const AnyDict *> essenceByIndex;
    for (const AnyDict &e : essences)
        if (auto index = integerAt(e, "index"))
            essenceByIndex[*index] = &e;

    for (AnyDict &track : tracks) {
        AnyValue *clipsValue = track.find("clips");
        if (!isListOfRecords(clipsValue))
            continue;
        AnyList &clips = *clipsValue->asList();
        const std::size_t count = clips.size();
        const auto trackRate = positiveRateAt(track, "edit_rate");
        const SourceHolds holds = [&](const AnyDict &clip, std::int64_t sourceStart, std::int64_t duration) {
            return sourceHolds(clip, sourceStart, duration, trackRate, essenceByIndex);
        };
        std::vector<ClipRole> roles(count, ClipRole::media);
        for (std::size_t i = 0; i < count; ++i)
            if (const std::string *name = clipEssenceName(*clips[i].asDict(), essenceByIndex)) {
                if (fadeClipNames().count(*name))
                    roles[i] = ClipRole::fade;
                else if (sampleAccurateEditNames().count(*name))
                    roles[i] = ClipRole::edit;
            }
        auto clipAt = [&](std::size_t i) { return clips[i].asDict(); };

        // The editor writes a rendered fade as [edit] fade [edit]: one-unit
        // sample-accurate-edit clips round the fade's ends to whole units
        // (PT_Fades.aaf). They are folded first, so that each fade is whole
        // before it is read as a fade; a fade split over adjacent fade clips
        // is joined into the first of them.
        std::vector<std::size_t> kept;
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            AnyDict *previous = kept.empty() ? nullptr : clipAt(kept.back());
            AnyDict *next = i + 1 < count ? clipAt(i + 1) : nullptr;
            bool folded = false;
            if (roles[i] == ClipRole::edit)
                folded = absorbSampleAccurateEdit(previous, *clipAt(i), next, holds);
            else if (roles[i] == ClipRole::fade && previous && roles[kept.back()] == ClipRole::fade)
                folded = absorbSampleAccurateEdit(previous, *clipAt(i), nullptr, holds);
            if (!folded)
                kept.push_back(i);
        }

        // Each whole fade becomes a fade-in, a fade-out or a crossfade of the
        // clips it touches; a fade touching no clip stays a clip.
        struct Crossfade {
            std::size_t previous, next;
            std::int64_t start, duration;
        };
        std::vector<Crossfade> rendered;
        std::vector<std::size_t> survivors;
        survivors.reserve(kept.size());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::size_t i = kept[k];
            if (roles[i] != ClipRole::fade) {
                survivors.push_back(i);
                continue;
            }
            const bool hasPrevious = !survivors.empty() && roles[survivors.back()] != ClipRole::fade;
            const bool hasNext = k + 1 < kept.size() && roles[kept[k + 1]] != ClipRole::fade;
            AnyDict &fade = *clipAt(i);
            const std::int64_t start = positionAt(fade, "timeline_start_edit_units");
            const std::int64_t duration = positionAt(fade, "timeline_duration_edit_units");
            switch (absorbFadeClip(hasPrevious ? clipAt(survivors.back()) : nullptr, fade,
                                   hasNext ? clipAt(kept[k + 1]) : nullptr, holds)) {
            case FadeFold::none:
                survivors.push_back(i);
                break;
            case FadeFold::crossfade:
                rendered.push_back({survivors.back(), kept[k + 1], start, duration});
                break;
            case FadeFold::fadeIn:
            case FadeFold::fadeOut:
                break;
            }
        }

        std::vector<std::int64_t> numberOf(count, 0);
        AnyList folded;
        folded.reserve(survivors.size());
        for (std::size_t i : survivors) {
            numberOf[i] = static_cast<std::int64_t>(folded.size()) + 1;
            clipAt(i)->set("clip_index", AnyValue::integer(numberOf[i]));
            folded.push_back(std::move(clips[i]));
        }
        clips = std::move(folded);
        if (!clips.empty())
            relinkCrossfades(track, clips);
        // The crossfades made here already know their clips; they join the
        // file's own after those are relinked.
        if (!rendered.empty()) {
            AnyValue *crossfades = track.find("crossfades");
            if (!crossfades) {
                track.set("crossfades", AnyValue::list({}));
                crossfades = track.find("crossfades");
            }
            if (isListOfRecords(crossfades))
                for (const Crossfade &c : rendered)
                    crossfades->asList()->push_back(
                        renderedCrossfade(numberOf[c.previous], numberOf[c.next], c.start, c.duration));
        }
    }
}

} // namespace corvane
