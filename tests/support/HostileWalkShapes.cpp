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
    group.setIndexStream(kInputSegments, repeatedIndex(fillerRepeats, {1}));
    return file.bytes();
}

} // namespace velloc::test
