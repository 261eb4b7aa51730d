// Pro Tools-shaped files, apart from the picture builders because the
// composition and video builders each define the point property ids.
#include "support/ProToolsBuilder.h"
#include "support/EssenceBuilder.h"
#include "support/HostileWalkShapes.h"

namespace velloc::test {

ProToolsMasters addProToolsMasters(CompositionBuilder &b) {
    addIdentification(b.file, "Digidesign, Inc.", "ProTools");
    const ProToolsMasters masters{testMobID(2), testMobID(3), testMobID(4)};
    std::uint32_t next = 10;
    for (auto [master, name] : {std::pair{masters.media, "tone"},
                                {masters.fade, "Fade "},
                                {masters.edit, "Sample accurate edit"}}) {
        const MobID fileMob = testMobID(next++);
        AafObject source = b.file.addSourceMob(fileMob);
        setDescriptor(source, "PCMDescriptor").setRational(0x3001, 48000, 1);
        b.file.addSlot(source, 1);
        addClipSlot(b.file, b.masterMob(master, name), 1, b.soundDef, fileMob, 1, 0, 1000);
    }
    return masters;
}

Bytes proToolsCrossfadesFile(std::uint32_t mediaClips) {
    CompositionBuilder b;
    const auto [media, fade, edit] = addProToolsMasters(b);
    AafObject composition = b.composition(testMobID(1), "PT", usage::topLevel());
    // Each media clip is 20 units; each fade is 4 units between two edits.
    const std::int64_t length = static_cast<std::int64_t>(mediaClips) * 26;
    AafObject sequence = b.sequence(CompositionBuilder::segmentOf(b.slot(composition, 1)), length);
    const Place components = CompositionBuilder::componentsOf(sequence);
    for (std::uint32_t i = 0; i < mediaClips; ++i) {
        b.sourceClip(components, 20, media, 1, 10);
        if (i + 1 == mediaClips)
            break;
        b.sourceClip(components, 1, edit, 1, 0);
        b.sourceClip(components, 4, fade, 1, 1);
        b.sourceClip(components, 1, edit, 1, 0);
    }
    return b.bytes();
}

} // namespace velloc::test
