#pragma once
// The essences phase: one record per Sound slot of each used MasterMob, with
// the audio facts of its file SourceMob, where the file was, whether it is
// embedded, its source timecode and the physical source at the end of its
// source chain. Hands on an EssenceCatalog.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/WalkContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFObject;
class MasterMob;
class Mob;
class MobSlot;
class SourceMob;

class EssenceRecords {
  public:
    explicit EssenceRecords(WalkContext &context) : context_(context) {}

    // usedMasterMobHexes absent: every master mob.
    EssenceCatalog collect(const std::unordered_set<std::string> *usedMasterMobHexes);

    static AnyValue physicalDescriptorKind(AAFObject *descriptor); // text or null
    static std::vector<AnyDict> userCommentRecords(Mob &mob);

    // Physical-source records by the physical source's MobID: the essences of
    // one tape share one record.
    std::unordered_map<MobID, AnyDict> physicalSourceByMobID;

  private:
    void essenceRecord(MasterMob &master, MobSlot &slot, EssenceCatalog &catalog);
    std::pair<std::optional<AnyDict>, std::optional<AnyDict>>
    physicalSourceRecord(SourceMob &source, std::uint32_t slotID, bool followChain);

    WalkContext &context_;
};

} // namespace corvane
