// Opening, listing and reading a large generated compound file.
//   BM_Open           open only: header, DIFAT, directory chain
//   BM_OpenList       open and list every storage
//   BM_OpenListRead   open, list every storage and read every stream
//   BM_OpenFind       open and find every object storage and its children
//                     by name, as reading a document does, without listing
//   BM_OpenBigStream  open a file of one 64 MiB stream: opening does not
//                     depend on the file's size
#include "Corvane/storage/cfb/CompoundFile.h"
#include "support/CfbWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace corvane;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;

namespace {

struct TempFile {
    std::filesystem::path path;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

void write(TempFile &f, const Bytes &bytes) {
    std::ofstream out(f.path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.bytes = bytes.size();
}

// About 300,000 directory entries: 100,000 object storages below one
// collection, each with a small properties stream and an index stream,
// every twentieth with a regular-sized stream as well.
const TempFile &manyEntries() {
    static TempFile f = [] {
        TempFile t;
        t.path = std::filesystem::temp_directory_path() / ("cfb-bench-" + std::to_string(getpid()) + ".cfb");
        CfbWriter w;
        int header = w.addStorage(CfbWriter::root, "Header-2");
        w.addStream(header, "properties", patternBytes(200));
        int content = w.addStorage(header, "Content-3b03");
        for (int i = 0; i < 100000; ++i) {
            int mob = w.addStorage(content, "Mobs-1901{" + std::to_string(i) + "}");
            w.addStream(mob, "properties", patternBytes(120 + i % 64, static_cast<std::uint8_t>(i)));
            w.addStream(mob, i % 20 == 0 ? "Essence" : "Slots-4403 index",
                        patternBytes(i % 20 == 0 ? 6000 : 28, static_cast<std::uint8_t>(i)));
        }
        write(t, w.build().bytes);
        t.entries = 300004;
        return t;
    }();
    return f;
}

const TempFile &bigStream() {
    static TempFile f = [] {
        TempFile t;
        t.path =
            std::filesystem::temp_directory_path() / ("cfb-bench-big-" + std::to_string(getpid()) + ".cfb");
        CfbWriter w;
        w.addStream(CfbWriter::root, "big", patternBytes(64u << 20));
        write(t, w.build().bytes);
        t.entries = 2;
        return t;
    }();
    return f;
}

std::uint64_t listAndRead(const CompoundFile &cf, bool read) {
    std::uint64_t total = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    std::vector<DirEntry> work{cf.root()};
    while (!work.empty()) {
        DirEntry storage = work.back();
        work.pop_back();
        for (const auto &[name, child] : cf.children(storage)) {
            ++total;
            if (child.isDir()) {
                work.push_back(child);
            } else if (read) {
                CFBStream s(cf, child);
                while (std::uint64_t n = s.readInto(buffer))
                    total += n;
            }
        }
    }
    return total;
}

void label(benchmark::State &state, const TempFile &f) {
    state.counters["entries"] = static_cast<double>(f.entries);
    state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
}

void BM_Open(benchmark::State &state) {
    const TempFile &f = manyEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(CompoundFile::open(f.path)->entryCount());
    label(state, f);
}

void BM_OpenList(benchmark::State &state) {
    const TempFile &f = manyEntries();
    for (auto _ : state) {
        auto cf = CompoundFile::open(f.path);
        benchmark::DoNotOptimize(listAndRead(*cf, false));
    }
    label(state, f);
}

void BM_OpenListRead(benchmark::State &state) {
    const TempFile &f = manyEntries();
    for (auto _ : state) {
        auto cf = CompoundFile::open(f.path);
        benchmark::DoNotOptimize(listAndRead(*cf, true));
    }
    label(state, f);
}

void BM_OpenFind(benchmark::State &state) {
    const TempFile &f = manyEntries();
    for (auto _ : state) {
        auto cf = CompoundFile::open(f.path);
        const DirEntry content = *cf->find("/Header-2/Content-3b03");
        std::uint64_t found = 0;
        for (int i = 0; i < 100000; ++i) {
            const std::optional<std::uint32_t> mob =
                cf->childID(content, "Mobs-1901{" + std::to_string(i) + "}");
            const DirEntry storage = *cf->entry(*mob);
            found += cf->childID(storage, "properties").has_value();
            found += cf->childID(storage, "Slots-4403 index").has_value();
        }
        benchmark::DoNotOptimize(found);
    }
    label(state, f);
}

void BM_OpenBigStream(benchmark::State &state) {
    const TempFile &f = bigStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(CompoundFile::open(f.path)->entryCount());
    label(state, f);
}

} // namespace

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBigStream)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
