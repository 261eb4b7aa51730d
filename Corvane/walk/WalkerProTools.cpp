// Clean-up of files written by Pro Tools: rendered fades and sample-accurate
// edits arrive as short clips of their own (their media named "Fade ",
// "Sample accurate edit" or a translation). They are folded into the clips
// they touch, the track is renumbered and its crossfades relinked.
#include "Corvane/storage/AAFClasses.h"
#include "Corvane/storage/AAFDocument.h"
#include "Corvane/walk/Walker.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

// Whole-name matches, built once; the editor writes them in the language of
// its user interface.
const std::unordered_set<std::string> &fadeClipNames() {
    // The match is on exact UTF-8 bytes, so the trailing space in most entries matters: "Fade " is
    // recognised, "Fade" and "Fade 1" are not.
    static const std::unordered_set<std::string> names = {
        "Fade ",
        "Fundido ",
        "Fondu ",
        "\xED\x8E\x98\xEC\x9D\xB4\xEB\x93\x9C", // U+D398 U+C774 U+B4DC, as the Korean edition writes it (PT_lang_ko.aaf)
        "\xED\x8F\x84\xEC\x9D\xB4\xEB\x93\x9C", // U+D3C4 U+C774 U+B4DC, an older spelling kept for safety
        "\xE6\xB7\xA1\xE5\x8F\x98 ",             // U+6DE1 U+53D8 U+0020
        "\xE6\xB7\xA1\xE8\xAE\x8A ",             // U+6DE1 U+8B8A U+0020
    };
    return names;
}

const std::unordered_set<std::string> &sampleAccurateEditNames() {
    // Some French literals are split in two after \xA9. A hex escape takes in every hex digit that
    // follows it, and the next letter, c, is one, so joining the parts would change the bytes.
    static const std::unordered_set<std::string> names = {
        "Sample accurate edit",
        "Sample-genaue Bearbeitung",
        "Samplegenaue Bearbeitung", // as the German edition writes it (PT_lang_de.aaf)
        "Edici\xC3\xB3n con precisi\xC3\xB3n de muestra",
        "Edition pr\xC3\xA9" "cise \xC3\xA0 l'\xC3\xA9" "chantillon",
        "Modification \xC3\xA0 l'\xC3\xA9" "chantillon pr\xC3\xA8s", // as the French edition writes it (PT_lang_fr.aaf)
        "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\xE7\xB2\xBE\xE5\xBA\xA6\xE7\xB7\xA8\xE9\x9B\x86",
        "\xEC\x83\x98\xED\x94\x8C \xEB\x8B\xA8\xEC\x9C\x84 \xEC\xA0\x95\xEB\xB0\x80 \xED\x8E\xB8\xEC\xA7\x91",
        "\xE7\xB2\xBE\xE7\xA1\xAE\xE9\x87\x87\xE6\xA0\xB7\xE7\xBC\x96\xE8\xBE\x91",
        "\xE7\xB2\xBE\xE7\xA2\xBA\xE5\x8F\x96\xE6\xA8\xA3\xE7\xB7\xA8\xE8\xBC\xAF",
    };
    return names;
}

// A missing key and a value that is not an integer both give an absent result.
std::optional<std::int64_t> integerAt(const AnyDict &d, std::string_view key) {
    const AnyValue *v = d.find(key);
    if (!v || !v->asInt())
        return std::nullopt;
    return v->asInt()->value;
}

// A missing position reads as 0, so a clip without the fields is compared as one that starts at 0
// and has no length.
std::int64_t positionAt(const AnyDict &d, std::string_view key) { return integerAt(d, key).value_or(0); }

void setPosition(AnyDict &d, std::string key, std::int64_t value) { d.set(std::move(key), AnyValue::integer(value)); }

// The name of the essence a clip's first source reference links to.
const std::string *clipEssenceName(const AnyDict &clip, const std::unordered_map<std::int64_t, const AnyDict *> &essences) {
    // Only the first reference is looked at, and it must already carry essence_index; a clip whose
    // references are not linked yet gives null. The returned pointer points into the essence
    // record and lasts no longer than that record.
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

// An empty list passes. Callers depend on this check when they dereference asDict() on the
// elements without testing it.
bool isListOfRecords(const AnyValue *v) {
    if (!v || !v->asList())
        return false;
    const AnyList &l = *v->asList();
    return std::all_of(l.begin(), l.end(), [](const AnyValue &e) { return e.asDict() != nullptr; });
}

} // namespace

// Company and product must match within the same identification, but any entry in the header's
// list will do. A document without a proper root or header counts as not written by Pro Tools.
bool Walker::isProToolsFile(AAFDocument &document) {
    auto root = document.object("/");
    if (!root || !isExactly<AAFRootObject>(*root))
        return false;
    auto header = static_cast<AAFRootObject &>(*root).header();
    if (!header)
        return false;
    for (const auto &identification : header->identifications())
        if (identification->companyName() == "Digidesign, Inc." && identification->productName() == "ProTools")
            return true;
    return false;
}

// Extends both touching neighbours over the fade, so they overlap there afterwards. Take a
// previous clip 0 to 100, a fade at 100 of length 10, and a next clip at 110 with length 50 and
// source start 30. The previous clip then has length 110, and the next one starts at 100 with
// length 60 and source start 20. Returns false if neither neighbour touches the fade exactly, and
// nothing is changed.
bool Walker::absorbFadeClip(AnyDict *previous, AnyDict &fade, AnyDict *next) {
    const std::int64_t fs = positionAt(fade, "timeline_start_edit_units");
    const std::int64_t fd = positionAt(fade, "timeline_duration_edit_units");
    bool folded = false;
    if (previous) {
        const std::int64_t ps = positionAt(*previous, "timeline_start_edit_units");
        const std::int64_t pd = positionAt(*previous, "timeline_duration_edit_units");
        if (fs == wrappingAdd(ps, pd)) {
            setPosition(*previous, "timeline_duration_edit_units", wrappingAdd(pd, fd));
            appendAbsorbedComponent(*previous, fade);
            folded = true;
        }
    }
    if (next && positionAt(*next, "timeline_start_edit_units") == wrappingAdd(fs, fd)) {
        const std::int64_t nd = positionAt(*next, "timeline_duration_edit_units");
        const std::int64_t nsrc = positionAt(*next, "source_start_edit_units");
        // The source start moves back by as much as the timeline start, so the media the clip
        // already played keeps its place on the timeline.
        setPosition(*next, "timeline_start_edit_units", fs);
        setPosition(*next, "timeline_duration_edit_units", wrappingAdd(nd, fd));
        setPosition(*next, "source_start_edit_units", wrappingSub(nsrc, fd));
        appendAbsorbedComponent(*next, fade);
        folded = true;
    }
    return folded;
}

// Unlike a fade, the edit goes to one neighbour only. The previous clip is preferred, and the next
// one is extended only if the previous does not end exactly where the edit starts; otherwise both
// would cover the same span.
bool Walker::absorbSampleAccurateEdit(AnyDict *previous, AnyDict &edit, AnyDict *next) {
    const std::int64_t es = positionAt(edit, "timeline_start_edit_units");
    const std::int64_t ed = positionAt(edit, "timeline_duration_edit_units");
    if (previous) {
        const std::int64_t ps = positionAt(*previous, "timeline_start_edit_units");
        const std::int64_t pd = positionAt(*previous, "timeline_duration_edit_units");
        if (es == wrappingAdd(ps, pd)) {
            setPosition(*previous, "timeline_duration_edit_units", wrappingAdd(pd, ed));
            appendAbsorbedComponent(*previous, edit);
            return true;
        }
    }
    if (next && positionAt(*next, "timeline_start_edit_units") == wrappingAdd(es, ed)) {
        const std::int64_t nd = positionAt(*next, "timeline_duration_edit_units");
        const std::int64_t nsrc = positionAt(*next, "source_start_edit_units");
        setPosition(*next, "timeline_start_edit_units", es);
        setPosition(*next, "timeline_duration_edit_units", wrappingAdd(nd, ed));
        setPosition(*next, "source_start_edit_units", wrappingSub(nsrc, ed));
        appendAbsorbedComponent(*next, edit);
        return true;
    }
    return false;
}

// Keeps a trace of what was folded into the target. If B was folded into C earlier and C is now
// folded into A, the list of A ends with B, then C. The folded clip is only read here, so it must
// still be in the track when this runs.
void Walker::appendAbsorbedComponent(AnyDict &target, const AnyDict &folded) {
    AnyList list;
    if (const AnyValue *own = target.find("_absorbed_components"); isListOfRecords(own))
        list = *own->asList();
    // Components folded earlier into the folded clip travel with it, ahead of it.
    if (const AnyValue *carried = folded.find("_absorbed_components"); isListOfRecords(carried))
        list.insert(list.end(), carried->asList()->begin(), carried->asList()->end());
    AnyDict record;
    const AnyValue *path = folded.find("component_path");
    // Missing fields are replaced by an empty list or 0, so each record has the same three keys.
    record.set("component_path", path ? *path : AnyValue::list({}));
    for (const char *key : {"timeline_start_edit_units", "timeline_duration_edit_units"}) {
        const AnyValue *v = folded.find(key);
        record.set(key, v ? *v : AnyValue::integer(0));
    }
    list.push_back(AnyValue::dict(std::move(record)));
    target.set("_absorbed_components", AnyValue::list(std::move(list)));
}

// Points each crossfade at the clips around it by their 1-based position, with 0 for no clip. With
// clips 0 to 100 and 110 to 150, a crossfade at 100 of length 10 gets previous 1 and next 2. The
// list passed in must be final, because the position i + 1 has to equal the clip_index written by
// applyProToolsFades.
void Walker::relinkCrossfades(AnyDict &track, const AnyList &clips) {
    AnyValue *crossfades = track.find("crossfades");
    if (!isListOfRecords(crossfades) || crossfades->asList()->empty())
        return;
    struct Span {
        std::int64_t index, start, end;
    };
    std::vector<Span> spans;
    spans.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const AnyDict *clip = clips[i].asDict();
        if (!clip)
            continue;
        const std::int64_t s = positionAt(*clip, "timeline_start_edit_units");
        spans.push_back({static_cast<std::int64_t>(i + 1), s,
                         wrappingAdd(s, positionAt(*clip, "timeline_duration_edit_units"))});
    }
    for (AnyValue &entry : *crossfades->asList()) {
        AnyDict &crossfade = *entry.asDict();
        AnyDict fade;
        // Works on a copy that is written back at the end of the loop. A crossfade without a
        // "fade" record therefore ends up with one that holds the two links.
        if (const AnyValue *f = crossfade.find("fade"); f && f->asDict())
            fade = *f->asDict();
        const std::int64_t start = positionAt(fade, "timeline_start_edit_units");
        const auto duration = integerAt(fade, "duration_edit_units");
        // Without a duration the crossfade is treated as a point, and the next clip may begin
        // right at its start.
        const std::int64_t end = duration ? wrappingAdd(start, *duration) : start;
        std::int64_t previous = 0, next = 0;
        std::optional<std::int64_t> bestEnd;
        // Picks the clip that ends last among those ending at or before the start. The strict
        // comparison keeps the earlier clip when two end at the same place.
        for (const Span &s : spans)
            if (s.end <= start && (!bestEnd || s.end > *bestEnd)) {
                bestEnd = s.end;
                previous = s.index;
            }
        // Takes the first match in list order, so this relies on the clips being ordered by start.
        for (const Span &s : spans)
            if (s.start >= end) {
                next = s.index;
                break;
            }
        for (AnyDict *d : {&crossfade, &fade}) {
            d->set("previous_clip_index", AnyValue::integer(previous));
            d->set("next_clip_index", AnyValue::integer(next));
        }
        crossfade.set("fade", AnyValue::dict(std::move(fade)));
    }
}

// Expects the clips to be linked already, since their names are reached through essence_index; on
// unlinked tracks no clip would be folded. Files from other applications are left untouched.
void Walker::applyProToolsFades(std::vector<AnyDict> &tracks) {
    if (!document || !isProToolsFile(*document))
        return;
    // The map holds pointers into the essences list, so that list must not change while the tracks
    // are processed. If two essences carry the same index, the later one is used.
    std::unordered_map<std::int64_t, const AnyDict *> essenceByIndex;
    for (const AnyDict &e : essences)
        if (auto index = integerAt(e, "index"))
            essenceByIndex[*index] = &e;

    for (AnyDict &track : tracks) {
        AnyValue *clipsValue = track.find("clips");
        if (!isListOfRecords(clipsValue))
            continue;
        AnyList &clips = *clipsValue->asList();
        // Each step either removes a clip or advances j, so the loop ends.
        std::size_t j = 0;
        while (j < clips.size()) {
            AnyDict &clip = *clips[j].asDict();
            const std::string *name = clipEssenceName(clip, essenceByIndex);
            if (!name) {
                // A clip without an essence name is passed over; the clip
                // after it is still examined.
                ++j;
                continue;
            }
            // These pointers lead into the clips list and are invalid once an element is erased,
            // so they are fetched again on each pass.
            AnyDict *previous = j > 0 ? clips[j - 1].asDict() : nullptr;
            AnyDict *next = j + 1 < clips.size() ? clips[j + 1].asDict() : nullptr;
            bool folded = false;
            if (fadeClipNames().count(*name))
                folded = absorbFadeClip(previous, clip, next);
            else if (sampleAccurateEditNames().count(*name))
                folded = absorbSampleAccurateEdit(previous, clip, next);
            // After the erase, j stands at the clip that followed, which is examined next with the
            // same previous clip. A run of adjacent fades is thus folded one after another, while
            // a fade that touches no neighbour stays in the track as an ordinary clip.
            if (folded)
                clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
        }
        for (std::size_t k = 0; k < clips.size(); ++k)
            clips[k].asDict()->set("clip_index", AnyValue::integer(static_cast<std::int64_t>(k + 1)));
        // Relinking comes after the renumbering and runs even if nothing was folded. A track left
        // without clips keeps its crossfade links as they were.
        if (!clips.empty())
            relinkCrossfades(track, clips);
    }
}

} // namespace corvane
