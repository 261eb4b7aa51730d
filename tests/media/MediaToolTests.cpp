// `velloc-media header` on generated files and on the real media beside the
// sample AAFs.
#include "support/MediaWriter.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace velloc {
namespace {

namespace fs = std::filesystem;
namespace mw = velloc::test::media;
using corvane::Bytes;
using velloc::test::ToolRun;

// Runs velloc-media (no shell), its two outputs captured apart.
ToolRun runMediaTool(const std::vector<std::string> &args) {
    return velloc::test::runTool(velloc::test::toolPath("velloc-media"), args);
}

// Gives each test its own temporary folder, which is removed afterwards even when the test fails.
class MediaTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // `mkdtemp` writes the final name over the X's in place, so it needs a writable string,
        // and `dir_` is taken from it only after success.
        std::string pattern = (fs::temp_directory_path() / "velloc-media-tool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(MediaTool, HeaderPrintsOneJSONObject) {
    mw::WaveFormat pcm;
    // The data chunk holds 100 bytes but declares 96000, so the expected output shows that the
    // declared figure is printed and not what the file contains.
    Bytes wave = mw::riffFile({mw::waveFormatChunk(pcm), {"data", Bytes(100, 0), 96000}});
    Bytes aifc = mw::formFile(
        {mw::aiffCommonChunk(2, 10, 16, 48000, std::string("ABCD")), mw::soundDataChunk(Bytes(40, 0))},
        "AIFC");
    struct Case {
        std::string name;
        Bytes bytes;
        std::string out;
    };
    // The WAVE payload starts at 44: 12 bytes of RIFF header, 24 of format chunk and 8 of data
    // chunk header. The compressed AIFC has no `block_align`, and a file without a header is no
    // error but gives an empty object.
    const std::vector<Case> cases{
        {"wave", wave, R"({"block_align":4,"declared_audio_bytes":96000,"payload_offset":44})"},
        {"compressed aifc", aifc, R"({"declared_audio_bytes":40,"payload_offset":68})"},
        {"no header", Bytes(15, 'R'), "{}"},
        {"empty", {}, "{}"},
    };
    for (const Case &c : cases) {
        const fs::path path = dir_ / c.name;
        mw::writeFile(path, c.bytes);
        const ToolRun run = runMediaTool({"header", path.string()});
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        // Compared as exact text, so key order, spacing and the single newline at the end all
        // count.
        EXPECT_EQ(run.out, c.out + "\n") << c.name;
    }
}

TEST_F(MediaTool, FilesThatCannotBeOpenedAndWrongUse) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 means the path could not be read as a file, a folder included; 2 means a wrong
    // command line. "headers" with a missing file gives 2, so the command word decides before the
    // path does.
    const std::vector<Case> cases{
        {{"header", (dir_ / "missing.wav").string()}, 1},
        {{"header", dir_.string()}, 1},
        {{"header"}, 2},
        {{"headers", (dir_ / "missing.wav").string()}, 2},
        {{}, 2},
    };
    for (const Case &c : cases) {
        const ToolRun run = runMediaTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
        // Errors go to the error output alone, so a caller reading JSON never gets a message in
        // its place.
        EXPECT_EQ(run.out, "") << ::testing::PrintToString(c.args);
        EXPECT_NE(run.err, "") << ::testing::PrintToString(c.args);
    }
}

// Every WAVE and AIFF file beside the sample AAFs is complete, so each gives
// a header whose payload lies within the file.
TEST(MediaToolCorpus, RealMediaFilesGiveTheirHeaders) {
    const fs::path samples = velloc::test::samplesDir();
    if (samples.empty())
        GTEST_SKIP() << "no samples folder";
    std::vector<fs::path> files;
    // With an error code the walk ends at a folder it cannot read and does not throw.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(samples, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // Lower case lets ".WAV" match as well; the `unsigned char` matters because `tolower` is
        // undefined for negative values.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (it->is_regular_file() && (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".aifc"))
            files.push_back(it->path());
    }
    if (files.empty())
        GTEST_SKIP() << "no media files beside the samples";
    for (const fs::path &file : files) {
        const ToolRun run = runMediaTool({"header", file.string()});
        ASSERT_EQ(run.exitCode, 0) << file << ": " << run.err;
        // With exceptions off, bad JSON gives a discarded value, which fails the object check
        // below and names the file.
        const auto json = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(json.is_object()) << file << ": " << run.out;
        // Must stop the test here: `[]` on a const object is undefined for a key that is absent.
        ASSERT_TRUE(json.contains("declared_audio_bytes") && json.contains("payload_offset")) << file;
        const auto bytes = json["declared_audio_bytes"].get<std::int64_t>();
        const auto offset = json["payload_offset"].get<std::int64_t>();
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        EXPECT_GT(bytes, 0) << file;
        // A complete file may end exactly with its payload, as 44 + 400 does in 444 bytes, or
        // carry further chunks after it.
        EXPECT_LE(offset + bytes, size) << file;
        ASSERT_TRUE(json.contains("block_align")) << file;
        const int align = json["block_align"].get<int>();
        EXPECT_GT(align, 0) << file;
        // The audio must be a whole number of blocks: 400 bytes in blocks of 4 leave no remainder.
        EXPECT_EQ(bytes % align, 0) << file;
    }
}

} // namespace
} // namespace velloc
