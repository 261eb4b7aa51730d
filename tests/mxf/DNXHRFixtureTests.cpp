// DNxHR files as ffmpeg writes them (tests/fixtures/make-dnxhr-fixtures.sh):
// an OP-Atom file whose compression label has version byte 0x0a, the same
// file cut short, and a DNxHR 444 frame.
#include "Corvane/mxf/DNXFrames.h"
#include "Corvane/mxf/MXFKLV.h"
#include "Corvane/mxf/MXFMetadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace corvane;

namespace {

Bytes fixture(const std::string &name) {
    std::ifstream in(std::filesystem::path(VELLOC_SOURCE_DIR) / "tests" / "fixtures" / "mxf" / name,
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(DNXHRFixtures, OPAtomFileNamesItsCompressionID) {
    const Bytes whole = fixture("opatom-dnxhr-hq.mxf");
    ASSERT_GT(whole.size(), 20000u);
    const MXFMetadata m = MXFMetadata::fromFile(*MXFFile::fromBuffer(whole));
    const std::vector<MXFParsedDescriptor> descriptors = m.descriptors();
    ASSERT_EQ(descriptors.size(), 1u);
    ASSERT_TRUE(descriptors[0].compression);
    EXPECT_EQ(descriptors[0].compression->substr(34), "0a"); // the version byte as written
    EXPECT_EQ(DNXFrames::cid(*descriptors[0].compression), 1272);

    ASSERT_TRUE(m.essenceByteOffset && m.essenceByteLength);
    EXPECT_FALSE(m.diagnostics);
    const auto frames = DNXFrames::frameRanges(ByteView(whole).subspan(
        static_cast<std::size_t>(*m.essenceByteOffset), static_cast<std::size_t>(*m.essenceByteLength)));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.compressionID, 1272);
    EXPECT_EQ(frames[0].header.width, 256);
    EXPECT_EQ(frames[0].header.height, 120);

    // Cut inside its one clip-wrapped essence element: the element is still
    // reported as the file declares it, and as cut.
    const std::size_t cutAt = static_cast<std::size_t>(*m.essenceByteOffset) + 1000;
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cutAt));
    const MXFMetadata c = MXFMetadata::fromFile(*MXFFile::fromBuffer(cut));
    EXPECT_EQ(c.essenceElementKey, m.essenceElementKey);
    EXPECT_EQ(c.essenceByteOffset, m.essenceByteOffset);
    EXPECT_EQ(c.essenceByteLength, m.essenceByteLength);
    EXPECT_EQ(c.packages.size(), m.packages.size());
    ASSERT_TRUE(c.diagnostics);
    ASSERT_EQ(c.diagnostics->size(), 1u);
    EXPECT_EQ(c.diagnostics->front().code, "mxf.essence_cut");
    EXPECT_EQ(c.diagnostics->front().detail.at("present_length"), "1000");
}

TEST(DNXHRFixtures, DNxHR444FrameIsRead) {
    const Bytes frame = fixture("dnxhr-444.dnxhr");
    const auto ranges = DNXFrames::frameRanges(frame);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].header, (DNXFrameHeader{1270, 256, 120, 10, false, 28672}));
    EXPECT_EQ(ranges[0].end, frame.size());
}
