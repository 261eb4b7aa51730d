#pragma once
// What the walked tracks and the essence catalog tell each other: the master
// mobs the tracks' clips play (whose essences are then collected), and each
// clip's source references linked to the essence they play.
#include "Corvane/storage/tree/AddressTable.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/WalkedTrack.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {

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
