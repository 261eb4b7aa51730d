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

#include "Corvane/mxf/MXFMetadata.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/LogoSandbox.h"
#include "support/HostileMediaShapes.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velloc::test;
using namespace velloc::bench;

struct HostileShape {
    const char *name;
    std::function<corvane::Bytes()> build;
};

// One entry per shape, in the order of the layers they strike.
const std::array<HostileShape, 9> kShapes{{
    {"chain_past_end", [] { return chainPastEndFile(1000000); }},
    {"shared_sibling_tree", [] { return sharedSiblingTreeFile(2000, 2000); }},
    {"sibling_chain", [] { return siblingChainFile(4000, 4000); }},
    {"mobs_linking_to_ancestors", [] { return mobsLinkingToAncestorsFile(4000); }},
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

// Times reads of one shape's file; the counters give its size and peaks.
void readShape(benchmark::State &state, const HostileShape &shape) {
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

void BM_ReadHostileShape(benchmark::State &state) {
    readShape(state, kShapes[static_cast<std::size_t>(state.range(0))]);
}

// Object-model shapes that repeat work through the file's own structure:
// storages naming their parent's child tree, chains of sub-clips under
// every clip, and a chain of thousands of file classes.
const std::array<HostileShape, 3> kStructureShapes{{
    {"mobs_naming_parent_tree", [] { return mobsSharingParentTreeFile(4000); }},
    {"subclip_chain", [] { return subclipChainFile(1000, 1000); }},
    {"class_chain", [] { return classChainFile(8000); }},
}};

void BM_ReadStructureShape(benchmark::State &state) {
    readShape(state, kStructureShapes[static_cast<std::size_t>(state.range(0))]);
}

} // namespace

BENCHMARK(BM_ReadHostileShape)
    ->DenseRange(0, kShapes.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Hostile media files: MXF header metadata read by `corvane mxf`'s parse
// (within 1 s and 128 MB for a file up to 2 MB) and logo images imported as
// the Settings window imports them (within 2 s and 512 MB each).
namespace {

void writeBytes(const std::string &path, const corvane::Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string mediaShapePath(const char *name) {
    return (std::filesystem::temp_directory_path() /
            ("corvane-bench-hostile-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

void BM_ReadHostileMXF(benchmark::State &state) {
    state.SetLabel("mxf_descriptor_web");
    const std::string path = mediaShapePath("web.mxf");
    writeBytes(path, mxfDescriptorWebFile(9, 4000));
    ReadPeaks peaks;
    for (auto _ : state) {
        const bool parsed = timedRead(state, peaks, [&] {
            try {
                corvane::MXFMetadata::parse(path);
                return true;
            } catch (const std::exception &) {
                return false; // the reference budget's error
            }
        });
        benchmark::DoNotOptimize(parsed);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MB"] = peaks.resident / 1e6;
    state.counters["anon_peak_MB"] = peaks.anonymous / 1e6;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ReadHostileMXF)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

struct HostileLogo {
    const char *name;
    std::function<corvane::Bytes()> build;
};

const std::array<HostileLogo, 4> kLogos{{
    {"duplicate-size.tif", [] { return tiffWithDuplicateSizeTags(20000, 10, 5'000'000); }},
    {"turbulence.svg", [] { return svgTurbulence(1000); }},
    {"nested-forms.pdf", [] { return pdfNestedForms(25, 4); }},
    {"one-image.pdf", [] { return pdfWithOneImage(20000); }},
}};

// The decode runs in the helper, so its memory is the helper's: the largest
// resident size of any child this process has waited for, which only grows,
// so run one shape at a time (--benchmark_filter) for each one's own figure.
void BM_ImportHostileLogo(benchmark::State &state) {
    using namespace velloc::settings::Branding;
    const HostileLogo &logo = kLogos[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(logo.name);
    using velloc::test::toolPath;
    setLogoDecodeHelperForTesting(toolPath("velloc-logo-decode"));
    const std::string path = mediaShapePath(logo.name);
    writeBytes(path, logo.build());
    for (auto _ : state) {
        auto result = normalizedPNG(path);
        benchmark::DoNotOptimize(result);
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
    state.counters["helper_peak_MB"] = static_cast<double>(children.ru_maxrss) * 1024 / 1e6;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ImportHostileLogo)
    ->DenseRange(0, kLogos.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK(BM_ReadStructureShape)
    ->DenseRange(0, kStructureShapes.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Hostile containers listed by `corvane cfb` as a person runs it, each within
// 1 s and 128 MB: a chain of 12,000 storages, each the only child of the one
// before (the listing stops 1024 levels down), the same chain whose every
// tree links back to its parent's entry, storages whose child links name
// one tree or point inside it (each entry is listed under one storage), and
// mobs whose trees link back to their ancestors' tops. The tool runs as a process of its own, its output
// thrown away; the peak is that process's own.
namespace {

const std::array<HostileShape, 5> kListedShapes{{
    {"storage_chain", [] { return storageChainFile(12000); }},
    {"storage_chain_linking_back", [] { return storageChainLinkingBackFile(12000); }},
    {"shared_sibling_tree", [] { return sharedSiblingTreeFile(2000, 2000); }},
    {"sibling_chain", [] { return siblingChainFile(4000, 4000); }},
    {"mobs_linking_to_ancestors", [] { return mobsLinkingToAncestorsFile(4000); }},
}};

// Runs `corvane cfb FILE`; its peak resident size in bytes, or -1 when it did not run.
double listWithTool(const std::string &path) {
    const std::string tool = toolPath().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(tool.c_str(), tool.c_str(), "cfb", path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 127)
        return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024;
}

void BM_ListHostileContainer(benchmark::State &state) {
    const HostileShape &shape = kListedShapes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(shape.name);
    const std::string path = writeShape(shape);
    double peak = 0;
    for (auto _ : state) {
        const double resident = listWithTool(path);
        if (resident < 0) {
            state.SkipWithError("corvane did not run");
            break;
        }
        peak = std::max(peak, resident);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ListHostileContainer)
    ->DenseRange(0, kListedShapes.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
