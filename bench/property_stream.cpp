// Building the per-document type tables and reading property streams: the
// work done for every document and for every object of it.
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

struct P {
    std::uint16_t pid, form;
    Bytes value;
};

// A property stream of the properties in order: its header, then each
// property's id, stored form and size, then their values.
Bytes streamOf(const std::vector<P> &props) {
    Bytes b{0x4C, 1, static_cast<std::uint8_t>(props.size()), 0};
    for (const auto &p : props)
        for (std::uint16_t v : {p.pid, p.form, static_cast<std::uint16_t>(p.value.size())})
            b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    for (const auto &p : props)
        b.insert(b.end(), p.value.begin(), p.value.end());
    return b;
}

// A stream shaped like a source clip's: integers, a rational, a MobID, a
// string, a strong reference and raw extension properties.
Bytes sampleStream() {
    std::vector<P> props{
        {0x0101, 0x82, Bytes(16, 1)},    {0x0201, 0x82, Bytes(16, 2)}, {0x0202, 0x82, Bytes(8, 3)},
        {0x1201, 0x82, Bytes(8, 4)},     {0x1101, 0x82, Bytes(32, 5)}, {0x1102, 0x82, Bytes(4, 6)},
        {0x1103, 0x82, Bytes(0, 0)},     {0x4B01, 0x82, Bytes(8, 7)},  {0x4402, 0x82, Bytes(40, 0x41)},
        {0x1001, 0x22, Bytes(20, 0x42)}, {0xFF01, 0x82, Bytes(24, 8)}, {0xFF02, 0x82, Bytes(4, 9)},
    };
    props[8].value.back() = 0;
    return streamOf(props);
}

void BM_BuildTypedefRegistry(benchmark::State &state) {
    for (auto _ : state) {
        TypedefRegistry r;
        buildTypedefRegistry(r);
        benchmark::DoNotOptimize(r.table.size());
    }
}
BENCHMARK(BM_BuildTypedefRegistry);

void BM_BuildPropertyCatalog(benchmark::State &state) {
    for (auto _ : state) {
        PropertyCatalog c;
        buildPropertyCatalog(c);
        benchmark::DoNotOptimize(c.table.size());
    }
}
BENCHMARK(BM_BuildPropertyCatalog);

void BM_ParsePropertyStream(benchmark::State &state) {
    PropertyCatalog c;
    buildPropertyCatalog(c);
    TypedefRegistry r;
    buildTypedefRegistry(r);
    Bytes stream = sampleStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePropertyStream(stream, c, r).records.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ParsePropertyStream);

// A component's stream as objects are loaded: a weak reference to its data
// definition (stored the same in every component), a length and a source
// clip's fields.
Bytes componentStream() {
    Bytes dataDef{0, 0, 0x01, 0x44, 16};
    dataDef.resize(dataDef.size() + 16, 0x5A);
    std::vector<P> props{
        {0x0201, 0x02, dataDef},     {0x0202, 0x82, Bytes(8, 3)}, {0x1101, 0x82, Bytes(32, 5)},
        {0x1102, 0x82, Bytes(4, 6)}, {0x1201, 0x82, Bytes(8, 4)},
    };
    return streamOf(props);
}

void BM_DecodePropertyDictionary(benchmark::State &state) {
    PropertyCatalog c;
    buildPropertyCatalog(c);
    TypedefRegistry r;
    buildTypedefRegistry(r);
    Bytes stream = componentStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePropertyDictionary(stream, c, r).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DecodePropertyDictionary);

void BM_DecodeOneProperty(benchmark::State &state) {
    PropertyCatalog c;
    buildPropertyCatalog(c);
    TypedefRegistry r;
    buildTypedefRegistry(r);
    Bytes stream = sampleStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeProperty(stream, 0x4B01, c, r));
}
BENCHMARK(BM_DecodeOneProperty);

} // namespace

BENCHMARK_MAIN();
