// Small hostile files, one of each shape that once cost a reader far more
// than the file's size: each must read in well under a second and in a few
// tens of megabytes, whatever the repeat counts say. The table gives each
// shape with counts that make a file of a few megabytes at most. Besides the
// time, each row reports the file's size and the read's peak memory.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "MemoryPeak.h"
#include "support/HostileContainerShapes.h"
#include "support/HostileModelShapes.h"
#include "support/HostileWalkShapes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

using namespace velloc::test;
using namespace velloc::bench;

struct HostileShape {
    const char *name;
    std::function<corvane::Bytes()> build;
};

// One entry per shape, in the order of the layers they strike.
const std::array<HostileShape, 8> kShapes{{
    {"chain_past_end", [] { return chainPastEndFile(1000000); }},
    {"shared_sibling_tree", [] { return sharedSiblingTreeFile(2000, 2000); }},
    {"sibling_chain", [] { return siblingChainFile(4000, 4000); }},
    {"shared_chain_tail", [] { return sharedChainTailFile(2000, 2000); }},
    {"class_definitions_one_element", [] { return classDefinitionsNamingOneElement(250000); }},
    {"picture_layers_one_sequence", [] { return repeatedPictureLayersFile(2000, 2000); }},
    {"effect_over_fillers", [] { return repeatedEffectOverFillersFile(7000, 7000); }},
    {"pro_tools_crossfades", [] { return proToolsCrossfadesFile(2500); }},
}};

std::string writeShape(const HostileShape &shape) {
    auto path = std::filesystem::temp_directory_path() /
                ("corvane-bench-hostile-" + std::to_string(::getpid()) + "-" + shape.name + ".aaf");
    corvane::Bytes bytes = shape.build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

void BM_ReadHostileShape(benchmark::State &state) {
    const HostileShape &shape = kShapes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(shape.name);
    const std::string path = writeShape(shape);
    auto &parser = corvane::AAFNativeParser::shared();
    ReadPeaks peaks;
    for (auto _ : state) {
        {
            corvane::AAFInspectionOutcome outcome =
                timedRead(state, peaks, [&] { return parser.inspect(path).get(); });
            if (const auto *readable = outcome.readable())
                parser.closeDocument(readable->documentToken);
        } // dropped untimed
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MB"] = peaks.resident / 1e6;
    state.counters["anon_peak_MB"] = peaks.anonymous / 1e6;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ReadHostileShape)
    ->DenseRange(0, kShapes.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
