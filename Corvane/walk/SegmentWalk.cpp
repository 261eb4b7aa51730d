// The descent through a track's segments to its source clips, and the clip
// and source-reference records it writes.
// GCC 12 under the sanitizers reports the move of a freshly built tree node
// as reading an uninitialised string inside <variant>: a known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Corvane/walk/SegmentWalk.h"

#include "Corvane/walk/ClipRecordKeys.h"
#include "Corvane/walk/SelectorChoice.h"

#include "Corvane/storage/base/DiagnosticCodes.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

namespace corvane {

namespace {

std::vector<std::int64_t> appended(std::span<const std::int64_t> path, std::int64_t element) {
    std::vector<std::int64_t> out;
    out.reserve(path.size() + 1);
    out.assign(path.begin(), path.end());
    out.push_back(element);
    return out;
}

AnyValue integerList(std::span<const std::int64_t> values) {
    AnyList list;
    list.reserve(values.size());
    for (auto v : values)
        list.emplace_back(AnyValue::integer(v));
    return AnyValue::list(std::move(list));
}

// A clip record with every key in place and the values of a clip that plays
// from 0 for 0 units with no name, no reference, no fades and no subclip hops.
AnyDict clipPrototype(const AnyValue &noneEnvelope) {
    AnyDict r;
    r.reserve(14);
    r.set(ClipKey::clipIndex, AnyValue::integer(0));
    r.set(ClipKey::componentPath, AnyValue::list({}));
    r.set(ClipKey::name, AnyValue::null());
    r.set(ClipKey::timelineStart, AnyValue::integer(0));
    r.set(ClipKey::timelineDuration, AnyValue::integer(0));
    r.set(ClipKey::sourceStart, AnyValue::integer(0));
    r.set(ClipKey::channelCount, AnyValue::integer(ClipValues::channelCount));
    r.set(ClipKey::isMuted, AnyValue::boolean(false));
    r.set(ClipKey::staticGain, noneEnvelope);
    r.set(ClipKey::gainAutomation, noneEnvelope);
    r.set(ClipKey::fadeIn, noneEnvelope);
    r.set(ClipKey::fadeOut, noneEnvelope);
    r.set(ClipKey::sourceReferences, AnyValue::list({}));
    r.set(ClipKey::subclipHops, AnyValue::null());
    return r;
}

void markMuted(std::vector<AnyDict> &clips) {
    for (auto &clip : clips)
        clip.set(ClipKey::isMuted, AnyValue::boolean(true));
}

} // namespace

SegmentWalk::SegmentWalk(WalkContext &context, SourceReferences &references)
    : context_(context), references_(references), operations_(context, references),
      clipPrototype_(clipPrototype(noneEnvelope_)), slots_(clipPrototype_) {}

void SegmentWalk::beginTrack() {
    emitVisited_.clear();
    trackScope_ = true;
}

void SegmentWalk::endTrack() {
    trackScope_ = false;
    emitVisited_.clear();
}

std::vector<AnyDict> SegmentWalk::emitClip(const std::shared_ptr<AAFObject> &segment, std::int64_t position,
                                           const std::shared_ptr<MobSlot> &slot, std::int64_t clipIndex,
                                           const std::vector<std::int64_t> &path, bool muted, int depth) {
    std::vector<AnyDict> clips;
    appendClips(clips, segment, position, slot, clipIndex, path, muted, depth);
    return clips;
}

std::size_t SegmentWalk::appendClips(std::vector<AnyDict> &out, const std::shared_ptr<AAFObject> &segment,
                                     std::int64_t position, const std::shared_ptr<MobSlot> &slot,
                                     std::int64_t clipIndex, std::span<const std::int64_t> path, bool muted,
                                     int depth) {
    if (depth == 0 && !trackScope_)
        emitVisited_.clear();
    if (!segment)
        return 0;
    // A segment met again at the same level (a damaged file whose segments
    // repeat) is not walked again. A source clip at the top of a descent is
    // the whole descent (the set is cleared before anything else is filed),
    // so it need not be filed.
    // Source clips, most segments, are told apart first.
    const bool isClip = isExactly<SourceClip>(*segment);
    const bool clipAtTop = depth == 0 && isClip;
    if (!clipAtTop && !emitVisited_.insert({segment.get(), depth}).second)
        return 0;
    if (depth > kWalkDepthLimit - 1) {
        context_.logWalkerError(
            "emitClip",
            "segment nesting exceeded 256 levels; truncating descent (corrupt or cyclic object graph)");
        if (context_.document && context_.document->diagnostics())
            context_.document->diagnostics()->record(
                diagnostic_codes::sequenceDepthExceeded, slot ? slot->storagePath() : std::string(),
                "segment nesting exceeded 256 levels; descent truncated", {{"limit", "256"}});
        return 0;
    }

    AAFObject &object = *segment;
    if (isClip) {
        out.push_back(sourceClipRecord(static_cast<SourceClip &>(object), position, clipIndex, path));
        if (muted)
            out.back().set(ClipKey::isMuted, AnyValue::boolean(true));
        return 1;
    }
    if (isExactly<Selector>(object)) {
        auto choice = selectorSegment(context_, static_cast<Selector &>(object));
        if (!choice.segment)
            return 0;
        return appendClips(out, choice.segment, position, slot, clipIndex, appended(path, choice.element),
                           muted || choice.muted, depth + 1);
    }
    if (isExactly<OperationGroup>(object)) {
        auto clips = operations_.walkOperationGroup(
            static_cast<OperationGroup &>(object), position, slot, clipIndex,
            std::vector<std::int64_t>(path.begin(), path.end()), depth + 1, *this);
        if (muted)
            markMuted(clips);
        for (auto &clip : clips)
            out.push_back(std::move(clip));
        return clips.size();
    }
    if (isExactly<NestedScope>(object)) {
        auto slots = static_cast<NestedScope &>(object).indexedSlots();
        if (slots.empty())
            return 0;
        return appendClips(out, slots.front().second, position, slot, clipIndex,
                           appended(path, static_cast<std::int64_t>(slots.front().first)), muted, depth + 1);
    }
    if (isExactly<Sequence>(object)) {
        const std::size_t before = out.size();
        std::int64_t p = position;
        std::int64_t c = clipIndex;
        for (auto &[index, component] : static_cast<Sequence &>(object).indexedComponents()) {
            const std::int64_t len = component->length();
            if (isExactly<Filler>(*component)) {
                p = wrappingAdd(p, len);
            } else if (isExactly<Transition>(*component)) {
                p = wrappingSub(p, len);
            } else if (dynamic_cast<Segment *>(component.get())) {
                const std::size_t added =
                    appendClips(out, component, p, slot, c, appended(path, static_cast<std::int64_t>(index)),
                                muted, depth + 1);
                c = wrappingAdd(c, static_cast<std::int64_t>(added));
                p = wrappingAdd(p, len);
            } else {
                p = wrappingAdd(p, len);
            }
        }
        return out.size() - before;
    }
    return 0;
}

AnyValue SegmentWalk::componentPathNode(std::span<const std::int64_t> path) {
    // Only the first positions are shared: a single track of many thousand
    // clips repeats none of its positions, and would only fill the table.
    constexpr std::int64_t sharedPositions = 8192;
    if (path.size() != 1 || path.front() < 0 || path.front() >= sharedPositions)
        return integerList(path);
    const auto position = static_cast<std::size_t>(path.front());
    if (position >= singleElementPaths_.size())
        singleElementPaths_.resize(position + 1);
    AnyValue &shared = singleElementPaths_[position];
    if (shared.isNull())
        shared = AnyValue::sharedList({AnyValue::integer(path.front())});
    return shared;
}

AnyDict SegmentWalk::sourceClipRecord(SourceClip &clip, std::int64_t position, std::int64_t clipIndex,
                                      std::span<const std::int64_t> path) {
    // The target's hex is only needed to build a record that is not cached
    // yet; sourceReferenceNode takes it from the context's cache then.
    ResolvedSourceTarget target = SourceResolution::resolveSourceChain(clip, &context_);
    // Every clip that plays the same mob slot shares one list of its record.
    AnyValue references = references_.sourceReferenceListNode(clip, 1, &target);
    auto name = target.subclipName;
    return clipRecord(clipValues(std::move(target), std::move(references), std::move(name), clip.length(),
                                 position, clipIndex, path));
}

ClipValues SegmentWalk::plainClipValues(const PlainComponent &clip, std::int64_t position,
                                        std::int64_t clipIndex, std::span<const std::int64_t> path) {
    // What sourceClipRecord reads from the object, in the same order.
    std::shared_ptr<Mob> mob =
        clip.sourceID && context_.document ? context_.document->mob(*clip.sourceID) : nullptr;
    ResolvedSourceTarget target =
        SourceResolution::resolveSourceChain(std::move(mob), clip.sourceMobSlotID, clip.startTime, &context_);
    AnyValue references = references_.sourceReferenceListNode(target, 1);
    auto name = target.subclipName;
    return clipValues(std::move(target), std::move(references), std::move(name), clip.length, position,
                      clipIndex, path);
}

ClipValues SegmentWalk::clipValues(ResolvedSourceTarget target, AnyValue references,
                                   std::optional<std::string> name, std::int64_t length,
                                   std::int64_t position, std::int64_t clipIndex,
                                   std::span<const std::int64_t> path) {
    return ClipValues{.clipIndex = clipIndex,
                      .componentPath = componentPathNode(path),
                      .name = std::move(name),
                      .timelineStart = position,
                      .timelineDuration = length,
                      .sourceStart = target.accumulatedStart,
                      .sourceReferences = std::move(references),
                      .subclipHops = std::move(target.hops)};
}

SegmentWalk::PrototypeSlots::PrototypeSlots(const AnyDict &prototype)
    : clipIndex(prototype.indexOf(ClipKey::clipIndex)),
      componentPath(prototype.indexOf(ClipKey::componentPath)), name(prototype.indexOf(ClipKey::name)),
      timelineStart(prototype.indexOf(ClipKey::timelineStart)),
      timelineDuration(prototype.indexOf(ClipKey::timelineDuration)),
      sourceStart(prototype.indexOf(ClipKey::sourceStart)),
      sourceReferences(prototype.indexOf(ClipKey::sourceReferences)),
      subclipHops(prototype.indexOf(ClipKey::subclipHops)) {}

AnyDict SegmentWalk::clipRecord(ClipValues values) const {
    // A copy of the prototype, whose keys are in the record's order, with
    // the values that vary set in place: cheaper than setting key by key.
    AnyDict r = clipPrototype_;
    r.valueAt(slots_.clipIndex) = AnyValue::integer(values.clipIndex);
    r.valueAt(slots_.componentPath) = std::move(values.componentPath);
    if (values.name)
        r.valueAt(slots_.name) = AnyValue::text(std::move(*values.name));
    r.valueAt(slots_.timelineStart) = AnyValue::integer(values.timelineStart);
    r.valueAt(slots_.timelineDuration) = AnyValue::integer(values.timelineDuration);
    r.valueAt(slots_.sourceStart) = AnyValue::integer(values.sourceStart);
    r.valueAt(slots_.sourceReferences) = std::move(values.sourceReferences);
    if (values.subclipHops && !values.subclipHops->empty()) {
        AnyList hops;
        hops.reserve(values.subclipHops->size());
        for (const auto &hop : *values.subclipHops)
            hops.push_back(AnyValue::text(hop));
        r.valueAt(slots_.subclipHops) = AnyValue::list(std::move(hops));
    }
    return r;
}

} // namespace corvane
