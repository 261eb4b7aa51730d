#pragma once
// What the walked tracks and the essence catalog tell each other: the master
// mobs the tracks' clips play (whose essences are then collected), and each
// clip's source references linked to the essence they play.
#include "Corvane/storage/tree/AddressTable.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/WalkedTrack.h"

#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {

// The one rule by which a timeline's clips are linked to the essences they
// play, whatever form the clips are held in (the walk's records, or a
// reader's own clips): each source reference gets the index of the essence
// it plays, where the catalog knows one, and a rendered effect stays only
// when it has references and every one of them leads to an essence.
// A Form tells how its clips hold these:
//   form.linkReferences(clip)   links the clip's own references;
//   form.effectReferences(clip) the rendered effect's references, iterable,
//                               or null when the clip holds no effect;
//   form.link(reference)        links one of them: whether it leads to an
//                               essence;
//   form.dropEffect(clip)       takes the rendered effect away.
// A list of references that clips share may be linked once for all of them:
// a link depends on the reference alone.
template <class Form, class Clip> void linkClipToEssences(Form &form, Clip &clip) {
    form.linkReferences(clip);
    auto effect = form.effectReferences(clip);
    if (!effect)
        return;
    bool allLinked = !std::empty(*effect);
    for (auto &reference : *effect)
        allLinked = form.link(reference) && allLinked;
    if (!allLinked)
        form.dropEffect(clip);
}

class EssenceLinks {
  public:
    // Sets each reference's "essence_index"; drops a rendered effect whose
    // references do not all link.
    static void linkClipsToEssences(std::vector<AnyDict> &tracks, const EssenceCatalog &essences);
    static std::unordered_set<std::string> referencedMasterMobHexes(const std::vector<AnyDict> &tracks);
    // Shared reference records already read, each held so that its address
    // keeps naming it.
    using SharedRecordsRead = AddressTable<AnyValue>;
    // Adds the master mobs a track's clips reference. A shared record that an
    // earlier track of the same `read` held is not read again.
    static void addReferencedMasterMobHexes(const AnyDict &track, std::unordered_set<std::string> &hexes,
                                            SharedRecordsRead &read);
    // The same of a track as the walk hands it over.
    static void addReferencedMasterMobHexes(const WalkedTrack &track, std::unordered_set<std::string> &hexes,
                                            SharedRecordsRead &read);
};

} // namespace corvane
