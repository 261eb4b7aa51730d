// MXF header metadata and DNX frame headers over arbitrary bytes: the file is
// scanned, its header metadata built into records and each record written as
// JSON, and the bytes are also read as a DNX stream; every failure must be a
// CorvaneError. Setting MXF_FUZZ_WRITE_SEEDS=<dir> writes seed files built by
// the test writer into <dir> at start-up.
#include "Corvane/mxf/DNXFrames.h"
#include "Corvane/mxf/MXFKLV.h"
#include "Corvane/mxf/MXFMetadata.h"
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "support/MxfWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace velloc::test::mxf;

namespace {

Label uid(std::uint16_t n) {
    Label l{};
    l[0] = 0xBB;
    l[14] = static_cast<std::uint8_t>(n >> 8);
    l[15] = static_cast<std::uint8_t>(n);
    return l;
}

Bytes refs(std::initializer_list<std::uint16_t> ids) {
    std::vector<Label> labels;
    for (auto id : ids)
        labels.push_back(uid(id));
    return batch(labels);
}

// A header partition with a Preface, a content storage, one material package
// with a timeline track and one source package with a multiple descriptor
// holding a sound descriptor and a locator.
Bytes seedFile() {
    MxfFileBuilder b;
    b.headerPartition({.kag = 512, .headerByteCount = 1u << 16, .operationalPattern = opLabel(1, 1)});
    auto set = [&](std::uint8_t xx, std::uint16_t id, std::vector<std::pair<std::uint16_t, Bytes>> entries) {
        entries.insert(entries.begin(), {0x3C0A, labelBytes(uid(id))});
        b.packet(setKey(0x01, xx), localSetValue(entries));
    };
    set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}, {0x3B09, labelBytes(opLabel(0x10, 0))}});
    set(0x18, 2, {{0x1901, refs({10, 20})}});
    set(0x36, 10, {{0x4401, umid({1, 2, 3})}, {0x4402, utf16be(u"Clip")}, {0x4403, refs({11})}});
    set(0x3b, 11,
        {{0x4801, be32(1)}, {0x4B01, concat({be32(48000), be32(1)})}, {0x4803, labelBytes(uid(12))}});
    set(0x0f, 12, {{0x0202, be64(48000)}, {0x1001, refs({13})}});
    set(0x11, 13, {{0x0202, be64(48000)}, {0x1101, umid({9})}, {0x1102, be32(1)}});
    set(0x37, 20, {{0x4401, umid({9})}, {0x4701, labelBytes(uid(21))}});
    set(0x44, 21, {{0x3F01, refs({22})}, {0x2F01, refs({23})}});
    set(0x48, 22, {{0x3D03, concat({be32(48000), be32(1)})}, {0x3D07, be32(2)}, {0x3D01, be32(24)}});
    set(0x32, 23, {{0x4001, utf16be(u"file:///media/a.mxf")}});
    return b.bytes();
}

// A source package whose descriptor is the first of 40 multiple descriptors,
// each holding the next, the last a sound descriptor: deeper than the
// records keep.
Bytes nestedDescriptorsFile() {
    MxfFileBuilder b;
    b.headerPartition({.kag = 512, .headerByteCount = 1u << 16, .operationalPattern = opLabel(0x10, 0)});
    auto set = [&](std::uint8_t xx, std::uint16_t id, std::vector<std::pair<std::uint16_t, Bytes>> entries) {
        entries.insert(entries.begin(), {0x3C0A, labelBytes(uid(id))});
        b.packet(setKey(0x01, xx), localSetValue(entries));
    };
    constexpr std::uint16_t depth = 40;
    set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}});
    set(0x18, 2, {{0x1901, refs({10})}});
    set(0x37, 10, {{0x4401, umid({9})}, {0x4701, labelBytes(uid(100))}});
    for (std::uint16_t level = 0; level < depth; ++level)
        set(0x44, 100 + level, {{0x3F01, refs({static_cast<std::uint16_t>(101 + level)})}});
    set(0x42, 100 + depth, {{0x3D07, be32(2)}});
    return b.bytes();
}

void writeSeeds(const std::filesystem::path &dir) {
    std::filesystem::create_directories(dir);
    const auto write = [&](const char *name, const Bytes &bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("seed-0.mxf", seedFile());
    write("seed-1.mxf", nestedDescriptorsFile());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = std::getenv("MXF_FUZZ_WRITE_SEEDS"))
        writeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        auto file = MXFFile::fromBuffer(Bytes(data, data + size));
        MXFMetadata metadata = MXFMetadata::fromFile(*file);
        (void)encodeJSONText(metadata);
    } catch (const CorvaneError &) {
    }
    try {
        (void)DNXFrames::frameRanges(ByteView(data, size), 64);
    } catch (const DNXFrameError &) {
    }
    return 0;
}
