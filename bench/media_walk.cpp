// The folder walk of the linked media check, with the machine's clock and
// volumes:
// - over a generated tree of 60,000 entries (60 folders of 999 empty files
//   each), which stops at the walk's entry limit of 50,000: the time to list
//   50,001 entries;
// - over a folder of 300 links into a tree 1,900 folders deep, none of them
//   under a wanted name: the walk must finish well within the 1-second budget
//   of the AAF's folder walk (a link nobody wants is never resolved).
#include "Velloc/media/FolderWalk.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

struct LinksIntoADeepTree {
    std::filesystem::path root;
    std::filesystem::path walked;

    LinksIntoADeepTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-links-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        // Created one level at a time from the folder above, so that no path
        // handed to the system grows past its limit.
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < 1900 && fd >= 0; ++level) {
            if (::mkdirat(fd, "d", 0755) != 0)
                std::abort();
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        if (fd < 0)
            std::abort();
        // The deepest folder, reached from inside the tree: a link's target
        // may be longer than a path the system accepts in one piece, and it
        // is this length that made resolving each link cost a system call
        // per level.
        std::string target;
        for (int level = 0; level < 1900; ++level)
            target += level ? "/d" : "../../d";
        ::close(fd);
        walked = root / "turnover";
        std::filesystem::create_directories(walked / "links");
        for (int i = 0; i < 300; ++i)
            std::filesystem::create_symlink(target,
                                            walked / "links" / ("take " + std::to_string(i) + ".wav"));
    }
    ~LinksIntoADeepTree() {
        // remove_all would build paths past the system's limit; the deep
        // tree is taken down from the inside instead.
        std::error_code ignored;
        std::filesystem::remove_all(walked, ignored);
        std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        while (fds.back() >= 0)
            fds.push_back(::openat(fds.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fds.pop_back();
        // The deepest folder has no "d" of its own; each one above loses
        // its emptied child.
        for (std::size_t i = fds.size(); i-- > 0;) {
            ::unlinkat(fds[i], "d", AT_REMOVEDIR);
            ::close(fds[i]);
        }
        std::filesystem::remove(root, ignored);
    }
};

void BM_WalkPassesOverUnwantedLinks(benchmark::State &state) {
    static LinksIntoADeepTree tree;
    velloc::SystemMediaCheckClock clock;
    velloc::SystemVolumeInfo volumes;
    velloc::MediaCheckEnvironment environment{clock, volumes, {}, {}};
    const std::vector<std::string> names{"missing.wav"};
    // The budget of the walk of the AAF's folder.
    const velloc::FolderWalkLimits limits{6, 50000, 1.0, 8};
    for (auto _ : state) {
        velloc::FolderWalkResult walk = velloc::walkFolder(tree.walked.string(), names, limits, environment);
        if (walk.limitReached || walk.entries != 301)
            state.SkipWithError("the walk did not finish within its budget");
        benchmark::DoNotOptimize(walk);
    }
}
BENCHMARK(BM_WalkPassesOverUnwantedLinks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
