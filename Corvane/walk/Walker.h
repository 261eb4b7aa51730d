#pragma once
// The track walk of the composition walk: the audio tracks with their
// segments, clips, operation groups, fades and gain, source references, and
// the video tracks. The other phases are types of their own (CompositionChoice,
// EssenceRecords, ProToolsFold, CompositionRecords, HeaderRecords,
// MarkerRecords); every phase shares only the WalkContext it is given.
//
// The order in which the walk's operations run, and what each hands to the
// next, is code: buildWalkerDictionary in CompositionWalk.cpp.
//
// Walk operations never throw: damage reaches them as absent values from the
// object model. Every descent is bounded (kWalkDepthLimit levels unless said
// otherwise). Positions and offsets wrap on 64-bit overflow through the
// wrapping helpers of WalkValues.h; no signed overflow anywhere.
//
// The track walk's operations are grouped by concern; each group lives in its
// own source file (Walker.cpp holds the frame, the others WalkerXxx.cpp).
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/FadesAndGain.h"
#include "Corvane/walk/SegmentWalk.h"
#include "Corvane/walk/SourceReferences.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;
class AAFObject;
class Mob;
class CompositionMob;
class MasterMob;
class SourceMob;
class MobSlot;
class Component;
class Segment;
class Sequence;
class SourceReference;
class SourceClip;
class Transition;
class OperationGroup;
class Selector;
class Parameter;
class VaryingValue;
class TaggedValue;
class Identification;
class EssenceDescriptor;
class FileDescriptor;
class CommentMarker;

class Walker : public WalkContext {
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
        std::vector<std::int64_t> path;
    };

    explicit Walker(std::shared_ptr<AAFDocument> document);
    ~Walker();
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    // ---- Frame state -------------------------------------------------------

    // ---- Frame (Walker.cpp) ------------------------------------------------
    // Between tracks: forgets the objects visited so far and lets the document
    // drop the objects nobody holds, so that a long timeline's objects are not
    // all in memory at once.
    void releaseUnusedObjects();
    // The essences that source-reference records look their "essence_index"
    // up in; none unless given (the composition walk links its clips to the
    // essences after the tracks are walked). The catalog must outlive the walker.
    void useEssences(const EssenceCatalog &essences);

    // ---- Audio tracks (WalkerAudioTracks.cpp) ------------------------------
    std::vector<AnyDict> audioTracks(CompositionMob &composition);
    // The same, handing each track's record to `onTrack` as soon as it is
    // walked, before the next track is walked.
    void audioTracks(CompositionMob &composition, const std::function<void(AnyDict &&)> &onTrack);
    // One track's record, in named steps: flattenTrack, trackClips,
    // transitionRecords, fillerRecords, clipChannels, trackChannelCount.
    AnyDict audioTrackRecord(const std::shared_ptr<MobSlot> &slot, std::int64_t number,
                             std::int64_t slotIndex);
    // A track's top level flattened into entries, with its top sequence and
    // that sequence's components (fetched once, read again by the channel
    // count); sequence is null when the track has none.
    struct FlatTrack {
        std::vector<RecordEntry> entries;
        const AAFObject *sequence = nullptr;
        IndexedObjects<Component> components;
    };
    FlatTrack flattenTrack(const std::shared_ptr<MobSlot> &slot);
    // The clips of a track's entries, numbered from 1, and for each entry the
    // index of the first clip it emitted (0: none).
    struct TrackClips {
        std::vector<AnyDict> clips;
        std::vector<std::int64_t> firstClipOf;
    };
    TrackClips trackClips(const std::vector<RecordEntry> &entries, const std::shared_ptr<MobSlot> &slot);
    // Sets the fades that transitions next to fillers make on clips, and
    // returns the crossfades of the others.
    AnyList transitionRecords(const std::vector<RecordEntry> &entries, TrackClips &clips);
    static AnyList fillerRecords(const std::vector<RecordEntry> &entries);
    // The track format the clips' channel counts make, and the largest count.
    struct ClipChannels {
        std::string format = "unknown";
        std::int64_t formatCode = 0;
        std::optional<std::int64_t> largestCount;
    };
    static ClipChannels clipChannels(const std::vector<AnyDict> &clips);
    std::optional<std::int64_t> trackChannelCount(MobSlot &slot, const FlatTrack &track,
                                                  std::optional<std::int64_t> largestClipCount);
    // flattened: the sequences this track's flattening has entered.
    void sequenceRecords(const IndexedObjects<Component> &pairs, std::int64_t position,
                         const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries,
                         VisitedObjects &flattened, int depth);
    void segmentRecords(const std::shared_ptr<Component> &segment, std::int64_t position,
                        const std::vector<std::int64_t> &path, std::vector<RecordEntry> &entries);
    void applyTransitionFade(std::vector<AnyDict> &clips, std::int64_t index, const std::string &key,
                             Transition &transition, std::int64_t length);
    std::optional<std::int64_t> trackFormat(MobSlot &slot);
    // track: the track whose channel count is inferred, or null.
    std::optional<std::int64_t> inferChannelCount(AAFObject *segment, const FlatTrack *track,
                                                  VisitedObjects &visited, int depth = 0);
    static bool containsSourceClip(AAFObject *segment, VisitedObjects &visited, int depth = 0);
    static bool isAudioChannelCombiner(OperationGroup &group);

  private:
    // The source-reference records of the clips walked so far.
    SourceReferences references_{*this};
    // The clip descent of the tracks.
    SegmentWalk segments_{*this, references_};

  public:
    // Slot sequences whose components the track walk saw, none of them an
    // edge code. The pointers name objects only while the caller keeps the
    // slots' segments loaded (the walk result does, for the whole walk).
    VisitedObjects slotSequencesWithoutEdgeCodes;
};

} // namespace corvane
