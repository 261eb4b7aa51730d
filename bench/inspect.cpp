// Reading generated turnovers (GeneratedTurnover.h) through the parser front.
// Besides the time, the benchmark reports the peak memory of one read against
// the file's size, twice: the resident high-water mark (reset before each
// read), which also counts the clean pages of the mapped file that the
// reading touched, and the peak of anonymous memory (heap and stacks), sampled
// every millisecond, which is the read's own footprint; both over the same
// baseline (MemoryPeak.h). It also reports the page faults and the user and
// kernel CPU time of the last read, the file's generation left out.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "GeneratedTurnover.h"
#include "MemoryPeak.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velloc::bench;
using velloc::bench::turnover::files;

void BM_ReadTurnover(benchmark::State &state) {
    const int clips = static_cast<int>(state.range(0));
    const std::string &path = files().get(clips);
    auto &parser = corvane::AAFNativeParser::shared();
    std::size_t tracks = 0;
    ReadPeaks peaks;
    // Only reading the file is timed: getting the memory figures ready
    // before it, and closing the document and dropping its result after it, are not.
    for (auto _ : state) {
        std::optional<corvane::AAFInspectionOutcome> outcome(
            timedRead(state, peaks, [&] { return parser.inspect(path).get(); }));
        const auto *readable = outcome->readable();
        if (!readable) {
            state.SkipWithError((std::string("not readable: ") + outcome->caseName()).c_str());
            break;
        }
        tracks = readable->document.tracks.size();
        parser.closeDocument(readable->documentToken);
        outcome.reset();
        state.ResumeTiming();
    }
    state.counters["clips"] = clips;
    state.counters["tracks"] = static_cast<double>(tracks);
    setReadCounters(state, peaks, static_cast<double>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_ReadTurnover)->Arg(8000)->Arg(32000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
