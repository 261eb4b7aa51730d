// Opens a generated file of 100,000 AAF objects and loads every object's
// properties through the object model (mobs, slots, sequences, clips).
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/AafWriter.h"

#include <benchmark/benchmark.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// Together these give 100 × 1,000 = 100,000 objects; changing either one changes the load of both
// benchmarks.
constexpr int mobCount = 100;
constexpr int clipsPerMob = 997; // with the mob, its slot and its sequence: 1,000 objects per mob

// The file is built once, on the first call, and kept in a function static. Both benchmarks call
// this before their timed loop, so generation is never timed, and the returned reference stays
// valid for every document opened over it.
const Bytes &generatedFile() {
    static const Bytes bytes = [] {
        AafFileBuilder b;
        AUID sound = testAUID(1);
        b.addDataDef(sound, "DataDef_Sound");
        for (int m = 0; m < mobCount; ++m) {
            auto mob =
                b.addCompositionMob(testMobID(static_cast<std::uint32_t>(m)), "Mob " + std::to_string(m));
            auto slot = b.addSlot(mob, 1);
            // The sequence's length is the sum of its clips: 997 clips of 10 each give 9,970.
            auto seq = b.setSegment(slot, "Sequence", clipsPerMob * 10);
            for (int c = 0; c < clipsPerMob; ++c) {
                auto clip = seq.append(0x1001, "Components-1001", "SourceClip");
                clip.setInt64(0x0202, 10).setInt64(0x1201, c).setUInt32(0x1102, 1);
                // The same number m made the enclosing mob's ID, so each clip names its own mob as
                // its source.
                clip.setMobID(0x1101, testMobID(static_cast<std::uint32_t>(m)));
                b.refer(clip, 0x0201, b.dataDefTag, sound);
            }
        }
        return b.bytes();
    }();
    return bytes;
}

void BM_OpenAndLoadEveryObject(benchmark::State &state) {
    const Bytes &bytes = generatedFile();
    std::int64_t objects = 0;
    for (auto _ : state) {
        // A new document in each iteration means no pass finds objects loaded by the one before;
        // opening and destroying it are part of the time.
        auto doc = AAFDocument::create("bench.aaf", CompoundFile::openBytes(ByteView(bytes)), nullptr);
        // Reset per pass, so the counter shows one pass's objects rather than a sum over
        // iterations.
        objects = 0;
        std::int64_t total = 0;
        for (const auto &mob : doc->compositionMobs()) {
            ++objects;
            for (const auto &slot : mob->slots()) {
                ++objects;
                auto seq = objectAs<Sequence>(slot->segment());
                if (!seq)
                    continue;
                ++objects;
                for (const auto &component : seq->components()) {
                    // Asking for the properties is the work being measured; adding their count to
                    // the total gives the result a use.
                    total += component->length() + static_cast<std::int64_t>(component->properties().size());
                    ++objects;
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    // Each pass reads the same bytes, so the last pass's count times the iterations is the whole.
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_OpenAndLoadEveryObject)->Unit(benchmark::kMillisecond);

// As a walk reads: one mob's clips at a time, releasing the objects nobody
// holds after each mob while the mobs themselves stay held.
void BM_WalkReleasingBetweenMobs(benchmark::State &state) {
    const Bytes &bytes = generatedFile();
    std::int64_t released = 0;
    for (auto _ : state) {
        auto doc = AAFDocument::create("bench.aaf", CompoundFile::openBytes(ByteView(bytes)), nullptr);
        released = 0;
        std::int64_t total = 0;
        const auto mobs = doc->compositionMobs();
        for (const auto &mob : mobs) {
            for (const auto &slot : mob->slots())
                if (auto seq = objectAs<Sequence>(slot->segment()))
                    for (const auto &[index, component] : seq->indexedComponents())
                        total += component->length() + static_cast<std::int64_t>(index);
            // By this point the slot loop has ended and its sequence and component handles are
            // gone; inside that loop they would still hold their objects.
            released += static_cast<std::int64_t>(doc->releaseUnusedObjects());
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["released"] = static_cast<double>(released);
    // Items here are objects released, not objects visited, so this rate has another basis than
    // BM_OpenAndLoadEveryObject's.
    state.SetItemsProcessed(state.iterations() * released);
}
BENCHMARK(BM_WalkReleasingBetweenMobs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
