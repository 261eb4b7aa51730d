// The preview's page build: the report run the window makes, then the
// one-file page filled with its JSON, as velloc-preview makes it before its
// web engine gets the page. Of generated turnovers (GeneratedTurnover.h): a
// small one and the 64,000-clip one. Reports the time, the page's size and
// the peak memory of one build against the file's size (MemoryPeak.h).
//
// The web engine's own part (starting, laying the page out) is not here: it
// needs a display, and `tests/e2e/large-turnover.sh` measures the preview
// from its start to a visible report.
#include "GeneratedTurnover.h"
#include "MemoryPeak.h"
#include "quicklook-preview/PreviewPageBuild.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

using namespace velloc::bench;
using velloc::bench::turnover::files;

void BM_PreviewPageBuild(benchmark::State &state) {
    const int clips = static_cast<int>(state.range(0));
    const std::string &path = files().get(clips);
    // The page made from the sources of this build.
    const velloc::platform::FolderResources resources(VELLOC_BENCH_PAGE_RESOURCES, std::string("bench"));
    std::error_code error;
    if (!std::filesystem::is_regular_file(resources.webUIFolder() / "index.html", error)) {
        state.SkipWithError("no report page made from the sources");
        return;
    }
    const velloc::preview::PreviewBuildSteps steps = velloc::preview::standardBuildSteps(resources, true);
    ReadPeaks peaks;
    std::size_t pageBytes = 0;
    std::uint64_t id = 0;
    for (auto _ : state) {
        const velloc::ReportRequest request{++id, path, {}};
        std::optional<velloc::preview::PreviewPage> page(
            timedRead(state, peaks, [&] { return velloc::preview::buildPreviewPage(request, steps); }));
        if (page->model.reportKind != velloc::ReportKind::standard) {
            state.SkipWithError("not a standard report");
            break;
        }
        pageBytes = page->html.size();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["clips"] = clips;
    state.counters["page_MB"] = static_cast<double>(pageBytes) / 1e6;
    setReadCounters(state, peaks, static_cast<double>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_PreviewPageBuild)->Arg(64)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
