// Generated turnovers for the benchmarks that read one: 64 sound tracks of
// clips with a filler before each clip, the clips' sources external WAVE
// files behind master mobs. Files are written once per size into the
// temporary folder, by a child process so that the writer's memory never
// counts in the benchmark, and removed at exit.
#pragma once

#include "support/CompositionBuilder.h"
#include "support/EssenceBuilder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velloc::bench::turnover {

using namespace velloc::test;

constexpr int kTracks = 64;
constexpr std::int64_t kClipLength = 50;
constexpr std::int64_t kFillerLength = 10;

// One external WAVE source: a file source mob with its descriptor and
// locator, and the master mob that clips refer to.
inline MobID addSource(CompositionBuilder &b, int i) {
    MobID fileID = testMobID(1000000 + static_cast<std::uint32_t>(i));
    MobID masterID = testMobID(2000000 + static_cast<std::uint32_t>(i));
    std::string name = "source " + std::to_string(i);

    AafObject source = b.sourceMob(fileID, name + ".wav");
    AafObject fileSlot = b.slot(source, 1, 48000, 1);
    b.sourceClip(CompositionBuilder::segmentOf(fileSlot), 48000 * 60);
    AafObject descriptor = setDescriptor(source, "WAVEDescriptor");
    descriptor.setRational(0x3001, 48000, 1);
    descriptor.setInt64(0x3002, 48000 * 60);
    descriptor.set(0x3801, riffWave({fmtChunk(1, 1, 48000, 24)}));
    addLocator(descriptor, "file:///Volumes/Media/" + name + ".wav");

    AafObject master = b.masterMob(masterID, name);
    AafObject masterSlot = b.slot(master, 1, 48000, 1);
    b.sourceClip(CompositionBuilder::segmentOf(masterSlot), 48000 * 60, fileID, 1, 0);
    return masterID;
}

inline std::string generate(int clips) {
    CompositionBuilder b;
    int sources = std::max(1, clips / 32);
    std::vector<MobID> masters;
    masters.reserve(static_cast<std::size_t>(sources));
    for (int i = 0; i < sources; ++i)
        masters.push_back(addSource(b, i));

    AafObject composition = b.composition(testMobID(1), "Benchmark turnover", usage::topLevel());
    int perTrack = clips / kTracks;
    int clip = 0;
    for (int t = 0; t < kTracks; ++t) {
        AafObject slot = b.slot(composition, static_cast<std::uint32_t>(t + 1), 25, 1);
        AafObject sequence =
            b.sequence(CompositionBuilder::segmentOf(slot), perTrack * (kClipLength + kFillerLength));
        for (int c = 0; c < perTrack; ++c, ++clip) {
            b.filler(CompositionBuilder::componentsOf(sequence), kFillerLength);
            b.sourceClip(CompositionBuilder::componentsOf(sequence), kClipLength,
                         masters[static_cast<std::size_t>(clip % sources)], 1, (c % 100) * kClipLength);
        }
    }
    auto path =
        std::filesystem::temp_directory_path() /
        ("corvane-bench-turnover-" + std::to_string(::getpid()) + "-" + std::to_string(clips) + ".aaf");
    b.file.write(path);
    return path.string();
}

inline std::string generateInChild(int clips) {
    auto path =
        std::filesystem::temp_directory_path() /
        ("corvane-bench-turnover-" + std::to_string(::getpid()) + "-" + std::to_string(clips) + ".aaf");
    pid_t child = ::fork();
    if (child == 0) {
        std::filesystem::rename(generate(clips), path);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return generate(clips); // the same name, written here instead
    return path.string();
}

struct Files {
    std::map<int, std::string> byClips;
    ~Files() {
        for (auto &[clips, path] : byClips)
            std::filesystem::remove(path);
    }
    const std::string &get(int clips) {
        auto it = byClips.find(clips);
        if (it == byClips.end())
            it = byClips.emplace(clips, generateInChild(clips)).first;
        return it->second;
    }
};

inline Files &files() {
    static Files f;
    return f;
}

} // namespace velloc::bench::turnover
