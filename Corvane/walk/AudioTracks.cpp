// The sound slots of the chosen composition as track records: flattened top
// level, clips, transitions as fades or crossfades, fillers, format and
// channel count.
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/StandardDefinitions.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// Matches the exact class only, so a Sequence or an EdgeCode comes out as unknown. sequenceRecords
// depends on that: it looks for nested sequences among the unknown components, and adding a kind
// for them here would stop the flattening.
AudioTracks::RecordKind kindOf(AAFObject &component) {
    using K = AudioTracks::RecordKind;
    // The kinds exclude each other; the commonest are asked first.
    if (isExactly<SourceClip>(component))
        return K::sourceClip;
    if (isExactly<Filler>(component))
        return K::filler;
    if (isExactly<Transition>(component))
        return K::transition;
    if (isExactly<OperationGroup>(component))
        return K::operationGroup;
    if (isExactly<Selector>(component))
        return K::selector;
    if (isExactly<NestedScope>(component))
        return K::nestedScope;
    return K::unknown;
}

// An entry of `kind` at `pos`; the walk fills in what its kind carries.
AudioTracks::RecordEntry recordEntry(AudioTracks::RecordKind kind, std::shared_ptr<Component> component,
                                     std::int64_t pos) {
    AudioTracks::RecordEntry entry;
    entry.kind = kind;
    entry.component = std::move(component);
    entry.pos = pos;
    return entry;
}

// The entries whose segments the clip walk descends into.
bool bearsClips(AudioTracks::RecordKind kind) {
    using K = AudioTracks::RecordKind;
    // An unknown entry still gets a component path and moves the position on, but it is left out
    // here. It therefore emits no clip, and its firstClipOf stays 0.
    return kind == K::operationGroup || kind == K::selector || kind == K::sourceClip ||
           kind == K::nestedScope;
}

// "_TRACK_FORMAT" values and the channel counts they stand for.
std::optional<std::int64_t> trackFormatChannels(std::int64_t value) {
    // A stated value of 3 gives 6 channels. A value outside the table gives nothing rather than a
    // guess, and trackChannelCount then goes on to infer the count.
    static constexpr std::pair<std::int64_t, std::int64_t> table[] = {{2, 2}, {3, 6}, {4, 8}};
    for (const auto &[format, channels] : table)
        if (format == value)
            return channels;
    return std::nullopt;
}

std::optional<std::int64_t> largest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    // A missing count is neutral and not zero: largest(nothing, 2) is 2, and only two missing
    // counts give nothing. Callers can thus start from an empty optional and fold counts in.
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

} // namespace

// segments_ is built with references_, so references_ must be constructed first. Members are
// constructed in the order the class declares them, whatever order this list has, so the
// declarations must keep that order.
AudioTracks::AudioTracks(WalkContext &context)
    : context_(context), references_(context), segments_(context, references_), fades_(context) {}

bool AudioTracks::isAudioChannelCombiner(OperationGroup &group) {
    // The name is compared without regard to ASCII case. An operation without a name is never
    // taken for a combiner.
    const std::string name = operationName(group);
    return !name.empty() && corvane::lowercasedASCII(name) == "audio channel combiner";
}

bool AudioTracks::containsSourceClip(AAFObject *segment, VisitedObjects &visited, int depth) {
    // The visited set ends cycles, but it also makes a segment met before answer false. Each
    // separate question therefore needs a set of its own; a shared one would hide a clip that was
    // already found through another branch.
    if (!segment || depth >= kWalkDepthLimit || !visited.insert(segment).second)
        return false;
    if (isExactly<SourceClip>(*segment))
        return true;
    if (isExactly<Sequence>(*segment)) {
        // Components that are not segments are skipped by the cast. The search stops at the first
        // clip found, since callers only ask whether there is one.
        for (const auto &component : static_cast<Sequence &>(*segment).components())
            if (auto *child = dynamic_cast<Segment *>(component.get());
                child && containsSourceClip(child, visited, depth + 1))
                return true;
        return false;
    }
    if (isExactly<OperationGroup>(*segment)) {
        for (const auto &input : static_cast<OperationGroup &>(*segment).inputSegments())
            if (containsSourceClip(input.get(), visited, depth + 1))
                return true;
        return false;
    }
    if (isExactly<NestedScope>(*segment)) {
        for (const auto &child : static_cast<NestedScope &>(*segment).slots())
            if (containsSourceClip(child.get(), visited, depth + 1))
                return true;
    }
    return false;
}

namespace {

// Only these hold segments that can tell a channel count; any other segment
// tells none, wherever it is met.
bool mayHoldChannels(AAFObject *segment) {
    // Null is answered here, so callers can pass the result of a lookup without testing it. A
    // Selector is among the segments that tell no count.
    if (!segment)
        return false;
    // Clips and fillers, nearly every component of a long track, are told
    // apart first: a class is told the same far sooner than told different.
    if (isExactly<SourceClip>(*segment) || isExactly<Filler>(*segment))
        return false;
    return isExactly<OperationGroup>(*segment) || isExactly<Sequence>(*segment) ||
           isExactly<NestedScope>(*segment);
}

} // namespace

std::optional<std::int64_t> AudioTracks::inferChannelCount(AAFObject *segment, const FlatTrack *track,
                                                           VisitedObjects &visited, int depth) {
    // Clips and fillers, most of a long track, are passed over without
    // being remembered as visited: they would give nothing either way.
    if (!mayHoldChannels(segment) || depth >= kWalkDepthLimit || !visited.insert(segment).second)
        return std::nullopt;
    std::optional<std::int64_t> best;
    if (isExactly<OperationGroup>(*segment)) {
        auto &group = static_cast<OperationGroup &>(*segment);
        auto inputs = group.inputSegments();
        if (isAudioChannelCombiner(group)) {
            // A combiner counts its inputs that lead to a source clip: six inputs of which two
            // hold clips give 2. If none holds a clip, all inputs count, giving 6, and without
            // inputs there is no answer. Each input gets a fresh visited set, so a clip shared by
            // two inputs counts for both.
            std::int64_t withClips = 0;
            for (const auto &input : inputs) {
                VisitedObjects fresh;
                if (containsSourceClip(input.get(), fresh))
                    ++withClips;
            }
            if (withClips > 0)
                return withClips;
            if (!inputs.empty())
                return static_cast<std::int64_t>(inputs.size());
            return std::nullopt;
        }
        // Inputs of other effects are alternatives in width and are not added up: inputs that tell
        // 2 and 6 give 6. Inputs that tell nothing leave the best count as it is.
        for (const auto &input : inputs)
            best = largest(best, inferChannelCount(input.get(), track, visited, depth + 1));
    } else if (isExactly<Sequence>(*segment)) {
        // Every kind that may hold channels is a segment.
        auto visit = [&](Component *component) {
            if (mayHoldChannels(component))
                best = largest(best, inferChannelCount(component, track, visited, depth + 1));
        };
        // The track's own sequence: its components were fetched once already
        // (the plain ones, clips and fillers, hold no channels).
        if (track && segment == track->sequence) {
            for (const auto &element : track->components)
                if (element.component)
                    visit(element.component.get());
        } else {
            for (const auto &component : static_cast<Sequence &>(*segment).components())
                visit(component.get());
        }
    } else if (isExactly<NestedScope>(*segment)) {
        for (const auto &child : static_cast<NestedScope &>(*segment).slots())
            best = largest(best, inferChannelCount(child.get(), track, visited, depth + 1));
    }
    return best;
}

// The first "_TRACK_FORMAT" attribute with a readable integer decides, even if its value is not in
// the table; later ones are then not looked at. Attributes of that name without an integer are
// skipped.
std::optional<std::int64_t> AudioTracks::trackFormat(MobSlot &slot) {
    auto pid = context_.slotAttributeListPID();
    if (!pid)
        return std::nullopt;
    for (const auto &object : slot.strongRefObjects(*pid)) {
        if (!isExactly<TaggedValue>(*object))
            continue;
        auto &tagged = static_cast<TaggedValue &>(*object);
        auto name = tagged.name();
        if (!name || *name != "_TRACK_FORMAT")
            continue;
        auto value = tagged.value();
        auto v = int64Value(value ? &*value : nullptr);
        if (!v)
            continue;
        return trackFormatChannels(*v);
    }
    return std::nullopt;
}

void AudioTracks::segmentRecords(const std::shared_ptr<Component> &segment, std::int64_t position,
                                 const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries,
                                 std::vector<std::int64_t> &paths) {
    const RecordKind kind = kindOf(*segment);
    // The start has to be taken before the path is appended, since pathOf cuts the entry's span
    // from this offset. The path is stored as given, with no index added, because this component
    // is the whole track and not a member of a sequence.
    const std::size_t start = paths.size();
    paths.insert(paths.end(), path.begin(), path.end());
    RecordEntry &entry = entries.emplace_back(recordEntry(kind, segment, position));
    entry.pathStart = start;
    entry.pathLength = path.size();
    entry.fillerLength = kind == RecordKind::filler ? segment->length() : 0;
}

void AudioTracks::sequenceRecords(const std::vector<SequenceElement> &elements, std::int64_t position,
                                  const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries,
                                  std::vector<std::int64_t> &paths, VisitedObjects &flattened, int depth) {
    // A sequence nested too deep adds no entries. Its caller still moves on by the sequence's
    // length, so what follows keeps its position.
    if (depth > kWalkDepthLimit - 1)
        return;
    // The running position of this level. Components add their length and transitions take theirs
    // back, because they overlap their neighbours: after a clip of 100 and a transition of 10, the
    // next clip starts at 90, and with a length of 50 it ends at 140.
    std::int64_t p = position;
    // Room for this level's entries, growing geometrically: a sequence of
    // many nested sequences must not reallocate once per nested one.
    if (const std::size_t needed = entries.size() + elements.size(); needed > entries.capacity())
        entries.reserve(std::max(needed, 2 * entries.capacity()));
    // One element of this level appends at most the level's path and its own index, hence
    // path.size() + 1 for each. Nested sequences make room for themselves when they are entered.
    if (const std::size_t needed = paths.size() + elements.size() * (path.size() + 1);
        needed > paths.capacity())
        paths.reserve(std::max(needed, 2 * paths.capacity()));
    // A clip-bearing entry, its component path this level's path and its index.
    const auto pushWithPath = [&](RecordEntry entry, std::size_t index) {
        // pathStart must be read before the numbers are appended. With a level path of {2}, the
        // element of index 5 stores {2, 5} and gets a pathLength of 2; at a top level with an
        // empty path it stores just {5}.
        entry.pathStart = paths.size();
        entry.pathLength = path.size() + 1;
        paths.insert(paths.end(), path.begin(), path.end());
        paths.push_back(static_cast<std::int64_t>(index));
        entries.push_back(std::move(entry));
    };
    for (const auto &element : elements) {
        const std::size_t index = element.index;
        // A plain element was read without its object, so its entry has a null component and its
        // length comes from the element itself. The lines after this block dereference the
        // component and are meant for the other elements only.
        if (element.plain) {
            const PlainComponent &plain = *element.plain;
            if (plain.kind == PlainComponent::Kind::filler) {
                entries.emplace_back(recordEntry(RecordKind::filler, nullptr, p)).fillerLength = plain.length;
            } else {
                RecordEntry clip = recordEntry(RecordKind::sourceClip, nullptr, p);
                clip.plain = plain;
                pushWithPath(std::move(clip), index);
            }
            p = wrappingAdd(p, plain.length);
            continue;
        }
        const std::shared_ptr<Component> &component = element.component;
        const std::int64_t len = component->length();
        const RecordKind kind = kindOf(*component);
        if (kind == RecordKind::unknown && isExactly<Sequence>(*component)) {
            // A sequence met again (damaged file) is not flattened twice.
            if (flattened.insert(component.get()).second) {
                // The nested entries go into the same lists, with positions that continue from p
                // and paths that lead through this sequence's index. The inner path is a copy, so
                // this level's path is unchanged for the elements that follow.
                std::vector<std::int64_t> inner = path;
                inner.push_back(static_cast<std::int64_t>(index));
                sequenceRecords(static_cast<Sequence &>(*component).elements(), p, inner, entries, paths,
                                flattened, depth + 1);
            }
            // The position moves by the length the sequence states, not by the sum of what was
            // flattened. It moves as well when the sequence was met before and added no entries.
            p = wrappingAdd(p, len);
        } else if (kind == RecordKind::filler) {
            entries.emplace_back(recordEntry(RecordKind::filler, component, p)).fillerLength = len;
            p = wrappingAdd(p, len);
        } else if (kind == RecordKind::transition) {
            entries.push_back(recordEntry(RecordKind::transition, component, p));
            p = wrappingSub(p, len);
        } else {
            // Source clips, effects, selectors and nested scopes arrive here, and so do unknown
            // components other than sequences.
            pushWithPath(recordEntry(kind, component, p), index);
            p = wrappingAdd(p, len);
        }
    }
}

void AudioTracks::applyTransitionFade(std::vector<WalkedClip> &clips, std::int64_t index,
                                      const std::string &key, Transition &transition, std::int64_t length) {
    // Clip indexes count from 1, with 0 for no clip, so index 3 means clips[2]. Anything out of
    // range leaves the clips untouched.
    if (index < 1 || static_cast<std::uint64_t>(index) > clips.size())
        return;
    WalkedClip &walked = clips[static_cast<std::size_t>(index - 1)];
    // A clip handed over as values has no record to write to yet, so its record is built before
    // asDict is called. After this the clip stays in record form, and clipChannels reads its
    // channel count from there.
    holdRecord(walked);
    AnyDict &clip = *walked.record.asDict();
    // The first fade wins: if the clip already has a present record under this key, it is kept and
    // the transition adds nothing.
    if (isPresentRecord(clip.find(key)))
        return;
    auto group = transition.operationGroup();
    auto shape = fades_.fadeShape(group.get());
    clip.set(key, AnyValue::dict(fadeEnvelopeRecord(key, length, shape.interpolation, shape.rawName,
                                                    group ? fades_.levelControlPoints(*group) : AnyList{})));
}

AudioTracks::FlatTrack AudioTracks::flattenTrack(const std::shared_ptr<MobSlot> &slot) {
    // A track whose slot holds an effect over a sequence (a track-wide gain,
    // say) is the sequence, its clips' paths starting at the effect's input.
    std::shared_ptr<Component> top = slot->segment();
    std::vector<std::int64_t> path;
    if (top && isExactly<OperationGroup>(*top)) {
        // The first input that is a sequence becomes the top, and its input index starts every
        // path: the component of index 3 in input 0 gets {0, 3}. If no input is a sequence, the
        // effect itself stays on top and becomes the track's single entry.
        for (auto &[index, input] : static_cast<OperationGroup &>(*top).indexedInputSegments()) {
            if (isExactly<Sequence>(*input)) {
                path = {static_cast<std::int64_t>(index)};
                top = input;
                break;
            }
        }
    }
    FlatTrack track;
    if (top && isExactly<Sequence>(*top)) {
        // The set starts with the top sequence, so a nested reference back to it is not flattened
        // again.
        VisitedObjects flattened{top.get()};
        track.sequence = top.get();
        track.components = static_cast<Sequence &>(*top).elements();
        sequenceRecords(track.components, 0, path, track.entries, track.paths, flattened, 0);
        // An empty path means that the sequence is the slot's own segment and not an effect's
        // input. audioTrackRecord looks slot segments up in this set before it releases their
        // properties, so a sequence with an edge code directly in it stays out and keeps them.
        if (path.empty() && std::none_of(track.components.begin(), track.components.end(),
                                         [](const SequenceElement &element) {
                                             return element.component &&
                                                    isExactly<EdgeCode>(*element.component);
                                         }))
            slotSequencesWithoutEdgeCodes_.insert(top.get());
    } else if (top) {
        segmentRecords(top, 0, path, track.entries, track.paths);
    }
    return track;
}

AudioTracks::TrackClips AudioTracks::trackClips(const FlatTrack &track,
                                                const std::shared_ptr<MobSlot> &slot) {
    const std::vector<RecordEntry> &entries = track.entries;
    TrackClips out;
    // Entries without clips keep the 0, which transitionRecords reads as "look further". The
    // vector must therefore stay parallel to the entries.
    out.firstClipOf.assign(entries.size(), 0);
    // Nearly every clip-bearing entry is one clip.
    out.clips.reserve(static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const RecordEntry &e) { return bearsClips(e.kind); })));
    segments_.beginTrack();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        if (!bearsClips(e.kind))
            continue;
        const std::size_t before = out.clips.size();
        const auto first = static_cast<std::int64_t>(before) + 1;
        // A plain clip is kept as values, and its record is built by holdRecord only when
        // something needs it. It is exactly one clip, so its number is the entry's first number.
        if (e.plain) {
            out.clips.emplace_back().values =
                segments_.plainClipValues(*e.plain, e.pos, first, track.pathOf(e));
            out.firstClipOf[i] = first;
            continue;
        }
        // The buffer is a member reused from entry to entry. It must be emptied first, or the
        // moved-out records of the entry before would be gathered again.
        objectClips_.clear();
        if (segments_.appendClips(objectClips_, e.component, e.pos, slot, first, track.pathOf(e), false, 0) ==
            0)
            continue;
        // Clips are numbered on the way down already; only an effect that
        // renumbers its inputs' clips leaves one to correct.
        for (std::size_t k = 0; k < objectClips_.size(); ++k) {
            AnyDict &clip = objectClips_[k];
            // Numbers run through the whole track: with four clips before this entry, its second
            // clip (k = 1) must be 6. The record is written only if its index is missing, of
            // another integer width or different.
            const auto number = static_cast<std::int64_t>(before + k) + 1;
            const AnyValue *index = std::as_const(clip).find("clip_index");
            const AnyValue::Int *i = index ? index->asInt() : nullptr;
            if (!i || i->width != AnyValue::IntWidth::i64 || i->value != number)
                clip.set("clip_index", AnyValue::integer(number));
            out.clips.emplace_back().record = AnyValue::dict(std::move(clip));
        }
        out.firstClipOf[i] = first;
    }
    segments_.endTrack();
    return out;
}

AnyList AudioTracks::transitionRecords(const std::vector<RecordEntry> &entries, TrackClips &clips) {
    // The nearest clip-bearing entry before and after each position, found in
    // one pass each way instead of a scan per transition.
    const auto &firstClipOf = clips.firstClipOf;
    std::vector<std::int64_t> previousClip(entries.size(), 0), nextClip(entries.size(), 0);
    // For a clip, a transition and a clip with first clips {1, 0, 2}, previousClip becomes {0, 1,
    // 1} and nextClip becomes {2, 2, 0}, so the transition sees clips 1 and 2. An entry does not
    // count itself, and an empty track runs neither loop.
    for (std::size_t i = 1; i < entries.size(); ++i)
        previousClip[i] = firstClipOf[i - 1] != 0 ? firstClipOf[i - 1] : previousClip[i - 1];
    for (std::size_t i = entries.size(); i-- > 1;)
        nextClip[i - 1] = firstClipOf[i] != 0 ? firstClipOf[i] : nextClip[i];

    // A transition against a filler fades the clip on its other side; one
    // between two clips is a crossfade of the track.
    AnyList crossfades;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        if (e.kind != RecordKind::transition)
            continue;
        // The cast relies on kindOf having matched the exact class. The component is not null,
        // because only fillers and source clips are entered without one.
        auto &transition = static_cast<Transition &>(*e.component);
        const bool prevFiller = i > 0 && entries[i - 1].kind == RecordKind::filler;
        const bool nextFiller = i + 1 < entries.size() && entries[i + 1].kind == RecordKind::filler;
        const std::int64_t prev = previousClip[i], next = nextClip[i];
        const std::int64_t len = transition.length();
        // Between two fillers there is no clip to fade, so the transition leaves no trace. The
        // tests look at direct neighbours in the flattened list, which may come from different
        // nesting levels.
        if (prevFiller && nextFiller)
            continue;
        if (prevFiller && next != 0) {
            applyTransitionFade(clips.clips, next, "fade_in", transition, len);
            continue;
        }
        if (!prevFiller && nextFiller && prev != 0) {
            applyTransitionFade(clips.clips, prev, "fade_out", transition, len);
            continue;
        }
        // What remains is not always between two clips: a transition that opens the track, for
        // instance, arrives here with prev = 0. A cut point that is missing or not an integer
        // counts as 0.
        std::int64_t cutPoint = 0;
        {
            const auto &props = transition.properties();
            auto it = props.find(property_ids::TransitionCutPoint);
            if (it != props.end())
                cutPoint = int64Value(&it->second).value_or(0);
        }
        auto group = transition.operationGroup();
        const std::string interpolation = fades_.fadeShape(group.get()).interpolation;
        crossfades.push_back(
            crossfadeRecord({.previous = prev,
                             .next = next,
                             .timelineStart = e.pos,
                             .duration = len,
                             .cutPoint = cutPoint,
                             .interpolation = interpolation,
                             .points = group ? fades_.levelControlPoints(*group) : AnyList{}}));
    }
    return crossfades;
}

std::vector<FillerValues> AudioTracks::fillers(const std::vector<RecordEntry> &entries) {
    std::vector<FillerValues> fillers;
    fillers.reserve(static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const RecordEntry &e) { return e.kind == RecordKind::filler; })));
    // The entries are flattened already, so gaps inside nested sequences are included, with their
    // positions on the track.
    for (const auto &e : entries)
        if (e.kind == RecordKind::filler)
            fillers.push_back({e.pos, e.fillerLength});
    return fillers;
}

AnyList AudioTracks::fillerRecords(const std::vector<FillerValues> &fillers) {
    AnyList records;
    records.reserve(fillers.size());
    // Each record is a copy of this one with its two values set in place.
    AnyDict prototype;
    prototype.set("start_edit_units", AnyValue::integer(0));
    prototype.set("duration_edit_units", AnyValue::integer(0));
    for (const FillerValues &filler : fillers) {
        AnyDict record = prototype;
        // Slots 0 and 1 are the start and the duration because the prototype set them in that
        // order. Reordering or adding keys there means changing these indexes too.
        record.valueAt(0) = AnyValue::integer(filler.start);
        record.valueAt(1) = AnyValue::integer(filler.duration);
        records.push_back(AnyValue::dict(std::move(record)));
    }
    return records;
}

AudioTracks::ClipChannels AudioTracks::clipChannels(const std::vector<WalkedClip> &clips) {
    // Of the clips' distinct counts, only which one there is (when there is
    // one) and whether there are more tell the format.
    std::optional<std::int64_t> onlyCount;
    bool severalCounts = false;
    ClipChannels out;
    // Clip records hold their keys in one order: each key is looked for
    // first where the clip before held it.
    std::size_t at = 0;
    const auto add = [&](std::int64_t count) {
        if (!onlyCount)
            onlyCount = count;
        else if (*onlyCount != count)
            severalCounts = true;
        out.largestCount = largest(out.largestCount, count);
    };
    for (const auto &walked : clips) {
        // A clip still held as values has a fixed channel count, so no record needs to be built to
        // learn it.
        if (walked.values) {
            add(ClipValues::channelCount);
            continue;
        }
        const AnyDict &clip = *walked.record.asDict();
        at = clip.indexOf("channel_count", at);
        // When a clip lacks the key, the remembered position says nothing about the next one, and
        // its search starts from the front again.
        if (at == AnyDict::npos) {
            at = 0;
            continue;
        }
        const AnyValue::Int *count = clip.valueAt(at).asInt();
        if (count && count->value > 0)
            add(count->value);
    }
    // Several counts must be tested first, as onlyCount still holds the first one seen: counts 1,
    // 1, 2 give "multi" with code 0 and a largest count of 2. A sole count of 6 stays "unknown",
    // though it is still reported as the largest.
    if (severalCounts) {
        out.format = "multi";
    } else if (onlyCount == 2) {
        out.format = "stereo";
        out.formatCode = 2;
    } else if (onlyCount == 1) {
        out.format = "mono";
        out.formatCode = 1;
    }
    return out;
}

std::optional<std::int64_t> AudioTracks::trackChannelCount(MobSlot &slot, const FlatTrack &track,
                                                           std::optional<std::int64_t> largestClipCount) {
    // What the editor stated for the track wins; else what its effects and
    // nesting tell; else the widest clip.
    if (auto stated = trackFormat(slot))
        return stated;
    VisitedObjects visited;
    // The local pointer keeps the segment loaded while the inference works on its raw address.
    auto slotSegment = slot.segment();
    if (auto inferred = inferChannelCount(slotSegment.get(), &track, visited))
        return inferred;
    return largestClipCount;
}

WalkedTrack AudioTracks::audioTrackRecord(const std::shared_ptr<MobSlot> &slot, std::int64_t number,
                                          std::int64_t slotIndex) {
    const FlatTrack track = flattenTrack(slot);
    // The order of the steps is fixed: the clips need the flattened entries, transitionRecords
    // writes fades into those clips, and the channel count takes the largest count found in them.
    // All of them must be done before the sequence's properties are released below.
    TrackClips clips = trackClips(track, slot);
    AnyList crossfades = transitionRecords(track.entries, clips);
    std::vector<FillerValues> gaps = fillers(track.entries);
    const ClipChannels channels = clipChannels(clips.clips);
    const auto channelCount = trackChannelCount(*slot, track, channels.largestCount);

    auto physical = slot->physicalTrackNumber();
    AnyDict t;
    t.set("number", AnyValue::integer(number));
    t.set("physical_track_number", physical ? AnyValue::integer(*physical) : AnyValue::null());
    // A track for which no source tells a count is recorded with one channel.
    t.set("channel_count", AnyValue::integer(channelCount.value_or(1)));
    t.set("physical_slot_index", AnyValue::integer(slotIndex));
    t.set("slot_id", AnyValue::integer(slot->slotID()));
    t.set("name", textOrNull(slot->slotName()));
    t.set("format", AnyValue::text(channels.format));
    t.set("format_code", AnyValue::integer(channels.formatCode));
    t.set("edit_rate", recordOrNull(rationalRecord(timelineRate(*slot))));
    t.set("is_muted", AnyValue::boolean(false));
    t.set("is_soloed", AnyValue::boolean(false));
    t.set("gain", AnyValue::dict(noneEnvelopeRecord()));
    t.set("pan", AnyValue::dict(noneEnvelopeRecord()));
    // The two empty lists hold the places of their keys. The clips and gaps travel beside the
    // record in the WalkedTrack until record() puts them in.
    t.set("clips", AnyValue::list({}));
    t.set("crossfades", AnyValue::list(std::move(crossfades)));
    t.set("filler_segments", AnyValue::list({}));
    // The record has gone through all of the sequence's components: the
    // references it holds (thousands on a long track) leave memory now,
    // while the sequence itself stays for whoever holds it.
    if (auto segment = slot->segment(); segment && slotSequencesWithoutEdgeCodes_.count(segment.get()))
        segment->releaseProperties();
    return {std::move(t), std::move(clips.clips), std::move(gaps)};
}

void AudioTracks::holdRecord(WalkedClip &clip) const {
    // A clip without values already holds its record, so calling this again changes nothing. The
    // values are moved into the record and then reset, which marks the clip as converted.
    if (!clip.values)
        return;
    clip.record = AnyValue::dict(segments_.clipRecord(std::move(*clip.values)));
    clip.values.reset();
}

AnyDict AudioTracks::record(WalkedTrack &&track) const {
    AnyList clips;
    clips.reserve(track.clips.size());
    for (WalkedClip &clip : track.clips) {
        // Clips that took a fade are in record form already, the plain ones become records here.
        // Each is moved into the list, so the track is used up by this call.
        holdRecord(clip);
        clips.push_back(std::move(clip.record));
    }
    track.clips.clear();
    track.record.set("clips", AnyValue::list(std::move(clips)));
    track.record.set("filler_segments", AnyValue::list(fillerRecords(track.fillers)));
    track.fillers.clear();
    return std::move(track.record);
}

VisitedObjects AudioTracks::audioTracks(CompositionMob &composition,
                                        const std::function<void(WalkedTrack &&)> &onTrack) {
    slotSequencesWithoutEdgeCodes_.clear();
    // slotIndex counts all slots, number only the sound ones. With sound, picture and sound slots,
    // the tracks get number 1 at index 0 and number 2 at index 2.
    std::int64_t slotIndex = 0, number = 0;
    for (const auto &slot : composition.slots()) {
        auto segment = slot->segment();
        if (isSoundSegment(segment.get())) {
            // audioTrackRecord fetches the segment itself. Holding it here as well would keep it
            // in use during the release that follows the track.
            segment.reset();
            onTrack(audioTrackRecord(slot, ++number, slotIndex));
            // Between tracks the document drops the objects nobody holds, so
            // that a long timeline's objects are not all in memory at once.
            if (context_.document)
                context_.document->releaseUnusedObjects();
        }
        ++slotIndex;
    }
    // A member is not moved by a plain return, so the move is explicit and avoids a copy. The next
    // run clears the set before it fills it again.
    return std::move(slotSequencesWithoutEdgeCodes_);
}

std::vector<AnyDict> AudioTracks::audioTracks(CompositionMob &composition) {
    std::vector<AnyDict> tracks;
    // Each track is turned into its whole record at once, inside the callback. The returned set of
    // sequences is dropped, since its pointers would mean nothing to this caller.
    audioTracks(composition,
                [this, &tracks](WalkedTrack &&track) { tracks.push_back(record(std::move(track))); });
    return tracks;
}

} // namespace corvane
