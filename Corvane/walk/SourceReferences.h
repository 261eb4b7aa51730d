#pragma once
// The source-reference records of clips: which master and source mob slot a
// clip plays, the slot's edit rate and origin, and the index of the essence
// it links to. Reads the walk context's mob hexes and the essence catalog it
// is given; keeps the records it built, one per mob slot and channel.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/EssenceCatalog.h"
#include "Corvane/walk/SourceResolution.h"
#include "Corvane/walk/WalkContext.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane {

class AAFObject;
class Mob;
class SourceReference;

class SourceReferences {
  public:
    explicit SourceReferences(WalkContext &context) : context_(context) {}
    SourceReferences(const SourceReferences &) = delete;
    SourceReferences &operator=(const SourceReferences &) = delete;

    // target: where the reference resolved to, or null to resolve it here.
    std::optional<AnyDict> sourceReferenceRecord(SourceReference &reference, std::int64_t channel,
                                                 const ResolvedSourceTarget *target);
    // The same record as a node whose copies share its entries (null when
    // absent): every clip that plays the same mob slot holds one record.
    AnyValue sourceReferenceNode(SourceReference &reference, std::int64_t channel,
                                 const ResolvedSourceTarget *target);
    // The one-record list of that node (an empty list when it is absent),
    // likewise shared by every clip that plays the same mob slot.
    AnyValue sourceReferenceListNode(SourceReference &reference, std::int64_t channel,
                                     const ResolvedSourceTarget *target);
    // The same for a reference already resolved, without its object.
    AnyValue sourceReferenceListNode(const ResolvedSourceTarget &target, std::int64_t channel);

  private:
    // What a source reference reads from a master mob's slot: the file source
    // mob it plays, the slot's edit rate and origin.
    struct MasterSlotFacts {
        std::optional<MobID> sourceID;
        std::optional<aafv::Rational> editRate;
        std::int64_t origin = 0;
        // The slot and the segment that were read for these facts.
        std::shared_ptr<const AAFObject> slot;
        std::shared_ptr<const AAFObject> segment;
    };
    static MasterSlotFacts masterSlotFacts(Mob &master, std::uint32_t slotID);

    WalkContext &context_;
    // Records by (target mob, slot id, channel): a record depends on nothing else.
    struct CachedRecord {
        std::shared_ptr<const AAFObject> mob; // keeps the key's address from being reused
        // A master's slot and its segment, read for the record: the essence
        // phase reads them again, and the document would otherwise drop
        // them between tracks and decode them a second time then.
        std::shared_ptr<const AAFObject> masterSlot;
        std::shared_ptr<const AAFObject> masterSegment;
        AnyValue node;
        AnyValue list; // [node], made when first asked for
    };
    // reference: read only when target is null.
    CachedRecord *cachedRecord(SourceReference *reference, std::int64_t channel,
                               const ResolvedSourceTarget *target);
    // Every clip asks for its record: the records and an open-addressing
    // table of their indexes lie in two compact blocks, which stay in the
    // cache while a long track is walked, where a tree's nodes lay spread
    // over the heap and missed it at each level.
    using RecordKey = std::tuple<const Mob *, std::uint32_t, std::int64_t>;
    static std::size_t recordSlot(const RecordKey &key, std::size_t mask);
    std::deque<std::pair<RecordKey, CachedRecord>> referenceRecords_;
    std::vector<std::uint32_t> recordSlots_; // index + 1 into referenceRecords_, 0 for a free slot
    // The one-record list of a cached record (an empty list for none).
    static AnyValue listNode(CachedRecord *cached);
};

} // namespace corvane
