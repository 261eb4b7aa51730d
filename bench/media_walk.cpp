// The folder walk of the linked media check over a generated tree of 60,000
// entries (60 folders of 999 empty files each), which stops at the walk's
// entry limit of 50,000: the time to list 50,001 entries, with the machine's
// clock and volumes.
#include "Velloc/media/FolderWalk.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct GeneratedTree {
    std::filesystem::path root;

    GeneratedTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-walk-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        for (int folder = 0; folder < 60; ++folder) {
            auto dir = root / ("reel " + std::to_string(folder));
            std::filesystem::create_directory(dir);
            for (int file = 0; file < 999; ++file) {
                auto path = dir / ("take " + std::to_string(file) + ".wav");
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0)
                    std::abort();
                ::close(fd);
            }
        }
    }
    ~GeneratedTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_WalkStopsAtEntryLimit(benchmark::State &state) {
    static GeneratedTree tree;
    velloc::SystemMediaCheckClock clock;
    velloc::SystemVolumeInfo volumes;
    velloc::MediaCheckEnvironment environment{clock, volumes, {}, {}};
    const std::vector<std::string> names{"take 7.wav", "take 998.wav", "missing.wav"};
    // The automatic run's depth, entries and candidates; time is not the
    // limit here, so that the entry limit is what stops the walk.
    const velloc::FolderWalkLimits limits{6, 50000, 3600.0, 8};
    std::int64_t entries = 0;
    for (auto _ : state) {
        velloc::FolderWalkResult walk = velloc::walkFolder(tree.root.string(), names, limits, environment);
        entries = walk.entries;
        if (!walk.limitReached || walk.entries != 50001)
            state.SkipWithError("the walk did not stop at the entry limit");
        benchmark::DoNotOptimize(walk);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_WalkStopsAtEntryLimit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
