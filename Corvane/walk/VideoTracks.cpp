// Picture tracks: the picture slots of the chosen composition with the clips of
// each layer, the effect over each clip, and motion effects (a constant speed
// ratio or a speed map of control points).
#include "Corvane/walk/VideoTracks.h"
#include "Corvane/storage/base/AsciiText.h"

#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/ClipRecordKeys.h"
#include "Corvane/walk/FadesAndGain.h"
#include "Corvane/walk/SelectorChoice.h"
#include "Corvane/walk/SourceResolution.h"
#include "Corvane/walk/WalkValues.h"

#include "Corvane/storage/model/AAFClasses.h"

#include <string_view>

namespace corvane {

namespace {

// The file a picture clip plays: through any compositions and its master mob down to the
// source mob that describes a file. Absent when the chain ends anywhere else (a tape, a mob
// the file does not hold), so that a linked picture file is only ever called used when a clip
// truly reaches it.
std::optional<MobID> pictureFileMobID(SourceClip &clip, WalkContext &context) {
    const ResolvedSourceTarget target =
        SourceResolution::resolveSourceChain(clip.sourceMob(), clip.sourceMobSlotID(), 0, &context);
    std::shared_ptr<Mob> mob = target.targetMob;
    std::uint32_t slot = target.slotID;
    if (mob && isExactly<MasterMob>(*mob)) {
        auto next = SourceResolution::slotForSource(*mob, slot);
        mob = next ? next->sourceMob() : nullptr;
    }
    auto *source = dynamic_cast<SourceMob *>(mob.get());
    if (!source || !dynamic_cast<FileDescriptor *>(source->essenceDescription().get()))
        return std::nullopt;
    return source->mobID();
}

} // namespace

namespace {

// One entry of a picture layer, flattened from its sequence.
struct VideoRecord {
    enum class Kind { clip, transition };
    Kind kind = Kind::clip;
    std::int64_t pos = 0;
    std::int64_t length = 0;
    std::shared_ptr<SourceClip> clip;
    std::optional<std::string> opName;
    std::optional<aafv::Rational> speedRatio;
    std::optional<AnyDict> speedMap;
    bool muted = false; // under a disabled selector
};

constexpr int kSearchDepthLimit = 32;

// The speed-ratio parameter: the AAF name has a space, while Media Composer
// names its definition "SpeedRatio" (linear_speed_effects.aaf,
// misc_speed_effects.aaf, time_warp_test.avid_media_composer.aaf).
bool namesSpeedRatio(const std::optional<std::string> &name) {
    return containsText(name, "Speed Ratio") || containsText(name, "SpeedRatio");
}

// A slot whose segment's data definition, without its "DataDef_" or
// "ContainerDef_" prefix, is named "picture" in any case.
bool isPictureSlot(MobSlot &slot) {
    auto segment = slot.segment();
    if (!segment)
        return false;
    auto definition = segment->dataDefinition();
    if (!definition || !isExactly<DataDef>(*definition))
        return false;
    auto name = definition->shortName();
    return name && lowercasedASCII(*name) == "picture";
}

// The length of a picture track: the segment's own Length, or for a sequence
// that leaves it 0, the span of its components. A transition overlaps its two
// neighbours, so its length is taken off the sum rather than added to it.
std::int64_t videoTrackLength(Segment *segment) {
    if (!segment)
        return 0;
    std::int64_t length = segment->length();
    if (length != 0 || !isExactly<Sequence>(*segment))
        return length;
    std::int64_t sum = 0;
    for (const auto &component : static_cast<Sequence &>(*segment).components()) {
        if (isExactly<Transition>(*component))
            sum = wrappingSub(sum, component->length());
        else
            sum = wrappingAdd(sum, component->length());
    }
    return sum;
}

// The components of one layer: a sequence's own components, else the layer alone.
std::vector<std::shared_ptr<Component>> layerComponents(const std::shared_ptr<Segment> &layer) {
    if (isExactly<Sequence>(*layer))
        return static_cast<Sequence &>(*layer).components();
    return {layer};
}

// A damaged file can store one object under several references (a repeated
// element of a strong-reference vector), so that a search through nested
// effects meets the same objects over and over; every search below visits an
// object once.
using ClipAndName = std::pair<std::shared_ptr<SourceClip>, std::optional<std::string>>;

ClipAndName operationClip(AAFObject *segment, int depth, VisitedObjects &visited) {
    if (!segment || depth >= kSearchDepthLimit || !visited.insert(segment).second)
        return {};
    if (isExactly<SourceClip>(*segment))
        return {std::static_pointer_cast<SourceClip>(segment->shared_from_this()), std::nullopt};
    if (isExactly<OperationGroup>(*segment)) {
        auto &group = static_cast<OperationGroup &>(*segment);
        for (const auto &input : group.inputSegments()) {
            ClipAndName found = operationClip(input.get(), depth + 1, visited);
            if (!found.first)
                continue;
            // The outermost named operation wins.
            if (auto definition = group.operation())
                if (auto name = definition->name())
                    return {found.first, name};
            return found;
        }
        return {};
    }
    if (isExactly<NestedScope>(*segment)) {
        auto slots = static_cast<NestedScope &>(*segment).slots();
        if (slots.empty())
            return {};
        return operationClip(slots.back().get(), depth + 1, visited);
    }
    if (isExactly<Sequence>(*segment)) {
        for (const auto &component : static_cast<Sequence &>(*segment).components()) {
            if (!dynamic_cast<Segment *>(component.get()))
                continue;
            ClipAndName found = operationClip(component.get(), depth + 1, visited);
            if (found.first)
                return found;
        }
    }
    return {};
}

// One point of a speed map: its Time and Value as rationals and its tangent
// handles; absent unless both Time and Value hold rationals.
std::optional<AnyDict> speedMapPoint(ControlPoint &point, std::optional<double> &baseFrame) {
    std::optional<aafv::Rational> time;
    {
        const auto &props = point.properties();
        auto it = props.find(property_ids::ControlPointTime);
        if (it != props.end())
            if (auto *r = it->second.get<aafv::Rational>())
                time = *r;
    }
    auto value = point.value();
    const auto *valueRational = value ? value->get<aafv::Rational>() : nullptr;
    if (!time || !valueRational)
        return std::nullopt;
    AnyDict record;
    record.set("time", recordOrNull(rationalRecord(time)));
    record.set("value", recordOrNull(rationalRecord(*valueRational)));
    auto props = point.pointProperties();
    if (props.empty())
        return record;
    auto tangent = [&](const char *key, const char *posName, const char *valName) {
        auto pos = FadesAndGain::pointPropertyValue(posName, props);
        auto val = FadesAndGain::pointPropertyValue(valName, props);
        if (!pos && !val)
            return;
        AnyDict t;
        t.set("pos", AnyValue::number(roundToNineDigits(pos).value_or(0.0)));
        t.set("val", AnyValue::number(roundToNineDigits(val).value_or(0.0)));
        record.set(key, AnyValue::dict(std::move(t)));
    };
    tangent("in_tangent", "PP_IN_TANGENT_POS_U", "PP_IN_TANGENT_VAL_U");
    tangent("out_tangent", "PP_OUT_TANGENT_POS_U", "PP_OUT_TANGENT_VAL_U");
    if (!baseFrame)
        baseFrame = FadesAndGain::pointPropertyValue("PP_BASE_FRAME_U", props);
    return record;
}

// The speed map of one varying parameter, absent when none of its points has
// a rational time and value.
std::optional<AnyDict> speedMapOfParameter(VaryingValue &parameter) {
    auto points = parameter.pointList();
    if (points.empty())
        return std::nullopt;
    AnyList records;
    std::optional<double> baseFrame;
    for (const auto &point : points)
        if (auto record = speedMapPoint(*point, baseFrame))
            records.push_back(AnyValue::dict(std::move(*record)));
    if (records.empty())
        return std::nullopt;
    std::optional<std::string> interpolation;
    if (auto definition = parameter.interpolation())
        interpolation = definition->name();
    AnyDict map;
    map.set("interpolation_raw_name", textOrNull(interpolation));
    map.set("base_frame", AnyValue::number(baseFrame.value_or(0.0)));
    map.set("points", AnyValue::list(std::move(records)));
    return map;
}

std::optional<AnyDict> findSpeedMap(WalkContext &context, AAFObject *segment, int depth,
                                    VisitedObjects &visited) {
    if (!segment || depth >= kSearchDepthLimit || !visited.insert(segment).second)
        return std::nullopt;
    if (isExactly<OperationGroup>(*segment)) {
        auto &group = static_cast<OperationGroup &>(*segment);
        // The group's own curve first, then its inputs': nested effects report
        // the outermost speed map.
        for (const auto &parameter : group.parameters()) {
            if (!isExactly<VaryingValue>(*parameter))
                continue;
            auto name = context.parameterName(*parameter);
            if (!containsText(name, "SPEED_MAP") && !namesSpeedRatio(name))
                continue;
            if (auto map = speedMapOfParameter(static_cast<VaryingValue &>(*parameter)))
                return map;
        }
        for (const auto &input : group.inputSegments())
            if (auto map = findSpeedMap(context, input.get(), depth + 1, visited))
                return map;
        return std::nullopt;
    }
    if (isExactly<Sequence>(*segment)) {
        for (const auto &component : static_cast<Sequence &>(*segment).components()) {
            if (!dynamic_cast<Segment *>(component.get()))
                continue;
            if (auto map = findSpeedMap(context, component.get(), depth + 1, visited))
                return map;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

// The flattening of a picture layer. `visited` holds every clip,
// effect, selector, sequence and nested scope taken so far: one met again (a
// damaged file storing one object under several references) is passed over,
// so that neither nesting nor repeats can multiply the work.
void collectSegment(VideoTracks &video, const std::shared_ptr<Component> &component, std::int64_t p,
                    std::vector<VideoRecord> &records, int depth, VisitedObjects &visited, bool muted);

void collectLayer(VideoTracks &video, const std::vector<std::shared_ptr<Component>> &components,
                  std::int64_t start, std::vector<VideoRecord> &records, int depth, VisitedObjects &visited,
                  bool muted) {
    if (depth >= kWalkDepthLimit)
        return;
    std::int64_t p = start;
    for (const auto &component : components) {
        const std::int64_t len = component->length();
        if (isExactly<Filler>(*component) || isExactly<ScopeReference>(*component)) {
            p = wrappingAdd(p, len);
            continue;
        }
        if (isExactly<Transition>(*component)) {
            records.push_back({VideoRecord::Kind::transition, p, len, nullptr, std::nullopt, std::nullopt,
                               std::nullopt, muted});
            p = wrappingSub(p, len);
            continue;
        }
        collectSegment(video, component, p, records, depth, visited, muted);
        p = wrappingAdd(p, len);
    }
}

void collectSegment(VideoTracks &video, const std::shared_ptr<Component> &component, std::int64_t p,
                    std::vector<VideoRecord> &records, int depth, VisitedObjects &visited, bool muted) {
    if (depth >= kWalkDepthLimit)
        return;
    const bool takes = isExactly<SourceClip>(*component) || isExactly<OperationGroup>(*component) ||
                       isExactly<Sequence>(*component) || isExactly<NestedScope>(*component) ||
                       isExactly<Selector>(*component);
    if (!takes || !visited.insert(component.get()).second)
        return;
    const std::int64_t len = component->length();
    if (isExactly<SourceClip>(*component)) {
        records.push_back({VideoRecord::Kind::clip, p, len, std::static_pointer_cast<SourceClip>(component),
                           std::nullopt, std::nullopt, std::nullopt, muted});
    } else if (isExactly<OperationGroup>(*component)) {
        auto &group = static_cast<OperationGroup &>(*component);
        auto [clip, name] = VideoTracks::videoOperationClip(&group, 0);
        if (clip)
            records.push_back({VideoRecord::Kind::clip, p, len, std::move(clip), std::move(name),
                               video.speedRatio(group), video.speedMapRecord(&group, 0), muted});
    } else if (isExactly<Sequence>(*component)) {
        collectLayer(video, static_cast<Sequence &>(*component).components(), p, records, depth + 1, visited,
                     muted);
    } else if (isExactly<NestedScope>(*component)) {
        auto slots = static_cast<NestedScope &>(*component).slots();
        if (!slots.empty())
            collectLayer(video, layerComponents(slots.back()), p, records, depth + 1, visited, muted);
    } else {
        // A selector plays its selected segment, or under a disabled clip
        // flag its first alternate, muted: as in the audio walk.
        auto choice = selectorSegment(video.context(), static_cast<Selector &>(*component));
        if (choice.segment)
            collectSegment(video, choice.segment, p, records, depth + 1, visited, muted || choice.muted);
    }
}

} // namespace

std::vector<AnyDict> VideoTracks::videoTracks(Mob &composition) {
    std::vector<AnyDict> tracks;
    std::int64_t number = 0;
    std::int64_t slotIndex = -1;
    for (const auto &slot : composition.slots()) {
        ++slotIndex;
        if (!isPictureSlot(*slot))
            continue;
        ++number;
        auto segment = slot->segment();
        AnyDict track;
        track.set("number", AnyValue::integer(number));
        track.set("slot_id", AnyValue::integer(slot->slotID()));
        track.set("physical_slot_index", AnyValue::integer(slotIndex));
        track.set("name", textOrNull(slot->slotName()));
        track.set("kind", AnyValue::text("video"));
        track.set("length_edit_units", AnyValue::integer(videoTrackLength(segment.get())));
        std::optional<aafv::Rational> editRate;
        if (isExactly<TimelineMobSlot>(*slot))
            editRate = static_cast<TimelineMobSlot &>(*slot).editRate();
        track.set("edit_rate", recordOrNull(rationalRecord(editRate)));
        AnyList clips;
        for (auto &clip : videoClipRecord(segment.get()))
            clips.push_back(AnyValue::dict(std::move(clip)));
        // The count is of the clips listed, so that the two always agree.
        track.set("clip_count", AnyValue::integer(static_cast<std::int64_t>(clips.size())));
        track.set("clips", AnyValue::list(std::move(clips)));
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<AnyDict> VideoTracks::videoClipRecord(AAFObject *segment) {
    std::vector<AnyDict> out;
    if (!segment)
        return out;
    std::vector<std::shared_ptr<Segment>> layers;
    if (isExactly<NestedScope>(*segment))
        layers = static_cast<NestedScope &>(*segment).slots();
    else if (auto asSegment = std::dynamic_pointer_cast<Segment>(segment->shared_from_this()))
        layers.push_back(std::move(asSegment));
    // One object is followed once in the whole track: a damaged index can list
    // one layer, sequence or clip many times, and each repeat would otherwise
    // multiply the clips of all the others.
    VisitedObjects visited;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        std::vector<VideoRecord> records;
        if (isExactly<Sequence>(*layers[n])) {
            if (!visited.insert(layers[n].get()).second)
                continue;
            collectLayer(*this, static_cast<Sequence &>(*layers[n]).components(), 0, records, 0, visited,
                         false);
        } else {
            collectLayer(*this, {layers[n]}, 0, records, 0, visited, false);
        }
        for (std::size_t k = 0; k < records.size(); ++k) {
            const VideoRecord &record = records[k];
            if (record.kind != VideoRecord::Kind::clip || !record.clip)
                continue;
            SourceClip &clip = *record.clip;
            std::optional<std::string> mobName;
            if (auto mob = clip.sourceMob())
                mobName = mob->name();
            std::optional<MobID> sourceID;
            {
                const auto &props = clip.properties();
                auto it = props.find(property_ids::SourceReferenceSourceID);
                if (it != props.end())
                    if (auto *id = it->second.get<MobID>())
                        sourceID = *id;
            }
            AnyDict r;
            r.set(VideoClipKey::layer, AnyValue::integer(static_cast<std::int64_t>(n)));
            r.set(VideoClipKey::name, textOrNull(mobName));
            r.set(VideoClipKey::timelineStart, AnyValue::integer(record.pos));
            r.set(VideoClipKey::length, AnyValue::integer(record.length));
            r.set(VideoClipKey::sourceStart, AnyValue::integer(clip.startTime()));
            r.set(VideoClipKey::mobID, recordOrNull(mobIDRecord(sourceID)));
            r.set(VideoClipKey::slotID, AnyValue::integer(clip.sourceMobSlotID()));
            r.set(VideoClipKey::fileMobID, recordOrNull(mobIDRecord(pictureFileMobID(clip, context_))));
            r.set(VideoClipKey::operationRawName, textOrNull(record.opName));
            r.set(VideoClipKey::speedRatio, recordOrNull(rationalRecord(record.speedRatio)));
            r.set(VideoClipKey::speedMap, recordOrNull(record.speedMap));
            if (k > 0 && records[k - 1].kind == VideoRecord::Kind::transition)
                r.set(VideoClipKey::transitionIn, AnyValue::integer(records[k - 1].length));
            else
                r.set(VideoClipKey::transitionIn, AnyValue::null());
            if (k + 1 < records.size() && records[k + 1].kind == VideoRecord::Kind::transition)
                r.set(VideoClipKey::transitionOut, AnyValue::integer(records[k + 1].length));
            else
                r.set(VideoClipKey::transitionOut, AnyValue::null());
            // Marked as the audio walk marks a disabled clip; the key is only
            // written on such clips.
            if (record.muted)
                r.set(VideoClipKey::isMuted, AnyValue::boolean(true));
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::pair<std::shared_ptr<SourceClip>, std::optional<std::string>>
VideoTracks::videoOperationClip(AAFObject *segment, int depth) {
    VisitedObjects visited;
    return operationClip(segment, depth, visited);
}

std::optional<aafv::Rational> VideoTracks::speedRatio(OperationGroup &group) {
    for (const auto &parameter : group.parameters()) {
        if (!isExactly<ConstantValue>(*parameter) || !namesSpeedRatio(context_.parameterName(*parameter)))
            continue;
        const auto &props = parameter->properties();
        auto it = props.find(property_ids::ConstantValueValue);
        if (it == props.end())
            continue;
        const AAFValue *value = unwrapIndirect(&it->second);
        if (const auto *r = value ? value->get<aafv::Rational>() : nullptr)
            return *r;
    }
    return std::nullopt;
}

std::optional<AnyDict> VideoTracks::speedMapRecord(AAFObject *segment, int depth) {
    VisitedObjects visited;
    return findSpeedMap(context_, segment, depth, visited);
}

} // namespace corvane
