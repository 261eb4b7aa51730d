// One velloc-report run over a generated turnover (GeneratedTurnover.h),
// against the inspection alone, and the projection and JSON writing on
// their own. Each reports its time and the peak memory of one run against
// the file's size (see MemoryPeak.h for the two peaks). BM_ReportSamples is
// one velloc-report run over every real sample file, as the tool makes it,
// beside the same run handing back every freed page after each file.
// BM_ReportFreshProcess is velloc-report as a person runs it: each iteration
// starts the tool anew on the file, its report going to the null device, and
// takes the process's wall time, CPU times, page faults and peak resident
// memory; BM_ReportFreshProcessBaseline does the same with the tool that
// VELLOC_BENCH_BASELINE_REPORT names (another build's), when it is set, so
// that two builds are measured side by side in one run
// (--benchmark_enable_random_interleaving=true with repetitions alternates them).
#include "Corvane/parser/front/AAFNativeParser.h"
#include "FreshProcess.h"
#include "GeneratedTurnover.h"
#include "MemoryPeak.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/report/projection/ReportRun.h"
#include "platform/ProcessMemory.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velloc::bench;
using velloc::bench::turnover::files;

const velloc::ReportIdentity identity{
    .requestID = 1, .generatedAt = "2026-12-13T18:06:32Z", .appVersion = "bench", .engineRevision = "bench"};

void reportCounters(benchmark::State &state, const std::string &path, const ReadPeaks &peaks) {
    state.counters["clips"] = static_cast<double>(state.range(0));
    setReadCounters(state, peaks, static_cast<double>(std::filesystem::file_size(path)));
}

// The inspection as a report run makes it: inspect, then close the document.
corvane::AAFInspectionOutcome inspectAndClose(const std::string &path) {
    auto &parser = corvane::AAFNativeParser::shared();
    corvane::AAFInspectionOutcome outcome = parser.inspect(path).get();
    if (const auto *readable = outcome.readable())
        parser.closeDocument(readable->documentToken);
    return outcome;
}

// The inspection alone.
void BM_InspectionAlone(benchmark::State &state) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    ReadPeaks peaks;
    for (auto _ : state) {
        std::optional<corvane::AAFInspectionOutcome> outcome(
            timedRead(state, peaks, [&] { return inspectAndClose(path); }));
        if (!outcome->readable()) {
            state.SkipWithError("not readable");
            break;
        }
        outcome.reset();
        state.ResumeTiming();
    }
    reportCounters(state, path, peaks);
}

// The whole run: inspection, essence sizes, identity, projection and JSON.
void BM_ReportRun(benchmark::State &state) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    const velloc::ReportRunSettings settings{.runID = "bench",
                                             .appVersion = "bench",
                                             .webResourceFolder = {},
                                             .now = std::nullopt,
                                             .releaseFreedMemory = velloc::platform::releaseFreedMemory,
                                             .releaseAfterInspection = false};
    ReadPeaks peaks;
    std::size_t jsonBytes = 0;
    velloc::ReportRunTimings timings;
    for (auto _ : state) {
        std::optional<velloc::ReportRunResult> result(
            timedRead(state, peaks, [&] { return velloc::runReport(path, 1, settings); }));
        if (result->model.reportKind != velloc::ReportKind::standard) {
            state.SkipWithError("not a standard report");
            break;
        }
        jsonBytes = result->json.size();
        timings = result->timings;

        result.reset();
        state.ResumeTiming();
    }
    reportCounters(state, path, peaks);
    state.counters["json_MB"] = static_cast<double>(jsonBytes) / 1e6;
    // The phases of the last run, as the run timed them.
    state.counters["inspect_ms"] = timings.inspect * 1e3;
    state.counters["projection_ms"] = timings.projection * 1e3;
    state.counters["json_ms"] = timings.json * 1e3;
}

// The projection and the JSON writing alone, of an outcome read untimed.
void BM_ProjectionAndJSON(benchmark::State &state) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    const corvane::AAFInspectionOutcome outcome = inspectAndClose(path);
    ReadPeaks peaks;
    for (auto _ : state) {
        std::optional<std::string> json(timedRead(state, peaks, [&] {
            velloc::ReportModel model =
                velloc::ReportProjection::projectReport(outcome, path, {}, identity, "bench");
            return velloc::ReportProjection::encodeReportJSON(model);
        }));
        json.reset();
        state.ResumeTiming();
    }
    reportCounters(state, path, peaks);
}

// The projection alone, for telling its share from the JSON writing's.
void BM_ProjectionAlone(benchmark::State &state) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    const corvane::AAFInspectionOutcome outcome = inspectAndClose(path);
    ReadPeaks peaks;
    for (auto _ : state) {
        std::optional<velloc::ReportModel> model(timedRead(state, peaks, [&] {
            return velloc::ReportProjection::projectReport(outcome, path, {}, identity, "bench");
        }));
        model.reset();
        state.ResumeTiming();
    }
    reportCounters(state, path, peaks);
}

// The report's text alone, of a model projected untimed: argument 0 writes it
// whole into a string, as the window and the preview take it; 1 checks the
// model and hands the text to the null device a block at a time as it is
// written, as velloc-report does.
void BM_ReportText(benchmark::State &state) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    const velloc::ReportModel model = [&] {
        const corvane::AAFInspectionOutcome outcome = inspectAndClose(path);
        return velloc::ReportProjection::projectReport(outcome, path, {}, identity, "bench");
    }();
    std::FILE *sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("cannot open the null device");
        return;
    }
    struct NullSink final : velloc::report_json_text::TextSink {
        std::FILE *file;
        std::size_t bytes = 0;
        explicit NullSink(std::FILE *f) : file(f) {}
        void take(std::string_view block) override {
            bytes += block.size();
            std::fwrite(block.data(), 1, block.size(), file);
        }
    } output(sink);
    const bool streamed = state.range(1) == 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (streamed) {
            output.bytes = 0;
            if (!velloc::ReportProjection::reportJSONWritable(model)) {
                state.SkipWithError("the model cannot be written");
                break;
            }
            velloc::ReportProjection::writeReportJSON(model, output);
            bytes = output.bytes;
        } else {
            std::string text = velloc::ReportProjection::encodeReportJSON(model);
            bytes = text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    std::fclose(sink);
    state.counters["clips"] = static_cast<double>(state.range(0));
    state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

// Every sample file's report in one process, in the order velloc-report
// takes them: inspection, essence sizes, projection and JSON. Argument 1
// releases freed memory only when much is cached, and not between the
// inspection and the projection (the tool now releases none); 0 hands every
// freed page back after each file's inspection and projection, as the tool
// once did.
void BM_ReportSamples(benchmark::State &state) {
    const std::vector<std::filesystem::path> samples = velloc::test::sampleAAFFiles();
    if (samples.empty()) {
        state.SkipWithError("no sample files beside the project");
        return;
    }
    velloc::ReportRunSettings settings{.runID = "bench",
                                       .appVersion = "bench",
                                       .webResourceFolder = {},
                                       .now = std::nullopt,
                                       .releaseFreedMemory = state.range(0) == 1
                                                                 ? velloc::platform::releaseFreedMemory
                                                                 : velloc::platform::releaseAllFreedMemory,
                                       .releaseAfterInspection = state.range(0) != 1};
    std::size_t jsonBytes = 0;
    for (auto _ : state) {
        jsonBytes = 0;
        std::uint64_t requestID = 0;
        for (const std::filesystem::path &sample : samples) {
            try {
                jsonBytes += velloc::runReport(sample, ++requestID, settings).json.size();
            } catch (const std::exception &) {
                // A file that gets no report is skipped, as the tool goes on to the next.
            }
        }
    }
    state.counters["files"] = static_cast<double>(samples.size());
    state.counters["json_MB"] = static_cast<double>(jsonBytes) / 1e6;
    state.counters["ms_per_file"] =
        benchmark::Counter(static_cast<double>(samples.size()) * 1e-3,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void reportFreshProcesses(benchmark::State &state, const std::string &tool) {
    const std::string &path = files().get(static_cast<int>(state.range(0)));
    const velloc::bench::ProcessFigures mean = velloc::bench::measureFreshProcesses(
        state, {tool, "--run-id", "bench", "--now", "2026-12-13T18:06:32Z", path});
    state.counters["clips"] = static_cast<double>(state.range(0));
    state.counters["peak_per_file"] = mean.peakBytes / static_cast<double>(std::filesystem::file_size(path));
}

void BM_ReportFreshProcess(benchmark::State &state) {
    reportFreshProcesses(state, velloc::test::toolPath("velloc-report").string());
}

void BM_ReportFreshProcessBaseline(benchmark::State &state) {
    const char *tool = std::getenv("VELLOC_BENCH_BASELINE_REPORT");
    if (!tool || !*tool) {
        state.SkipWithError("VELLOC_BENCH_BASELINE_REPORT names no velloc-report to compare with");
        return;
    }
    reportFreshProcesses(state, tool);
}

} // namespace

BENCHMARK(BM_ReportFreshProcess)->Arg(64000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReportFreshProcessBaseline)->Arg(64000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReportSamples)
    ->ArgName("release_only_when_much")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InspectionAlone)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportRun)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
// At two sizes, to show that the projection and the JSON grow linearly.
BENCHMARK(BM_ProjectionAndJSON)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportText)
    ->ArgNames({"clips", "streamed"})
    ->Args({64000, 0})
    ->Args({64000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProjectionAlone)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
