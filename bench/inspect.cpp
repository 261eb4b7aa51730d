// Reading generated turnovers (GeneratedTurnover.h) through the parser front.
// Besides the time, the benchmark reports the peak memory of one read against
// the file's size, twice: the resident high-water mark (reset before each
// read), which also counts the clean pages of the mapped file that the
// reading touched, and the peak of anonymous memory (heap and stacks), sampled
// every millisecond, which is the read's own footprint; both over the same
// baseline (MemoryPeak.h). It also reports the page faults and the user and
// kernel CPU time of the last read, the file's generation left out.
//
// BM_ReadTurnover reads the file again and again in one process, handing the
// freed memory back to the system between reads, as a long-lived program
// does between reports. BM_InspectWithJSON is `corvane inspect`: the same
// read, then the document written as its JSON line, with the two timed apart. BM_FirstReadOfAProcess times
// the read that a fresh process makes (the command-line tools, the preview): each of its iterations starts
// this program anew to read the file once.
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFNativeParser.h"
#include "GeneratedTurnover.h"
#include "MemoryPeak.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// The read and then the document's JSON, as `corvane inspect` writes it to its
// output a block at a time (here to the null device). The time is the
// whole; parse_ms and json_ms are its two parts, and json_per_parse the
// JSON's time over the read's (the inspection's whole over the read alone
// is 1 + json_per_parse).
void BM_InspectWithJSON(benchmark::State &state) {
    const int clips = static_cast<int>(state.range(0));
    const std::string &path = files().get(clips);
    auto &parser = corvane::AAFNativeParser::shared();
    std::FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("cannot open the null device");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double parseSeconds = 0, jsonSeconds = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        std::optional<corvane::AAFInspectionOutcome> outcome(parser.inspect(path).get());
        const auto parsed = Clock::now();
        const auto *readable = outcome->readable();
        if (!readable) {
            state.SkipWithError((std::string("not readable: ") + outcome->caseName()).c_str());
            break;
        }
        corvane::JSONTextWriter out(sink);
        corvane::writeValue(out, readable->document);
        out.raw("\n");
        out.flush();
        const auto written = Clock::now();
        parseSeconds += std::chrono::duration<double>(parsed - started).count();
        jsonSeconds += std::chrono::duration<double>(written - parsed).count();
        // Closing the document and dropping the outcome are not timed, as in BM_ReadTurnover.
        state.PauseTiming();
        parser.closeDocument(readable->documentToken);
        outcome.reset();
        state.ResumeTiming();
    }
    std::fclose(sink);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["clips"] = clips;
    state.counters["parse_ms"] = parseSeconds * 1e3 / iterations;
    state.counters["json_ms"] = jsonSeconds * 1e3 / iterations;
    state.counters["json_per_parse"] = parseSeconds > 0 ? jsonSeconds / parseSeconds : 0;
}

// The argument that makes this program read one file and print its figures.
constexpr const char *kOneRead = "--one-read";

// Reads `path` once in this process and prints the figures of the read:
// seconds, anonymous and resident growth in bytes, page faults, user and
// kernel seconds. Returns the process's exit code.
int readOnceAndPrint(const std::string &path) {
    auto &parser = corvane::AAFNativeParser::shared();
    ReadPeaks peaks;
    double elapsed = 0;
    std::optional<corvane::AAFInspectionOutcome> outcome(
        measureRead(peaks, elapsed, [&] { return parser.inspect(path).get(); }));
    const auto *readable = outcome->readable();
    if (!readable)
        return 1;
    std::printf("%.9f %.0f %.0f %.0f %.9f %.9f %zu\n", elapsed, peaks.anonymous, peaks.resident,
                peaks.pageFaults, peaks.cpu.user, peaks.cpu.kernel, readable->document.tracks.size());
    return 0;
}

// Runs this program to read `path` once; the child's printed figures, or
// absent when it failed.
std::optional<std::string> readInFreshProcess(const std::string &path) {
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe", flag = kOneRead, file = path;
    char *argv[] = {self.data(), flag.data(), file.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

void BM_FirstReadOfAProcess(benchmark::State &state) {
    const int clips = static_cast<int>(state.range(0));
    const std::string &path = files().get(clips);
    ReadPeaks peaks;
    double tracks = 0;
    for (auto _ : state) {
        const std::optional<std::string> figures = readInFreshProcess(path);
        ReadPeaks read;
        double elapsed = 0;
        std::istringstream in(figures.value_or(""));
        if (!(in >> elapsed >> read.anonymous >> read.resident >> read.pageFaults >> read.cpu.user >>
              read.cpu.kernel >> tracks)) {
            state.SkipWithError("the reading process failed");
            break;
        }
        state.SetIterationTime(elapsed);
        peaks.anonymous = std::max(peaks.anonymous, read.anonymous);
        peaks.resident = std::max(peaks.resident, read.resident);
        peaks.pageFaults = read.pageFaults;
        peaks.cpu = read.cpu;
    }
    state.counters["clips"] = clips;
    state.counters["tracks"] = tracks;
    setReadCounters(state, peaks, static_cast<double>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_ReadTurnover)->Arg(8000)->Arg(32000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InspectWithJSON)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstReadOfAProcess)
    ->Arg(8000)
    ->Arg(32000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == kOneRead)
        return readOnceAndPrint(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
