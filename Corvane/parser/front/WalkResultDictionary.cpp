#include "Corvane/parser/front/WalkResultDictionary.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/Walker.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <unordered_set>

namespace corvane {

namespace {

AnyValue recordList(std::vector<AnyDict> records) {
    AnyList list;
    list.reserve(records.size());
    for (auto &r : records)
        list.push_back(AnyValue::dict(std::move(r)));
    return AnyValue::list(std::move(list));
}

std::int64_t fileSizeOrMinusOne(const std::string &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > static_cast<std::uintmax_t>(INT64_MAX))
        return -1;
    return static_cast<std::int64_t>(size);
}

// Switches the document's walk flag on for the lifetime of the guard.
class WalkPhase {
public:
    explicit WalkPhase(AAFDocument &document) : document_(document) { document_.setSequenceWalkActive(true); }
    ~WalkPhase() { document_.setSequenceWalkActive(false); }
    WalkPhase(const WalkPhase &) = delete;
    WalkPhase &operator=(const WalkPhase &) = delete;

private:
    AAFDocument &document_;
};

} // namespace

void setDictionaryValue(std::optional<AnyValue> value, const std::string &key, AnyDict &dictionary) {
    if (value)
        dictionary.set(key, std::move(*value));
    else
        dictionary.erase(key);
}

AnyDict buildWalkerDictionary(AAFDocument &document, WalkedTrackSink *sink) {
    AnyDict tree;
    tree.set("schema_version", AnyValue::integer(1));
    tree.set("parser", AnyValue::text("corvane_native"));
    tree.set("parser_version", AnyValue::text("0.2"));
    tree.set("source_file", AnyValue::text(document.url()));
    tree.set("source_size_bytes", AnyValue::integer(fileSizeOrMinusOne(document.url())));
    tree.set("parse_status", AnyValue::text("ok"));
    tree.set("parse_error_message", AnyValue::null());
    tree.set("parse_duration_ms", AnyValue::number(0.0));
    tree.set("composition", AnyValue::null());
    tree.set("tracks", AnyValue::list({}));
    tree.set("essences", AnyValue::list({}));
    tree.set("markers", AnyValue::list({}));
    tree.set("_walker_errors", AnyValue::list({}));

    const auto started = std::chrono::steady_clock::now();
    // The walker holds the document without owning it: the caller keeps it alive.
    Walker walker(std::shared_ptr<AAFDocument>(&document, [](AAFDocument *) {}));

    tree.set("identifications", recordList(Walker::identificationRecords(document)));
    tree.set("header", recordOrNull(Walker::headerRecord(document)));
    const auto candidates = Walker::topLevelCandidates(document);
    const auto chosen = Walker::selectTopLevelComposition(candidates, &walker);
    tree.set("compositions", recordList(Walker::compositionSummaries(document, chosen.get())));

    if (chosen) {
        document.setSelectedComposition(chosen);
        // Every phase below reads the composition's slot segments again; they
        // stay loaded until the walk ends, while what they hold is released.
        std::vector<std::shared_ptr<Segment>> slotSegments;
        for (const auto &slot : chosen->slots())
            if (auto segment = slot->segment())
                slotSegments.push_back(std::move(segment));
        std::vector<AnyDict> tracks;
        std::unordered_set<std::string> usedMasters;
        if (sink && Walker::isProToolsFile(document))
            sink = nullptr;
        {
            WalkPhase phase(document);
            walker.audioTracks(*chosen, [&](AnyDict &&track) {
                Walker::addReferencedMasterMobHexes(track, usedMasters);
                if (sink && tracks.empty() && sink->take(track))
                    return;
                tracks.push_back(std::move(track));
            });
        }
        walker.collectEssences(&usedMasters);
        walker.linkClipsToEssences(tracks);
        walker.applyProToolsFades(tracks);
        if (sink)
            sink->linkToEssences(walker);
        tree.set("essences", recordList(walker.essences));
        tree.set("linked_sources", recordList(walker.linkedSources(Walker::usedSourceMobHexes(walker.essences))));
        {
            WalkPhase phase(document);
            AnyDict composition = Walker::compositionRecord(*chosen, &walker.slotSequencesWithoutEdgeCodes);
            Walker::applyDominantSampleRate(composition, walker.essences);
            tree.set("composition", AnyValue::dict(std::move(composition)));
            tree.set("tracks", recordList(std::move(tracks)));
            tree.set("video_tracks", recordList(walker.videoTracks(*chosen)));
            tree.set("markers", recordList(Walker::markerRecords(*chosen)));
        }
        slotSegments.clear();
    } else {
        walker.collectEssences(nullptr);
        tree.set("essences", recordList(walker.essences));
        tree.set("parse_status", AnyValue::text("error"));
        tree.set("parse_error_message", AnyValue::text("no CompositionMob found"));
        walker.recordNoCompositionFound(tree);
    }

    tree.set("_walker_errors", recordList(walker.errors));
    walker.attachDiagnostics(chosen.get(), tree);
    // What the last phases loaded (the content's mob index among it) would
    // otherwise stay in memory for as long as the document is open.
    walker.releaseUnusedObjects();

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    tree.set("parse_duration_ms", AnyValue::number(std::round(elapsed.count() * 1e6) / 1000.0));
    return tree;
}

std::map<std::int64_t, std::shared_ptr<EssenceData>> buildEssenceDataMap(const AnyDict &walkResult,
                                                                          AAFDocument &document) {
    std::map<std::int64_t, std::shared_ptr<EssenceData>> result;
    std::map<std::string, std::shared_ptr<EssenceData>> byHex;
    if (auto content = documentContent(document)) {
        for (const auto &data : content->essenceData()) {
            const auto &props = data->properties();
            auto it = props.find(walkpid::kEssenceDataMobID);
            auto *id = it == props.end() ? nullptr : it->second.get<MobID>();
            if (!id)
                continue;
            auto hex = canonicalMobIDHex(id->urn());
            if (hex && !hex->empty())
                byHex[*hex] = data;
        }
    }
    const AnyValue *essences = walkResult.find("essences");
    if (!essences || !essences->asList())
        return result;
    for (const auto &value : *essences->asList()) {
        const AnyDict *record = value.asDict();
        if (!record)
            continue;
        const AnyValue *index = record->find("index");
        const AnyValue *embedded = record->find("is_embedded");
        const AnyValue *source = record->find("source_mob_id");
        if (!index || !index->asInt() || !embedded || !embedded->asBool() || !*embedded->asBool() || !source ||
            !source->asDict())
            continue;
        const AnyValue *hex = source->asDict()->find("hex");
        if (!hex || !hex->asText())
            continue;
        auto found = byHex.find(*hex->asText());
        if (found != byHex.end())
            result[index->asInt()->value] = found->second;
    }
    return result;
}

} // namespace corvane
