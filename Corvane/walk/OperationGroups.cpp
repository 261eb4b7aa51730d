// Effects in audio tracks: channel combiners become one multi-channel clip,
// video dissolves nothing, and any other effect is seen through to the clips
// of its first productive input, with its own time warp, gains and fades.
#include "Corvane/walk/OperationGroups.h"

#include "Corvane/walk/ClipRecordKeys.h"
#include "Corvane/walk/SegmentWalk.h"
#include "Corvane/walk/SelectorChoice.h"
#include "Corvane/walk/SourceReferences.h"

#include "Corvane/storage/model/AAFClasses.h"

namespace corvane {

namespace {

// Changes ASCII letters only and ignores the locale, so attribute names compare the same on every
// machine.
std::string upperASCII(std::string s) {
    for (auto &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// s x (Rn / Rd) / (Mn / Md), rounded half away from zero, without overflow.
std::int64_t rescaleStart(std::int64_t s, aafv::Rational rate, aafv::Rational mix) {
    // Widened to 64 bits before the parts are multiplied together. If a part of either rate is
    // zero, the start comes back unchanged, which also keeps the division below from dividing by
    // zero.
    const std::int64_t rn = rate.numerator, rd = rate.denominator, mn = mix.numerator, md = mix.denominator;
    if (rn == 0 || rd == 0 || mn == 0 || md == 0)
        return s;
    const std::int64_t p = wrappingMul(s, md * rn);
    const std::int64_t q = rd * mn;
    // Working on magnitudes makes rounding symmetric around zero. Start 100 at rate 25/1 and mix
    // 24/1 is 2500/24, so 104 with remainder 4, and 104 stands. Start -5 at rate 1/2 and mix 1/1
    // is -5/2: quotient 2, remainder 1, rounded up to 3 and returned as -3.
    const std::uint64_t absP = unsignedMagnitude(p), absQ = unsignedMagnitude(q);
    std::uint64_t quotient = absP / absQ;
    const std::uint64_t remainder = absP % absQ;
    if (2 * remainder >= absQ)
        ++quotient;
    // A quotient of 2^63 (only P = INT64_MIN over |Q| = 1) wraps to INT64_MIN.
    const bool negative = (p < 0) != (q < 0);
    return negative ? static_cast<std::int64_t>(0u - quotient) : static_cast<std::int64_t>(quotient);
}

} // namespace

// A present result marks the group as a time warp and carries the group's own length; an absent
// one means no warp. Either the operation's name says so, or an attribute on a Sequence input
// mentions the mix-match rate in any letter case.
std::optional<std::int64_t> OperationGroups::timeWarpLength(OperationGroup &group) {
    const std::string name = operationName(group);
    if (!name.empty() && containsText(name, "Audio Warp"))
        return group.length();
    for (const auto &input : group.inputSegments()) {
        if (!isExactly<Sequence>(*input))
            continue;
        for (const auto &attribute : context_.componentAttributes(*input)) {
            auto attributeName = attribute->name();
            if (attributeName && !attributeName->empty() &&
                containsText(upperASCII(*attributeName), "MIXMATCH_RATE"))
                return group.length();
        }
    }
    return std::nullopt;
}

// The rate comes from the first Sequence input whose attributes give a usable pair. An input that
// mentions the rate but has a missing or zero numerator or denominator is passed over, and the
// search goes on with the next one.
std::optional<aafv::Rational> OperationGroups::mixMatchRate(OperationGroup &group) {
    for (const auto &input : group.inputSegments()) {
        if (!isExactly<Sequence>(*input))
            continue;
        auto attributes = context_.componentAttributes(*input);
        bool mentionsRate = false;
        for (const auto &attribute : attributes) {
            auto name = attribute->name();
            if (name && !name->empty() && containsText(upperASCII(*name), "MIXMATCH_RATE"))
                mentionsRate = true;
        }
        if (!mentionsRate)
            continue;
        // Unlike the loose test above, this needs the exact name, case included. The first
        // attribute of that name decides, even when its value is no integer.
        auto integerNamed = [&attributes](std::string_view wanted) -> std::optional<std::int64_t> {
            for (const auto &attribute : attributes) {
                if (attribute->name() != std::optional<std::string>(std::string(wanted)))
                    continue;
                auto value = attribute->value();
                return int64Value(value ? &*value : nullptr);
            }
            return std::nullopt;
        };
        const std::int64_t num = integerNamed("_MIXMATCH_RATE_NUM").value_or(0);
        const auto den = integerNamed("_MIXMATCH_RATE_DENOM");
        if (den && num != 0 && *den != 0) {
            // Keeps the low 32 bits, going through unsigned types to fit the parts of a Rational.
            auto low32 = [](std::int64_t v) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
            };
            return aafv::Rational{low32(num), low32(*den)};
        }
    }
    return std::nullopt;
}

// Builds a single clip whose channels are the inputs. An input counts if it is a SourceClip, or a
// Selector whose chosen segment is one; others are skipped, and with none left there is no clip.
std::vector<AnyDict> OperationGroups::walkChannelCombiner(OperationGroup &group,
                                                          const std::vector<std::shared_ptr<Segment>> &inputs,
                                                          const std::string &name, std::int64_t position,
                                                          std::int64_t clipIndex,
                                                          const std::vector<std::int64_t> &path) {
    std::vector<std::shared_ptr<SourceClip>> collected;
    for (const auto &input : inputs) {
        if (isExactly<SourceClip>(*input)) {
            collected.push_back(std::static_pointer_cast<SourceClip>(input));
        } else if (isExactly<Selector>(*input)) {
            auto chosen = selectorSegment(context_, static_cast<Selector &>(*input)).segment;
            if (chosen && isExactly<SourceClip>(*chosen))
                collected.push_back(std::static_pointer_cast<SourceClip>(chosen));
        }
    }
    if (collected.empty())
        return {};
    AnyList references;
    // Numbers follow the place in collected, not among the inputs: a clip, a skipped input and a
    // clip are numbered 1 and 2. A null reference is dropped without renumbering the rest, and
    // channelCount below still includes its clip.
    for (std::size_t i = 0; i < collected.size(); ++i)
        if (AnyValue r =
                references_.sourceReferenceNode(*collected[i], static_cast<std::int64_t>(i) + 1, nullptr);
            !r.isNull())
            references.push_back(std::move(r));
    auto [staticGain, automation] = fades_.operationGroupGains(group);
    auto warp = timeWarpLength(group);

    AnyList pathList;
    for (auto v : path)
        pathList.push_back(AnyValue::integer(v));
    AnyDict r;
    r.set(ClipKey::clipIndex, AnyValue::integer(clipIndex));
    r.set(ClipKey::componentPath, AnyValue::list(std::move(pathList)));
    r.set(ClipKey::name, AnyValue::null());
    r.set(ClipKey::timelineStart, AnyValue::integer(position));
    r.set(ClipKey::timelineDuration, AnyValue::integer(warp ? *warp : group.length()));
    // The first collected clip speaks for all channels; the start times of the others are not
    // compared with it.
    r.set(ClipKey::sourceStart, AnyValue::integer(collected.front()->startTime()));
    r.set(ClipKey::channelCount, AnyValue::integer(static_cast<std::int64_t>(collected.size())));
    r.set(ClipKey::isMuted, AnyValue::boolean(false));
    r.set(ClipKey::staticGain, AnyValue::dict(std::move(staticGain)));
    r.set(ClipKey::gainAutomation, AnyValue::dict(std::move(automation)));
    r.set(ClipKey::fadeIn, noneEnvelope_);
    r.set(ClipKey::fadeOut, noneEnvelope_);
    r.set(ClipKey::sourceReferences, AnyValue::list(std::move(references)));
    r.set(ClipKey::walkOp, AnyValue::text(name));
    std::vector<AnyDict> clips;
    clips.push_back(std::move(r));
    return clips;
}

// Routes by operation name, then dresses the clips found below the group with what the group
// itself states. The order matters: the clips must exist before the warp, the gains and fades, and
// the rendering can be applied. An empty result means that the group adds no clips.
std::vector<AnyDict> OperationGroups::walkOperationGroup(OperationGroup &group, std::int64_t position,
                                                         const std::shared_ptr<MobSlot> &slot,
                                                         std::int64_t clipIndex,
                                                         const std::vector<std::int64_t> &path, int depth,
                                                         SegmentWalk &segments) {
    const std::string name = operationName(group);
    auto inputs = group.indexedInputSegments();
    if (containsText(name, "Audio Channel Combiner")) {
        std::vector<std::shared_ptr<Segment>> segments;
        segments.reserve(inputs.size());
        for (auto &[index, segment] : inputs)
            segments.push_back(segment);
        return walkChannelCombiner(group, segments, name, position, clipIndex, path);
    }
    // A "Mono Audio Dissolve" is let through because it can carry an audio fade, which
    // operationGroupFades reads below.
    if (containsText(name, "Dissolve") && !containsText(name, "Mono Audio Dissolve"))
        return {};
    if (inputs.empty())
        return {};

    const auto warp = timeWarpLength(group);
    auto [staticGain, automation] = fades_.operationGroupGains(group);
    auto [fadeIn, fadeOut] = fades_.operationGroupFades(group);

    std::vector<AnyDict> clips;
    // Inputs are tried in order and the first one yielding clips ends the search, so later inputs
    // are not walked. The input's index is added to the path, so a clip found through input 1 of
    // path 4, 2 has a path beginning 4, 2, 1.
    for (auto &[index, segment] : inputs) {
        std::vector<std::int64_t> inputPath = path;
        inputPath.push_back(static_cast<std::int64_t>(index));
        clips = segments.emitClip(segment, position, slot, clipIndex, inputPath, false, depth);
        if (!clips.empty())
            break;
    }
    if (clips.empty())
        return {};

    if (warp) {
        // The group's length can replace the duration of a lone clip only; given to each of
        // several clips, it would count the same time repeatedly.
        if (clips.size() == 1)
            clips.front().set(ClipKey::timelineDuration, AnyValue::integer(*warp));
        auto mix = mixMatchRate(group);
        auto *timeline =
            slot && isExactly<TimelineMobSlot>(*slot) ? static_cast<TimelineMobSlot *>(slot.get()) : nullptr;
        // Starts are rescaled only when the slot is a timeline with an edit rate and the group
        // states a mix-match rate; otherwise they stay as the input gave them. A start of zero is
        // skipped, since scaling would not move it.
        auto rate = timeline ? timeline->editRate() : std::nullopt;
        if (rate && mix) {
            for (auto &clip : clips) {
                const AnyValue *start = clip.find(ClipKey::sourceStart);
                if (!start || !start->asInt() || start->asInt()->value == 0)
                    continue;
                clip.set(ClipKey::sourceStart,
                         AnyValue::integer(rescaleStart(start->asInt()->value, *rate, *mix)));
            }
        }
    }

    const std::pair<const char *, AnyDict *> fromGroup[] = {{ClipKey::staticGain, &staticGain},
                                                            {ClipKey::gainAutomation, &automation},
                                                            {ClipKey::fadeIn, &fadeIn},
                                                            {ClipKey::fadeOut, &fadeOut}};
    // The group only fills gaps: a clip that already has a present record under a key keeps it, so
    // what was stated nearer the clip wins over this group. A group record that is not present is
    // not written at all.
    for (const auto &[key, record] : fromGroup) {
        const AnyValue wrapped = AnyValue::dict(*record);
        if (!isPresentRecord(&wrapped))
            continue;
        for (auto &clip : clips)
            if (!isPresentRecord(clip.find(key)))
                clip.set(key, wrapped);
    }

    // A rendering that is a SourceClip adds a record of the rendered effect. If it yields no
    // reference, the clips are returned as they are, with their gains and fades already set.
    auto rendering = group.rendering();
    if (rendering && isExactly<SourceClip>(*rendering)) {
        auto &renderClip = static_cast<SourceClip &>(*rendering);
        AnyValue reference = references_.sourceReferenceNode(renderClip, 1, nullptr);
        if (reference.isNull())
            return clips;
        AnyDict effect;
        effect.set("operation_name", name.empty() ? AnyValue::null() : AnyValue::text(name));
        effect.set("source_start_edit_units", AnyValue::integer(renderClip.startTime()));
        AnyList refs;
        refs.push_back(std::move(reference));
        effect.set("source_references", AnyValue::list(std::move(refs)));
        const AnyValue effectValue = AnyValue::dict(std::move(effect));
        // A clip that already has a rendered effect keeps it; the others all receive the same
        // record.
        for (auto &clip : clips)
            if (!clip.contains(ClipKey::renderedEffect))
                clip.set(ClipKey::renderedEffect, effectValue);
    }
    return clips;
}

} // namespace corvane
