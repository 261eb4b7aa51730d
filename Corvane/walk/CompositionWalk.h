#pragma once
// The composition walk from start to end: the one place that states in which
// order the walk's phases run over an opened document, which results each
// hands to the next, and how the walk result dictionary is assembled.
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/WalkedTrack.h"

namespace corvane {

class AAFDocument;
struct EssenceCatalog;

// Takes audio tracks out of the walk as soon as each is walked, so that the
// records of a whole long timeline never have to be in memory at once.
class WalkedTrackSink {
  public:
    virtual ~WalkedTrackSink() = default;
    // Offered each track in order, before its clips are linked to essences.
    // Returning true takes the track out of the walk result; a refused track
    // must be left as it was offered, and the ones after it are not offered.
    virtual bool take(WalkedTrack &track) = 0;
    // Called once, after the last track was offered and before the
    // essences are collected.
    virtual void tracksOffered() {}
    // Called once, after the essences are known: the taken tracks' clips get
    // the essence links that the walk result's own tracks get.
    virtual void linkToEssences(const EssenceCatalog &essences) = 0;
};

// Never fails: what the walk cannot read ends up as diagnostics and walk
// errors inside the tree. Leaves the document's selected composition set.
// With a sink, tracks may be handed to it instead of kept in the tree; files
// whose clips are rearranged across a whole track after the essences are
// known (Pro Tools fade clips) keep all their tracks in the tree.
AnyDict buildWalkerDictionary(AAFDocument &document, WalkedTrackSink *sink = nullptr);

} // namespace corvane
