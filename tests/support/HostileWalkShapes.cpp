/*
 * Builds AAF compositions that are cheap to store but costly to walk. Two of the builders append
 * each object once and then set the container's index stream to one that repeats local keys, so
 * the objects have to be in place before the index is written. The third repeats no key: its cost
 * comes from many clips that all lead into one chain of sub-clip compositions.
 */
#include "support/HostileWalkShapes.h"

#include "support/AafWriter.h"
#include "support/VideoBuilder.h"

#include <vector>

namespace velloc::test {

namespace {

constexpr std::uint16_t kComponents = 0x1001;
constexpr std::uint16_t kInputSegments = 0x0B02;
constexpr std::uint16_t kNestedScopeSlots = 0x0C01;

// The index of a strong-reference vector whose first element (local key 0)
// is listed `repeats` times, followed by the given further keys.
Bytes repeatedIndex(std::uint32_t repeats, std::vector<std::uint32_t> then = {}) {
    // With `repeats` 3 and `then` {1} the keys are 0, 0, 0, 1: the further keys follow all
    // repeats.
    std::vector<std::uint32_t> keys(repeats, 0);
    keys.insert(keys.end(), then.begin(), then.end());
    return vectorIndexBytes(keys);
}

} // namespace

Bytes repeatedPictureLayersFile(std::uint32_t layerRepeats, std::uint32_t clipRepeats) {
    AafFileBuilder file;
    VideoBuilder video(file);
    file.addMasterMob(testMobID(2), "Shot");
    AafObject composition = file.addCompositionMob(testMobID(1), "Layers", usage::topLevel());
    AafObject scope = video.segment(video.slot(composition, 1), "NestedScope", 10);
    AafObject layer = video.layer(scope, "Sequence", 10);
    video.addClip(layer, 10, testMobID(2));
    // Repeats multiply across the two levels: 100 entries here over 100 in the layer lead a walk
    // 10,000 times to one stored clip.
    scope.setIndexStream(kNestedScopeSlots, repeatedIndex(layerRepeats));
    layer.setIndexStream(kComponents, repeatedIndex(clipRepeats));
    return file.bytes();
}

Bytes repeatedEffectOverFillersFile(std::uint32_t groupRepeats, std::uint32_t fillerRepeats) {
    AafFileBuilder file;
    VideoBuilder defs(file);
    file.addMasterMob(testMobID(2), "Take");
    AafObject composition = file.addCompositionMob(testMobID(1), "Effects", usage::topLevel());
    AafObject sequence = defs.segment(defs.slot(composition, 1), "Sequence", 10, defs.soundDef);
    // Returns the component so that a call can wrap append() and still be passed on to operation()
    // or clip().
    auto sound = [&](AafObject component, std::int64_t length) {
        component.setInt64(0x0202, length);
        file.refer(component, 0x0201, file.dataDefTag, defs.soundDef);
        return component;
    };
    AafObject group = sound(sequence.append(kComponents, "Components-1001", "OperationGroup"), 10);
    defs.operation(group, "Audio Gain");
    sound(group.append(kInputSegments, "InputSegments-b02", "Filler"), 10);
    defs.clip(sound(group.append(kInputSegments, "InputSegments-b02", "SourceClip"), 10), testMobID(2));
    sequence.setIndexStream(kComponents, repeatedIndex(groupRepeats));
    // Key 0 is the Filler and key 1 the SourceClip, after the order in which they were appended;
    // swapping those appends would repeat the clip instead.
    group.setIndexStream(kInputSegments, repeatedIndex(fillerRepeats, {1}));
    return file.bytes();
}

Bytes subclipChainFile(std::uint32_t compositions, std::uint32_t clips) {
    AafFileBuilder file;
    VideoBuilder defs(file);
    const MobID master = testMobID(1);
    // The offset of 100 keeps sub-clip ids clear of the master mob's 1 and the top composition's
    // 2.
    const auto subclip = [](std::uint32_t k) { return testMobID(100 + k); };
    // A sound component: its data definition and length.
    const auto sound = [&](AafObject component) {
        component.setInt64(0x0202, 10);
        file.refer(component, 0x0201, file.dataDefTag, defs.soundDef);
        return component;
    };
    // A source clip: SourceID, SourceMobSlotID 1 and StartTime 1.
    const auto clipInto = [&](AafObject clip, const MobID &source) {
        sound(clip).setMobID(0x1101, source).setUInt32(0x1102, 1).setInt64(0x1201, 1);
    };
    file.addSlot(file.addMasterMob(master, "Take"), 1);
    // Ids follow from k, so a clip can name composition k + 1 before that one is added. Three
    // compositions link 0 to 1, 1 to 2 and 2 to the master. `compositions` must be at least 1, as
    // the top clips name sub-clip 0 in any case.
    for (std::uint32_t k = 0; k < compositions; ++k) {
        AafObject sub = file.addCompositionMob(subclip(k), "Sub " + std::to_string(k), usage::subClip());
        clipInto(file.setSegment(file.addSlot(sub, 1), "SourceClip", 10),
                 k + 1 < compositions ? subclip(k + 1) : master);
    }
    AafObject top = file.addCompositionMob(testMobID(2), "Chains", usage::topLevel());
    AafObject sequence = sound(file.setSegment(file.addSlot(top, 1), "Sequence", 10 * std::int64_t{clips}));
    // sound() has just set the length to 10, so the sequence's full length is written again after
    // it: 3 clips make 30.
    sequence.setInt64(0x0202, 10 * std::int64_t{clips});
    for (std::uint32_t c = 0; c < clips; ++c)
        clipInto(sequence.append(kComponents, "Components-1001", "SourceClip"), subclip(0));
    return file.bytes();
}

} // namespace velloc::test
