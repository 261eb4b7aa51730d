#include "support/SoundSources.h"

namespace velloc::test {

void soundComponent(AafFileBuilder &file, AafObject component, const AUID &soundDef, std::int64_t length) {
    file.refer(component, 0x0201, file.dataDefTag, soundDef); // DataDefinition
    component.setInt64(0x0202, length);                       // Length
}

void sourceReference(AafObject clip, const MobID &source) {
    clip.setMobID(0x1101, source); // SourceID
    clip.setUInt32(0x1102, 1);     // SourceMobSlotID
    clip.setInt64(0x1201, 0);      // StartTime
}

void addSoundSource(AafFileBuilder &file, const AUID &soundDef, std::uint32_t n, const std::string &name,
                    bool described) {
    const MobID sourceID = testMobID(1000 + n), masterID = testMobID(2000 + n);
    AafObject source = file.addSourceMob(sourceID, name + ".wav");
    AafObject sourceSlot = file.addSlot(source, 1);
    sourceSlot.setRational(0x4B01, 48000, 1); // EditRate
    soundComponent(file, file.setSegment(sourceSlot, "SourceClip", 48000), soundDef, 48000);
    if (described) {
        AafObject descriptor = source.strongRef(0x4701, "EssenceDescription-4701", "PCMDescriptor");
        descriptor.setRational(0x3001, 48000, 1); // SampleRate
        descriptor.setInt64(0x3002, 48000);       // Length
        descriptor.setUInt32(0x3D07, 1);          // Channels
        descriptor.setUInt32(0x3D01, 24);         // QuantizationBits
    }
    AafObject master = file.addMasterMob(masterID, name);
    AafObject masterSlot = file.addSlot(master, 1);
    masterSlot.setRational(0x4B01, 48000, 1);
    AafObject masterSegment = file.setSegment(masterSlot, "SourceClip", 48000);
    soundComponent(file, masterSegment, soundDef, 48000);
    sourceReference(masterSegment, sourceID);
}

void addSoundTrack(AafFileBuilder &file, const AUID &soundDef, const std::vector<std::uint32_t> &masters) {
    AafObject composition = file.addCompositionMob(testMobID(1), "Mix", usage::topLevel());
    AafObject slot = file.addSlot(composition, 1);
    AafObject sequence = file.setSegment(slot, "Sequence", 0);
    soundComponent(file, sequence, soundDef, 100 * static_cast<std::int64_t>(masters.size()));
    for (std::uint32_t master : masters) {
        AafObject clip = sequence.append(0x1001, "Components-1001", "SourceClip"); // Components
        soundComponent(file, clip, soundDef, 100);
        sourceReference(clip, testMobID(2000 + master));
    }
}

} // namespace velloc::test
