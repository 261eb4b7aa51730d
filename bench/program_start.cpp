// How long a program takes to start and end when it does nothing else:
// `velloc-report --version` and `corvane --version`, each a fresh process,
// beside `true`, which only starts and ends, measured in the same run. A
// person who runs velloc-report once per file over a folder of turnovers
// pays this once per file. Each iteration runs the program once, its output
// to the null device, and takes its wall time, CPU time (user and system),
// page faults and peak resident memory. Compare a program's figures with
// true's of the same run (--benchmark_enable_random_interleaving=true with
// repetitions alternates the three).
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct StartFigures {
    double wall = 0, user = 0, kernel = 0, pageFaults = 0, peakBytes = 0;
};

double seconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs `program` with `argument` in a fresh process; nothing when it could
// not run or did not succeed.
std::optional<StartFigures> startOnce(const std::string &program, const char *argument) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), argument, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return StartFigures{
        .wall = std::chrono::duration<double>(Clock::now() - started).count(),
        .user = seconds(usage.ru_utime),
        .kernel = seconds(usage.ru_stime),
        .pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt),
        .peakBytes = static_cast<double>(usage.ru_maxrss) * 1024,
    };
}

void measureStart(benchmark::State &state, const std::string &program, const char *argument) {
    StartFigures sum;
    for (auto _ : state) {
        const std::optional<StartFigures> figures = startOnce(program, argument);
        if (!figures) {
            state.SkipWithError(("could not run " + program).c_str());
            break;
        }
        state.SetIterationTime(figures->wall);
        sum.wall += figures->wall;
        sum.user += figures->user;
        sum.kernel += figures->kernel;
        sum.pageFaults += figures->pageFaults;
        sum.peakBytes += figures->peakBytes;
    }
    const double runs = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["wall_ms"] = sum.wall * 1e3 / runs;
    state.counters["cpu_ms"] = (sum.user + sum.kernel) * 1e3 / runs;
    state.counters["page_faults"] = sum.pageFaults / runs;
    state.counters["peak_MB"] = sum.peakBytes / 1e6 / runs;
}

void BM_StartVellocReport(benchmark::State &state) {
    measureStart(state, velloc::test::toolPath("velloc-report").string(), "--version");
}

void BM_StartCorvane(benchmark::State &state) {
    measureStart(state, velloc::test::toolPath("corvane").string(), "--version");
}

// The yardstick: a program of the system that starts and ends at once.
void BM_StartTrue(benchmark::State &state) {
    measureStart(state, "/bin/true", "--version");
}

} // namespace

BENCHMARK(BM_StartVellocReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_StartCorvane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

BENCHMARK_MAIN();
