#pragma once
// The sound slots of a composition as track records: the top level
// flattened, its clips, transitions as fades or crossfades, fillers, the
// track's format and channel count. Reads the walk context and the
// composition it is given; each track's record is handed on as soon as it is
// walked, and the objects it loaded are released before the next.
#include "Corvane/storage/model/AAFComponents.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/FadesAndGain.h"
#include "Corvane/walk/SegmentWalk.h"
#include "Corvane/walk/SourceReferences.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

class AAFObject;
class Component;
class CompositionMob;
class MobSlot;
class OperationGroup;
class Transition;

class AudioTracks {
  public:
    // One flattened top-level entry of an audio track.
    enum class RecordKind : std::uint8_t {
        filler,
        transition,
        operationGroup,
        selector,
        sourceClip,
        nestedScope,
        unknown
    };
    struct RecordEntry {
        RecordKind kind = RecordKind::unknown;
        std::shared_ptr<Component> component;
        std::int64_t pos = 0;
        // The component path: pathLength numbers from pathStart in the
        // track's path store (FlatTrack::paths), so that an entry needs no
        // list of its own; fillers and transitions have none.
        std::size_t pathStart = 0;
        std::size_t pathLength = 0;
        // A filler's length, read once while flattening (0 for other kinds).
        std::int64_t fillerLength = 0;
        // A source clip read without its object (component is then null).
        std::optional<PlainComponent> plain;
    };

    explicit AudioTracks(WalkContext &context);
    AudioTracks(const AudioTracks &) = delete;
    AudioTracks &operator=(const AudioTracks &) = delete;

    std::vector<AnyDict> audioTracks(CompositionMob &composition);
    // The same, handing each track to `onTrack` as soon as it is walked,
    // before the next track is walked; returns the slot sequences whose
    // components the walk saw, none of them an edge code. The pointers name
    // objects only while the caller keeps the slots' segments loaded.
    VisitedObjects audioTracks(CompositionMob &composition,
                               const std::function<void(WalkedTrack &&)> &onTrack);
    // One track, in named steps: flattenTrack, trackClips, transitionRecords,
    // fillers, clipChannels, trackChannelCount.
    WalkedTrack audioTrackRecord(const std::shared_ptr<MobSlot> &slot, std::int64_t number,
                                 std::int64_t slotIndex);
    // A walked track's whole record, the records of its clips and gaps built
    // in its "clips" and "filler_segments".
    AnyDict record(WalkedTrack &&track) const;
    // Makes a clip handed over as its values hold its record instead.
    void holdRecord(WalkedClip &clip) const;
    // A track's top level flattened into entries, with its top sequence and
    // that sequence's components (fetched once, read again by the channel
    // count); sequence is null when the track has none.
    struct FlatTrack {
        std::vector<RecordEntry> entries;
        std::vector<std::int64_t> paths; // the entries' component paths, one after another
        const AAFObject *sequence = nullptr;
        std::vector<SequenceElement> components;

        std::span<const std::int64_t> pathOf(const RecordEntry &entry) const {
            return std::span<const std::int64_t>(paths).subspan(entry.pathStart, entry.pathLength);
        }
    };
    FlatTrack flattenTrack(const std::shared_ptr<MobSlot> &slot);
    // The clips of a track's entries, numbered from 1, and for each entry the
    // index of the first clip it emitted (0: none).
    struct TrackClips {
        std::vector<WalkedClip> clips;
        std::vector<std::int64_t> firstClipOf;
    };
    TrackClips trackClips(const FlatTrack &track, const std::shared_ptr<MobSlot> &slot);
    // Sets the fades that transitions next to fillers make on clips, and
    // returns the crossfades of the others.
    AnyList transitionRecords(const std::vector<RecordEntry> &entries, TrackClips &clips);
    static std::vector<FillerValues> fillers(const std::vector<RecordEntry> &entries);
    static AnyList fillerRecords(const std::vector<FillerValues> &fillers);
    // The track format the clips' channel counts make, and the largest count.
    struct ClipChannels {
        std::string format = "unknown";
        std::int64_t formatCode = 0;
        std::optional<std::int64_t> largestCount;
    };
    static ClipChannels clipChannels(const std::vector<WalkedClip> &clips);
    std::optional<std::int64_t> trackChannelCount(MobSlot &slot, const FlatTrack &track,
                                                  std::optional<std::int64_t> largestClipCount);
    // flattened: the sequences this track's flattening has entered; paths:
    // the store the entries' component paths are appended to.
    void sequenceRecords(const std::vector<SequenceElement> &elements, std::int64_t position,
                         const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries,
                         std::vector<std::int64_t> &paths, VisitedObjects &flattened, int depth);
    void segmentRecords(const std::shared_ptr<Component> &segment, std::int64_t position,
                        const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries,
                        std::vector<std::int64_t> &paths);
    void applyTransitionFade(std::vector<WalkedClip> &clips, std::int64_t index, const std::string &key,
                             Transition &transition, std::int64_t length);
    std::optional<std::int64_t> trackFormat(MobSlot &slot);
    // track: the track whose channel count is inferred, or null.
    std::optional<std::int64_t> inferChannelCount(AAFObject *segment, const FlatTrack *track,
                                                  VisitedObjects &visited, int depth = 0);
    static bool containsSourceClip(AAFObject *segment, VisitedObjects &visited, int depth = 0);
    static bool isAudioChannelCombiner(OperationGroup &group);

  private:
    WalkContext &context_;
    // The source-reference records the tracks' clips share.
    SourceReferences references_;
    SegmentWalk segments_;
    FadesAndGain fades_;
    // Where an object's clips are gathered before they join their track.
    std::vector<AnyDict> objectClips_;
    // Filled by flattenTrack while audioTracks runs, and handed out by it.
    VisitedObjects slotSequencesWithoutEdgeCodes_;
};

} // namespace corvane
