// `corvane mxf` and `corvane dnx` over files of the test writer.
#include "support/AafWriter.h"
#include "support/MxfWriter.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velloc::test::mxf;
using corvane::Bytes;
using velloc::test::TempAafFile;

using velloc::test::runTool;
using velloc::test::ToolRun;

namespace {

// Labels that differ in their last byte alone, so that the sets of a test file can name each other
// by small numbers.
Label uid(std::uint8_t n) {
    Label l{};
    l[0] = 0xCC;
    l[15] = n;
    return l;
}

// Puts the set's own uid in front of its entries under tag 0x3C0A; another set refers to this one
// by storing labelBytes(uid(id)) with the same id.
Bytes set(std::uint8_t xx, std::uint8_t id, std::vector<std::pair<std::uint16_t, Bytes>> entries) {
    entries.insert(entries.begin(), {0x3C0A, labelBytes(uid(id))});
    return klv(setKey(0x01, xx), localSetValue(entries));
}

// Zeros but for a few header bytes. Height, width and cid are stored high byte first: 1080 is
// 0x0438, so bytes 24 and 25 are 0x04 and 0x38.
Bytes dnxFrame(int cid) {
    Bytes f(917504, 0);
    const std::uint8_t head[5] = {0x00, 0x00, 0x02, 0x80, 0x01};
    std::copy(head, head + 5, f.begin());
    f[24] = 1080 >> 8;
    f[25] = 1080 & 0xFF;
    f[26] = 1920 >> 8;
    f[27] = 1920 & 0xFF;
    f[33] = 0x20;
    f[42] = static_cast<std::uint8_t>(cid >> 8);
    f[43] = static_cast<std::uint8_t>(cid);
    return f;
}

} // namespace

TEST(CorvaneMxf, PrintsTheMetadataAsSortedJSON) {
    MxfFileBuilder b;
    b.headerPartition({.kag = 1, .headerByteCount = 4096, .operationalPattern = opLabel(0x10, 0)});
    // Each set names the next by uid, 1 to 2 to 3 to 4, and a broken link would leave the
    // descriptor in set 4 out of reach.
    b.raw(set(0x2f, 1, {{0x3B03, labelBytes(uid(2))}}));
    b.raw(set(0x18, 2, {{0x1901, batch({uid(3)})}}));
    b.raw(set(0x37, 3, {{0x4701, labelBytes(uid(4))}}));
    b.raw(set(0x42, 4, {{0x3D07, be32(2)}, {0x3D01, be32(24)}, {0x3D03, concat({be32(48000), be32(1)})}}));
    TempAafFile file(b.bytes());
    ToolRun run = runTool({"mxf", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // ordered_json keeps the keys as printed; plain json would sort them itself and the order
    // check could not fail.
    auto json = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto &[k, v] : json.items())
        keys.push_back(k);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(json["operational_pattern_name"], "OPAtom");
    ASSERT_EQ(json["packages"].size(), 1u);
    const auto &d = json["packages"][0]["descriptor"];
    EXPECT_EQ(d["class_name"], "MXFSoundDescriptor");
    EXPECT_EQ(d["channels"], 2);
    EXPECT_EQ(d["quantization_bits"], 24);
    EXPECT_EQ(d["audio_sampling_rate"]["num"], 48000);

    TempAafFile bare(MxfFileBuilder().headerPartition({}).bytes());
    run = runTool({"mxf", bare.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no MXF header metadata found (preface/content storage missing)"),
              std::string::npos);
}

TEST(CorvaneDnx, OneLinePerFrameThenTheError) {
    Bytes stream = concat({dnxFrame(1235), dnxFrame(1238)});
    // The 100 zero bytes after the last frame are too few for another one and must give neither a
    // line nor an error.
    stream.resize(stream.size() + 100);
    TempAafFile good(stream);
    ToolRun run = runTool({"dnx", good.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0\t917504\t1235\t1920\t1080\t8\n917504\t917504\t1238\t1920\t1080\t8\n");

    // The second frame is refused at 917504, where the first ends, and the line of the first must
    // still be printed.
    Bytes bad = concat({dnxFrame(1235), dnxFrame(1236)});
    TempAafFile badFile(bad);
    run = runTool({"dnx", badFile.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0\t917504\t1235\t1920\t1080\t8\n");
    EXPECT_NE(run.err.find("at offset 917504"), std::string::npos) << run.err;
}
