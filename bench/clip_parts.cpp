// A long report's page text as the report window sends it: the report
// without its clips, which the page shows at once, then the clips in parts
// of 8,000 as tables of rows, each wrapped in the page call that hands it
// over. Of a generated turnover (GeneratedTurnover.h) projected once, untimed.
//
// BM_ClipParts writes the head and every part; BM_FirstPart stops at the head
// and the first part: the head is what the page shows at once, and each part
// is written only as it is sent. Both report the parts' count and size, and
// the peak memory of one round against the file's size (MemoryPeak.h).
#include "Corvane/parser/front/AAFNativeParser.h"
#include "GeneratedTurnover.h"
#include "MemoryPeak.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/session/PageCalls.h"
#include "Velloc/session/PageClipRows.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace velloc::bench;
using velloc::bench::turnover::files;

// As the window sends them.
constexpr std::size_t clipsPerPart = 8000;

const velloc::ReportIdentity identity{
    .requestID = 1, .generatedAt = "2026-12-13T18:06:32Z", .appVersion = "bench", .engineRevision = "bench"};

// The projected report of the turnover of `clips` clips, made once.
const velloc::ReportModel &model(int clips) {
    static std::map<int, velloc::ReportModel> models;
    auto it = models.find(clips);
    if (it == models.end()) {
        const std::string &path = files().get(clips);
        auto &parser = corvane::AAFNativeParser::shared();
        corvane::AAFInspectionOutcome outcome = parser.inspect(path).get();
        if (const auto *readable = outcome.readable())
            parser.closeDocument(readable->documentToken);
        it =
            models
                .emplace(clips, velloc::ReportProjection::projectReport(outcome, path, {}, identity, "bench"))
                .first;
    }
    return it->second;
}

struct Sent {
    std::size_t parts = 0;
    std::size_t bytes = 0;
};

// The head and the page calls of the parts, up to `partsWanted` of them,
// each written as the window writes it, when it is sent.
Sent sendParts(const velloc::ReportModel &report, std::size_t partsWanted) {
    const std::string head = velloc::ReportProjection::encodeReportHead(report);
    Sent sent{0, head.size()};
    const std::size_t parts = velloc::ReportProjection::clipPartCount(report, clipsPerPart);
    for (std::size_t i = 0; i < parts && i < partsWanted; ++i) {
        const bool last = i + 1 == parts;
        const std::string call = velloc::page::script(
            velloc::page::appendReportClips(1, velloc::page::encodeClipRows(report, i, clipsPerPart), last));
        benchmark::DoNotOptimize(call.data());
        sent.bytes += call.size();
        ++sent.parts;
    }
    return sent;
}

void runParts(benchmark::State &state, std::size_t partsWanted) {
    const int clips = static_cast<int>(state.range(0));
    const velloc::ReportModel &report = model(clips);
    if (!report.clips) {
        state.SkipWithError("the report has no clips");
        return;
    }
    ReadPeaks peaks;
    Sent sent;
    for (auto _ : state) {
        sent = timedRead(state, peaks, [&] { return sendParts(report, partsWanted); });
        state.ResumeTiming();
    }
    state.counters["clips"] = clips;
    state.counters["parts"] = static_cast<double>(sent.parts);
    state.counters["sent_MB"] = static_cast<double>(sent.bytes) / 1e6;
    setReadCounters(state, peaks, static_cast<double>(std::filesystem::file_size(files().get(clips))));
}

void BM_ClipParts(benchmark::State &state) {
    runParts(state, static_cast<std::size_t>(-1));
}

void BM_FirstPart(benchmark::State &state) {
    runParts(state, 1);
}

} // namespace

// At two sizes, to show that the parts grow linearly with the clips.
BENCHMARK(BM_ClipParts)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstPart)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
