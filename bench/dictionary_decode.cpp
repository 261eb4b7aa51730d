// Decoding a walk-shaped tree of 100,000 clip-like records (each with nested
// rates, two source references, two envelopes and an index path) into typed
// records, and building such a tree.
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

constexpr std::int64_t kClips = 100000;
constexpr std::int64_t kClipsPerTrack = 1000;

AnyValue rate(std::int32_t num, std::int32_t den) {
    AnyDict d;
    d.set("num", AnyValue::integer(num));
    d.set("den", AnyValue::integer(den));
    return AnyValue::dict(std::move(d));
}

AnyValue envelope(bool present) {
    AnyDict d;
    d.set("present", AnyValue::boolean(present));
    d.set("kind", AnyValue::text(present ? "constant" : "none"));
    d.set("value", present ? AnyValue::number(0.75) : AnyValue::null());
    return AnyValue::dict(std::move(d));
}

AnyValue sourceReference(std::int64_t i, std::int64_t channel) {
    AnyDict mob;
    mob.set("raw", AnyValue::text(
                       "urn:smpte:umid:060a2b34.01010105.01010f20.13000000.00000000.00000000.00000000.0000" +
                       std::to_string(i % 10000)));
    mob.set("hex", AnyValue::text(std::string(56, '0') + std::to_string(10000000 + i % 10000)));
    AnyDict d;
    d.set("essence_index", AnyValue::integer(i % 500));
    d.set("channel", AnyValue::integer(channel));
    d.set("source_mob_id", AnyValue::dict(mob));
    d.set("master_mob_id", AnyValue::dict(std::move(mob)));
    d.set("source_mob_slot_id", AnyValue::integer(1));
    d.set("master_mob_slot_id", AnyValue::integer(channel));
    d.set("slot_edit_rate", rate(48000, 1));
    d.set("slot_origin_edit_units", AnyValue::integer(0));
    return AnyValue::dict(std::move(d));
}

AnyValue clip(std::int64_t i) {
    AnyDict d;
    d.reserve(14);
    d.set("clip_index", AnyValue::integer(i % kClipsPerTrack + 1));
    d.set("name", AnyValue::text("Clip " + std::to_string(i)));
    d.set("timeline_start_edit_units", AnyValue::integer(i * 48));
    d.set("timeline_duration_edit_units", AnyValue::integer(48));
    d.set("source_start_edit_units", AnyValue::integer(i * 3));
    d.set("channel_count", AnyValue::integer(2));
    d.set("is_muted", AnyValue::boolean(i % 7 == 0));
    d.set("static_gain", envelope(i % 3 == 0));
    d.set("fade_in", envelope(false));
    d.set("source_references", AnyValue::list({sourceReference(i, 1), sourceReference(i, 2)}));
    d.set("_walk_op", AnyValue::null());
    d.set("component_path", AnyValue::list({AnyValue::integer(0), AnyValue::integer(i % kClipsPerTrack)}));
    return AnyValue::dict(std::move(d));
}

AnyValue buildTree() {
    AnyList tracks;
    for (std::int64_t t = 0; t < kClips / kClipsPerTrack; ++t) {
        AnyList clips;
        clips.reserve(kClipsPerTrack);
        for (std::int64_t c = 0; c < kClipsPerTrack; ++c)
            clips.push_back(clip(t * kClipsPerTrack + c));
        AnyDict track;
        track.set("number", AnyValue::integer(t + 1));
        track.set("edit_rate", rate(24, 1));
        track.set("clips", AnyValue::list(std::move(clips)));
        tracks.push_back(AnyValue::dict(std::move(track)));
    }
    AnyDict root;
    root.set("tracks", AnyValue::list(std::move(tracks)));
    return AnyValue::dict(std::move(root));
}

struct Rate {
    std::int32_t num = 0, den = 1;
    static Rate decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Rate r;
        c("num", r.num);
        c("den", r.den);
        return r;
    }
};

struct MobID {
    std::string raw, hex;
    static MobID decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        MobID r;
        c("raw", r.raw);
        c("hex", r.hex);
        return r;
    }
};

struct Envelope {
    bool present = false;
    std::string kind;
    std::optional<double> value;
    static Envelope decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Envelope r;
        c("present", r.present);
        c("kind", r.kind);
        c("value", r.value);
        return r;
    }
};

struct SourceReference {
    std::int64_t essenceIndex = -1, channel = 0;
    std::optional<MobID> sourceMobID, masterMobID;
    std::int64_t sourceMobSlotID = 0, masterMobSlotID = 0;
    std::optional<Rate> slotEditRate;
    std::int64_t slotOriginEditUnits = 0;
    static SourceReference decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        SourceReference r;
        c("essence_index", r.essenceIndex, -1);
        c("channel", r.channel);
        c("source_mob_id", r.sourceMobID);
        c("master_mob_id", r.masterMobID);
        c("source_mob_slot_id", r.sourceMobSlotID);
        c("master_mob_slot_id", r.masterMobSlotID);
        c("slot_edit_rate", r.slotEditRate);
        c("slot_origin_edit_units", r.slotOriginEditUnits);
        return r;
    }
};

struct Clip {
    std::int64_t clipIndex = 0;
    std::optional<std::string> name;
    std::int64_t start = 0, duration = 0, sourceStart = 0, channelCount = 0;
    bool isMuted = false;
    Envelope staticGain, fadeIn;
    std::vector<SourceReference> sourceReferences;
    std::optional<std::string> walkOp;
    std::optional<std::vector<std::int64_t>> componentPath;
    static Clip decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Clip r;
        c("clip_index", r.clipIndex);
        c("name", r.name);
        c("timeline_start_edit_units", r.start);
        c("timeline_duration_edit_units", r.duration);
        c("source_start_edit_units", r.sourceStart);
        c("channel_count", r.channelCount);
        c("is_muted", r.isMuted);
        c("static_gain", r.staticGain);
        c("fade_in", r.fadeIn);
        c("source_references", r.sourceReferences);
        c("_walk_op", r.walkOp);
        c("component_path", r.componentPath);
        return r;
    }
};

struct Track {
    std::int64_t number = 0;
    Rate editRate;
    std::vector<Clip> clips;
    static Track decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Track r;
        c("number", r.number);
        c("edit_rate", r.editRate, Rate{});
        c("clips", r.clips);
        return r;
    }
};

struct Document {
    std::vector<Track> tracks;
    static Document decode(const DictionaryDecoder &d) {
        auto c = d.keyed();
        Document r;
        c("tracks", r.tracks);
        return r;
    }
};

void BM_DecodeClips(benchmark::State &state) {
    const AnyValue tree = buildTree();
    for (auto _ : state) {
        Document doc = decodeTree<Document>(tree);
        benchmark::DoNotOptimize(doc.tracks.data());
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_DecodeClips)->Unit(benchmark::kMillisecond);

void BM_BuildClipTree(benchmark::State &state) {
    for (auto _ : state) {
        AnyValue tree = buildTree();
        benchmark::DoNotOptimize(&tree);
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_BuildClipTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
