// `corvane mxf` and `corvane dnx` over files that another program wrote: the
// fixtures of tests/fixtures/make-mxf-fixtures.sh, made with Debian's ffmpeg,
// are read by the tool and compared with what ffprobe reported about the same
// files (tests/fixtures/mxf/ffprobe.json). Each sidecar entry is one case.
#include "Corvane/mxf/DNXFrames.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using velloc::test::runTool;
using velloc::test::ToolRun;

namespace {

// The path starts from the source directory set at build time, so the working directory of the
// test run does not matter.
std::filesystem::path fixture(const std::string &name) {
    return std::filesystem::path(VELLOC_SOURCE_DIR) / "tests" / "fixtures" / "mxf" / name;
}

// Parsed once and shared by the tests. A missing or malformed file gives a discarded value instead
// of an exception, which is_object() then tells apart.
const json &sidecar() {
    static const json loaded = [] {
        std::ifstream in(fixture("ffprobe.json"));
        return json::parse(in, nullptr, /*allow_exceptions=*/false);
    }();
    return loaded;
}

// The sidecar's entries for MXF files, or for raw DNX streams.
std::vector<json> entries(bool mxf) {
    std::vector<json> out;
    // Indexing a discarded value by key would throw. With an empty list the loops over entries run
    // no cases, and SidecarNamesEachKindOfFile is the test that reports the unreadable sidecar.
    if (!sidecar().is_object())
        return out;
    for (const auto &entry : sidecar()["files"]) {
        const std::string name = entry["name"];
        // True keeps the names ending in .mxf, and false keeps all the others.
        if (name.ends_with(".mxf") == mxf)
            out.push_back(entry);
    }
    return out;
}

// Binary mode keeps the bytes unchanged for the comparison. A file that cannot be opened gives an
// empty string.
std::string fileBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffprobe spells labels "060e2b34.04010102...." and UMIDs "0x060A2B34...";
// the tool spells them "060e2b34-0401-..." and "urn:smpte:umid:060a2b34....".
std::string plainHex(std::string text) {
    // The prefixes must go before the digits are filtered, because they contain hex digits
    // themselves: "urn:smpte:umid:" would leave "ed" and "0x" would leave "0". With them gone,
    // "0x060A2B34" becomes "060a2b34".
    for (const char *prefix : {"urn:smpte:umid:", "0x"})
        if (text.starts_with(prefix))
            text.erase(0, std::string(prefix).size());
    std::string out;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The fraction is not reduced, so the terms themselves must match: 50/2 would not equal "25/1".
std::string rationalText(const json &r) {
    return std::to_string(r["num"].get<long long>()) + "/" + std::to_string(r["den"].get<long long>());
}

// The frame count of a timecode text "HH:MM:SS:FF" ("HH:MM:SS;FF" for drop
// frame, which leaves out two frame numbers per 30 each minute but every tenth).
long long timecodeFrames(const std::string &text, long long fps) {
    int h = 0, m = 0, s = 0, f = 0;
    char sep = 0;
    std::istringstream in(text);
    char colon;
    in >> h >> colon >> m >> colon >> s >> sep >> f;
    // At 25 frames per second "01:00:00:00" gives 3600 * 25 = 90000. The separator before the
    // frames is kept in sep because it alone marks drop frame.
    long long frames = ((h * 60LL + m) * 60 + s) * fps + f;
    if (sep == ';') {
        // "01:00:00;00" at 30 counts 108000 frames, less 2 for 60 - 6 = 54 minutes, which gives
        // 107892. At 60 the factor fps / 30 doubles the dropped numbers to 4 a minute.
        long long minutes = h * 60LL + m;
        frames -= (fps / 30) * 2 * (minutes - minutes / 10);
    }
    return frames;
}

// Keeps the sidecar's order, on which the tests rely when they pair stream i with descriptor i.
std::vector<json> streamsOfType(const json &entry, const std::string &type) {
    std::vector<json> out;
    for (const auto &s : entry["streams"])
        if (s["codec_type"] == type)
            out.push_back(s);
    return out;
}

std::vector<json> packagesOfKind(const json &metadata, const std::string &kind) {
    std::vector<json> out;
    for (const auto &p : metadata["packages"])
        if (p["kind"] == kind)
            out.push_back(p);
    return out;
}

std::vector<json> tracksOfKind(const json &package, const std::string &dataDefKind) {
    std::vector<json> out;
    // Reading with a default passes over tracks that have no data_def_kind.
    for (const auto &t : package["tracks"])
        if (t.value("data_def_kind", "") == dataDefKind)
            out.push_back(t);
    return out;
}

// The source packages' descriptors, with those held by a multiple descriptor
// in its place, in package order.
std::vector<json> essenceDescriptors(const json &metadata) {
    std::vector<json> out;
    for (const auto &p : packagesOfKind(metadata, "source")) {
        if (!p.contains("descriptor"))
            continue;
        const json &d = p["descriptor"];
        // A multiple descriptor is replaced by its parts and does not appear itself, so files with
        // one or several essence tracks can be checked alike.
        if (d.contains("file_descriptors"))
            out.insert(out.end(), d["file_descriptors"].begin(), d["file_descriptors"].end());
        else
            out.push_back(d);
    }
    return out;
}

// The presence of a key sorts the descriptors: the tests use "stored_width" for picture and
// "channels" for sound.
std::vector<json> descriptorsWith(const json &metadata, const std::string &key) {
    std::vector<json> out;
    for (const auto &d : essenceDescriptors(metadata))
        if (d.contains(key))
            out.push_back(d);
    return out;
}

// Requires a clean exit and nothing on the error stream. The checks are non-fatal because ASSERT
// macros need a void function; output that does not parse comes back as a discarded value, so
// callers assert is_object() before they index it.
json runMxf(const std::string &name) {
    ToolRun run = runTool({"mxf", fixture(name).string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

} // namespace

TEST(FfmpegFixtures, SidecarNamesEachKindOfFile) {
    // Fatal, because the lines below index the sidecar directly.
    ASSERT_TRUE(sidecar().is_object()) << "cannot read " << fixture("ffprobe.json");
    EXPECT_FALSE(sidecar()["ffmpeg_version"].get<std::string>().empty());
    std::set<std::string> patterns;
    // With dots between groups of eight digits, 32 characters hold three groups and five digits of
    // the fourth. Labels that differ only in the last three digits therefore count as one pattern.
    for (const auto &entry : entries(true))
        patterns.insert(entry["operational_pattern_ul"].get<std::string>().substr(0, 32));
    EXPECT_EQ(patterns.size(), 2u) << "an OP-Atom and an OP1a file";
    std::set<std::string> profiles;
    for (const auto &entry : entries(false))
        profiles.insert(entry["streams"][0]["profile"].get<std::string>());
    EXPECT_TRUE(profiles.count("DNXHD"));
    EXPECT_TRUE(
        std::any_of(profiles.begin(), profiles.end(), [](auto &p) { return p.starts_with("DNXHR"); }));
    // Checks that the fixtures named in the sidecar are on disk, so a missing one is reported here
    // by name.
    for (const auto &entry : sidecar()["files"])
        EXPECT_TRUE(std::filesystem::is_regular_file(fixture(entry["name"]))) << entry["name"];
}

// A failed ASSERT ends the whole test, leaving later entries unchecked; the trace names the file
// being read at that point.
TEST(FfmpegFixtures, MxfAgreesWithFfprobe) {
    for (const json &entry : entries(true)) {
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        json metadata = runMxf(name);
        ASSERT_TRUE(metadata.is_object());

        EXPECT_EQ(plainHex(metadata["operational_pattern"]), plainHex(entry["operational_pattern_ul"]));

        // One material package, and one source package per file package ffprobe names.
        auto material = packagesOfKind(metadata, "material");
        ASSERT_EQ(material.size(), 1u);
        EXPECT_EQ(plainHex(material[0]["mob_id"]["raw"]), plainHex(entry["material_package_umid"]));
        // Sets merge streams that share a file package: a video and an audio stream with the same
        // UMID expect one source package, and so two packages in total.
        std::set<std::string> fileUMIDs, sourceIDs;
        for (const auto &s : entry["streams"])
            fileUMIDs.insert(plainHex(s["file_package_umid"]));
        for (const auto &p : packagesOfKind(metadata, "source"))
            sourceIDs.insert(plainHex(p["mob_id"]["raw"]));
        EXPECT_EQ(sourceIDs, fileUMIDs);
        // The total also catches a repeated source package or one of another kind, which the set
        // comparison would not show.
        EXPECT_EQ(metadata["packages"].size(), 1 + fileUMIDs.size());

        // A picture or sound track per stream, and a timecode track.
        auto video = streamsOfType(entry, "video");
        auto audio = streamsOfType(entry, "audio");
        auto pictureTracks = tracksOfKind(material[0], "Picture");
        EXPECT_EQ(pictureTracks.size(), video.size());
        EXPECT_EQ(tracksOfKind(material[0], "Sound").size(), audio.size());
        auto timecodeTracks = tracksOfKind(material[0], "Timecode");
        ASSERT_EQ(timecodeTracks.size(), 1u);
        // The total catches tracks beyond the picture, sound and timecode ones counted above.
        ASSERT_EQ(material[0]["tracks"].size(), video.size() + audio.size() + 1);
        const json &timecode = timecodeTracks[0]["components"][0];
        const std::string timecodeText = entry["timecode"];
        EXPECT_EQ(timecode["timecode_drop_frame"], timecodeText.find(';') != std::string::npos);
        // The text is converted at the rate the tool reports for this component, so start and rate
        // must fit together.
        EXPECT_EQ(timecode["timecode_start"], timecodeFrames(timecodeText, timecode["timecode_fps"]));

        auto pictures = descriptorsWith(metadata, "stored_width");
        // The counts must agree before the loop, since descriptors and streams are paired by
        // index.
        ASSERT_EQ(pictures.size(), video.size());
        for (std::size_t i = 0; i < video.size(); ++i) {
            const json &d = pictures[i], &s = video[i];
            EXPECT_EQ(d["stored_width"], s["coded_width"]);
            EXPECT_EQ(d["stored_height"], s["coded_height"]);
            EXPECT_EQ(rationalText(d["sample_rate"]), s["r_frame_rate"]);
            EXPECT_EQ(rationalText(pictureTracks[i]["edit_rate"]), s["r_frame_rate"]);
            EXPECT_EQ(d["component_width"], s["bits_per_raw_sample"]);
            // The expected label is looked up by the cid that ffprobe reported, so the tool's
            // label is tied to the stream's real compression.
            EXPECT_EQ(d["compression"], corvane::DNXFrames::compressionAUIDsByCID().at(s["cid"]));
        }
        auto sounds = descriptorsWith(metadata, "channels");
        ASSERT_EQ(sounds.size(), audio.size());
        for (std::size_t i = 0; i < audio.size(); ++i) {
            const json &d = sounds[i], &s = audio[i];
            // The sidecar holds the rate as a whole number while the tool gives a fraction, so
            // 48000 is compared as "48000/1".
            EXPECT_EQ(rationalText(d["audio_sampling_rate"]),
                      std::to_string(s["sample_rate"].get<int>()) + "/1");
            EXPECT_EQ(d["channels"], s["channels"]);
            EXPECT_EQ(d["quantization_bits"], s["bits_per_sample"]);
        }
    }
}

// The tool prints one line per frame: offset, size, cid, width, height and bits. The comparisons
// with the sidecar are between numbers, so it must hold these as numbers, not text.
TEST(FfmpegFixtures, DnxAgreesWithFfprobe) {
    for (const json &entry : entries(false)) {
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        const json &s = entry["streams"][0];
        ToolRun run = runTool({"dnx", fixture(name).string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::istringstream lines(run.out);
        long long offset = 0, frames = 0;
        std::string line;
        while (std::getline(lines, line)) {
            long long at = -1, size = 0;
            int cid = 0, width = 0, height = 0, bits = 0;
            std::istringstream fields(line);
            ASSERT_TRUE(fields >> at >> size >> cid >> width >> height >> bits) << line;
            // Each frame must start where the sizes before it end: after frames of 1000 and 1000
            // bytes the third is expected at 2000. This rules out gaps and overlaps.
            EXPECT_EQ(at, offset);
            EXPECT_EQ(cid, s["cid"]);
            EXPECT_EQ(width, s["width"]);
            EXPECT_EQ(height, s["height"]);
            EXPECT_EQ(bits, s["bits_per_raw_sample"]);
            offset += size;
            ++frames;
        }
        EXPECT_EQ(frames, s["nb_read_frames"]);
        // Together with the running offset, this shows that the frames cover the file to its last
        // byte.
        EXPECT_EQ(offset, static_cast<long long>(std::filesystem::file_size(fixture(name))));
    }
}

// A raw stream copied out of an MXF file is the value of that file's first
// essence element, byte for byte.
TEST(FfmpegFixtures, CopiedStreamIsTheFirstEssenceElement) {
    // Counts the entries compared, so that a sidecar without any copied stream fails the test
    // instead of passing with nothing checked.
    int copies = 0;
    for (const json &entry : entries(false)) {
        if (!entry.contains("copied_from"))
            continue;
        ++copies;
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        // The tool reads the container here, not the copied stream, because the offset and length
        // are positions inside the container.
        json metadata = runMxf(entry["copied_from"]);
        ASSERT_TRUE(metadata.is_object());
        std::string container = fileBytes(fixture(entry["copied_from"]));
        std::string stream = fileBytes(fixture(name));
        const auto offset = metadata["essence_byte_offset"].get<std::size_t>();
        const auto length = metadata["essence_byte_length"].get<std::size_t>();
        // compare() throws when the offset lies past the end and shortens a range that runs over
        // it, so the bounds are checked first.
        ASSERT_LE(offset + length, container.size());
        EXPECT_EQ(length, stream.size());
        // Testing the result as a bool keeps the binary contents out of the failure message.
        EXPECT_TRUE(container.compare(offset, length, stream) == 0);
    }
    EXPECT_GT(copies, 0);
}
