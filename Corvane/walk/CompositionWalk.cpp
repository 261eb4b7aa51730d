#include "Corvane/walk/CompositionWalk.h"

#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/CompositionChoice.h"
#include "Corvane/walk/CompositionRecords.h"
#include "Corvane/walk/EssenceLinks.h"
#include "Corvane/walk/EssenceRecords.h"
#include "Corvane/walk/HeaderRecords.h"
#include "Corvane/walk/MarkerRecords.h"
#include "Corvane/walk/ProToolsFold.h"
#include "Corvane/walk/VideoTracks.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"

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

// Switches the document's sequence-walk flag on while a phase that walks the
// composition's sequences runs.
class SequenceWalkScope {
  public:
    explicit SequenceWalkScope(AAFDocument &document) : document_(document) {
        document_.setSequenceWalkActive(true);
    }
    ~SequenceWalkScope() { document_.setSequenceWalkActive(false); }
    SequenceWalkScope(const SequenceWalkScope &) = delete;
    SequenceWalkScope &operator=(const SequenceWalkScope &) = delete;

  private:
    AAFDocument &document_;
};

// The keys every walk result starts with, in the order they are written; the
// phases fill in the ones they find.
AnyDict seededResult(AAFDocument &document) {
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
    return tree;
}

// What the audio-track phase hands on: the tracks it kept (the sink may have
// taken the others), the master mobs that any track's clips play, and the
// slot sequences it saw that hold no edge code.
struct WalkedTracks {
    std::vector<AnyDict> tracks;
    std::unordered_set<std::string> usedMasterMobHexes;
    VisitedObjects slotSequencesWithoutEdgeCodes;
};

WalkedTracks walkAudioTracks(WalkContext &context, AAFDocument &document, CompositionMob &chosen,
                             WalkedTrackSink *sink) {
    WalkedTracks walked;
    SequenceWalkScope scope(document);
    // Tracks share reference records: one already read for an earlier track
    // is not read again.
    EssenceLinks::SharedRecordsRead referencesRead;
    AudioTracks audio(context);
    walked.slotSequencesWithoutEdgeCodes = audio.audioTracks(chosen, [&](WalkedTrack &&track) {
        EssenceLinks::addReferencedMasterMobHexes(track, walked.usedMasterMobHexes, referencesRead);
        if (sink && walked.tracks.empty() && sink->take(track))
            return;
        walked.tracks.push_back(audio.record(std::move(track)));
    });
    return walked;
}

// The phases over a chosen composition, in the order each needs the results
// of the ones before: the tracks name the masters whose essences are
// collected; the essences link the clips, let the Pro Tools fold see which
// clips are rendered fades, and name the sources that are linked but unused;
// the track walk knows which slot sequences hold no edge code, which the
// composition record then does not look through again.
void walkChosenComposition(WalkContext &context, AAFDocument &document,
                           const std::shared_ptr<CompositionMob> &chosen, WalkedTrackSink *sink,
                           AnyDict &tree) {
    document.setSelectedComposition(chosen);
    // Every phase below reads the composition's slot segments again; they
    // stay loaded until the walk ends, while what they hold is released.
    std::vector<std::shared_ptr<Segment>> slotSegments;
    for (const auto &slot : chosen->slots())
        if (auto segment = slot->segment())
            slotSegments.push_back(std::move(segment));
    if (sink && ProToolsFold::isProToolsFile(document))
        sink = nullptr;

    WalkedTracks walked = walkAudioTracks(context, document, *chosen, sink);
    if (sink)
        sink->tracksOffered();
    EssenceCatalog essences = EssenceRecords(context).collect(&walked.usedMasterMobHexes);
    EssenceLinks::linkClipsToEssences(walked.tracks, essences);
    ProToolsFold::applyProToolsFades(document, walked.tracks, essences.records);
    if (sink)
        sink->linkToEssences(essences);
    tree.set("linked_sources", recordList(HeaderRecords::linkedSources(
                                   document, HeaderRecords::usedSourceMobHexes(essences.records), &context)));
    {
        SequenceWalkScope scope(document);
        // What the essence phase and the linked sources loaded is not needed
        // by the phases below.
        document.releaseUnusedObjects();
        AnyDict composition =
            CompositionRecords::compositionRecord(*chosen, &walked.slotSequencesWithoutEdgeCodes);
        CompositionRecords::applyDominantSampleRate(composition, essences.records);
        // The records move into the result after their last reader rather
        // than being copied: at 64,000 clips a copy is 4 MB more at the
        // read's peak. The result was seeded with the key, so its place in
        // the result stays the same.
        tree.set("essences", recordList(std::move(essences.records)));
        tree.set("composition", AnyValue::dict(std::move(composition)));
        tree.set("tracks", recordList(std::move(walked.tracks)));
        tree.set("video_tracks", recordList(VideoTracks(context).videoTracks(*chosen)));
        tree.set("markers", recordList(MarkerRecords::markerRecords(*chosen)));
    }
    slotSegments.clear();
}

// Without a composition the result still lists every master mob's essences
// and says why it holds no timeline.
void walkWithoutComposition(WalkContext &context, AnyDict &tree) {
    tree.set("essences", recordList(EssenceRecords(context).collect(nullptr).records));
    tree.set("parse_status", AnyValue::text("error"));
    tree.set("parse_error_message", AnyValue::text("no CompositionMob found"));
    CompositionRecords::recordNoCompositionFound(context, tree);
}

} // namespace

AnyDict buildWalkerDictionary(AAFDocument &document, WalkedTrackSink *sink) {
    AnyDict tree = seededResult(document);
    const auto started = std::chrono::steady_clock::now();
    // The context holds the document without owning it: the caller keeps it alive.
    WalkContext context(std::shared_ptr<AAFDocument>(&document, [](AAFDocument *) {}));

    tree.set("identifications", recordList(HeaderRecords::identificationRecords(document)));
    tree.set("header", recordOrNull(HeaderRecords::headerRecord(document)));
    // The candidates stay loaded for the whole walk, the chosen one among them.
    const auto candidates = CompositionChoice::topLevelCandidates(document);
    const auto chosen = CompositionChoice::selectTopLevelComposition(candidates, &context);
    tree.set("compositions", recordList(CompositionRecords::compositionSummaries(document, chosen.get())));
    if (chosen)
        walkChosenComposition(context, document, chosen, sink, tree);
    else
        walkWithoutComposition(context, tree);

    tree.set("_walker_errors", recordList(context.errors));
    CompositionRecords::attachDiagnostics(context, chosen.get(), tree);
    // What the last phases loaded (the content's mob index among it), and the
    // file's pages they were read from, would otherwise stay in memory for as
    // long as the document is open.
    document.releaseUnusedObjects();
    document.releaseFilePages();

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    tree.set("parse_duration_ms", AnyValue::number(std::round(elapsed.count() * 1e6) / 1000.0));
    return tree;
}

} // namespace corvane
