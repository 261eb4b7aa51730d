#include "support/ParserFixtures.h"

#include "support/AafWriter.h"
#include "support/EssenceBuilder.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace velloc::test {

namespace {

// Component: DataDefinition (weak reference) and Length.
void soundComponent(AafFileBuilder &file, AafObject component, const AUID &soundDef, std::int64_t length) {
    file.refer(component, 0x0201, file.dataDefTag, soundDef);
    component.setInt64(0x0202, length);
}

// SourceReference SourceID and SourceMobSlotID; SourceClip StartTime.
void reference(AafObject clip, const MobID &source, std::uint32_t slot, std::int64_t start) {
    clip.setMobID(0x1101, source);
    clip.setUInt32(0x1102, slot);
    clip.setInt64(0x1201, start);
}

void addSourcePair(AafFileBuilder &file, const AUID &soundDef, int i, bool embedded,
                   std::size_t embeddedBytes) {
    MobID sourceID = testMobID(static_cast<std::uint32_t>(1000 + i));
    MobID masterID = testMobID(static_cast<std::uint32_t>(2000 + i));

    AafObject source = file.addSourceMob(sourceID, "clip " + std::to_string(i) + ".wav");
    AafObject sourceSlot = file.addSlot(source, 1);
    sourceSlot.setRational(0x4B01, 48000, 1);
    AafObject sourceSegment = file.setSegment(sourceSlot, "SourceClip", 48000);
    soundComponent(file, sourceSegment, soundDef, 48000);
    AafObject descriptor = source.strongRef(0x4701, "EssenceDescription-4701", "PCMDescriptor");
    descriptor.setRational(0x3001, 48000, 1);
    descriptor.setInt64(0x3002, 48000);
    descriptor.setUInt32(0x3D07, 1);
    descriptor.setUInt32(0x3D01, 24);

    AafObject master = file.addMasterMob(masterID, "clip " + std::to_string(i));
    AafObject masterSlot = file.addSlot(master, 1);
    masterSlot.setRational(0x4B01, 48000, 1);
    AafObject masterSegment = file.setSegment(masterSlot, "SourceClip", 48000);
    soundComponent(file, masterSegment, soundDef, 48000);
    reference(masterSegment, sourceID, 1, 0);

    if (embedded) {
        AafObject data = file.content.insert(0x1902, "EssenceData-1902", "EssenceData", enc::mobID(sourceID));
        data.setMobID(0x2701, sourceID);
        // A data-stream value: the stream's byte order, then its name.
        data.set(0x2702, enc::concat({enc::u8(0x4C), enc::string("Data-2702")}), form::dataStream);
        data.addStream("Data-2702", embeddedEssenceBytes(embeddedBytes));
    }
}

} // namespace

corvane::Bytes embeddedEssenceBytes(std::size_t n) {
    return patternBytes(n, 7);
}

corvane::Bytes parserFixtureBytes(const ParserFixture &fixture) {
    AafFileBuilder file;
    AUID soundDef = testAUID(1);
    file.addDataDef(soundDef, "DataDef_Sound");
    if (fixture.identification)
        addIdentification(file, "Maker", "Editor");
    for (int i = 0; i < fixture.clips; ++i)
        addSourcePair(file, soundDef, i, i == 0 && fixture.embeddedBytes.has_value(),
                      fixture.embeddedBytes.value_or(0));
    if (fixture.composition) {
        AafObject composition =
            file.addCompositionMob(testMobID(1), fixture.compositionName, usage::topLevel());
        if (fixture.clips > 0) {
            AafObject slot = file.addSlot(composition, 1);
            AafObject sequence = file.setSegment(slot, "Sequence", 0);
            soundComponent(file, sequence, soundDef, 100 * fixture.clips);
            for (int i = 0; i < fixture.clips; ++i) {
                AafObject clip = sequence.append(0x1001, "Components-1001", "SourceClip");
                soundComponent(file, clip, soundDef, 100);
                reference(clip, testMobID(static_cast<std::uint32_t>(2000 + i)), 1, 0);
            }
        }
    }
    return file.bytes();
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-parser-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::write(const std::string &name, const corvane::Bytes &bytes) const {
    auto file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

} // namespace velloc::test
