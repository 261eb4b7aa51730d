// How long a program takes to start and end when it does nothing else:
// `velloc-report --version` and `corvane --version`, each a fresh process,
// beside `true`, which only starts and ends, measured in the same run. A
// person who runs velloc-report once per file over a folder of turnovers
// pays this once per file. Each iteration runs the program once, its output
// to the null device, and takes its wall time, CPU time (user and system),
// page faults and peak resident memory. Compare a program's figures with
// true's of the same run (--benchmark_enable_random_interleaving=true with
// repetitions alternates the three).
#include "FreshProcess.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void measureStart(benchmark::State &state, const std::string &program) {
    const velloc::bench::ProcessFigures mean =
        velloc::bench::measureFreshProcesses(state, {program, "--version"});
    state.counters["cpu_ms"] = (mean.user + mean.kernel) * 1e3;
}

void BM_StartVellocReport(benchmark::State &state) {
    measureStart(state, velloc::test::toolPath("velloc-report").string());
}

void BM_StartCorvane(benchmark::State &state) {
    measureStart(state, velloc::test::toolPath("corvane").string());
}

// The yardstick: a program of the system that starts and ends at once.
void BM_StartTrue(benchmark::State &state) {
    measureStart(state, "/bin/true");
}

} // namespace

BENCHMARK(BM_StartVellocReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_StartCorvane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

BENCHMARK_MAIN();
