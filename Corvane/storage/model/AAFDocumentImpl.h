#pragma once
// The document's state, shared by the sources of the object model only.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/cfb/DirIDIndex.h"
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"

#include <array>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

struct AAFDocument::Impl {
    AAFDocument *self = nullptr;
    std::string url;
    std::shared_ptr<CompoundFile> compoundFile;
    TypedefRegistry typedefRegistry;
    PropertyCatalog propertyCatalog;
    AAFClassRegistry classRegistry;
    // What a plain component's class must make (see plainComponent): the
    // registry holds the built-in classes only, so these never change.
    AUID sourceClipClass;
    AUID fillerClass;
    AAFObjectFactory sourceClipFactory = nullptr;
    AAFObjectFactory fillerFactory = nullptr;
    // The decoders of the values a plain component keeps, by the pids
    // plainPids lists (null: the catalog or registry has none), found once:
    // both tables are complete when the document is made.
    static constexpr std::array<std::uint16_t, 4> plainPids{
        property_ids::ComponentLength, property_ids::SourceReferenceSourceID,
        property_ids::SourceReferenceSourceMobSlotID, property_ids::SourceClipStartTime};
    static constexpr std::optional<std::size_t> plainPidIndex(std::uint16_t pid) {
        switch (pid) {
        case plainPids[0]:
            return 0;
        case plainPids[1]:
            return 1;
        case plainPids[2]:
            return 2;
        case plainPids[3]:
            return 3;
        default:
            return std::nullopt;
        }
    }
    std::array<const TypedefRegistry::Entry *, plainPids.size()> plainDecoders{};
    // Whether the pid's decoder is the standard one of its type (Int64,
    // MobID, UInt32, Int64), whose value is read straight from its bytes.
    std::array<bool, plainPids.size()> standardPlainDecoders{};
    void findPlainDecoders();
    std::optional<MetaDictionaryData> metaDictionary;
    std::vector<WeakRefPidPath> referencedPropertiesTable;
    // Every object handed out, in creation order: one per directory entry,
    // however many paths reach it, found by its entry's id. Paths are
    // resolved through the container's children index.
    std::deque<std::shared_ptr<AAFObject>> objects;
    DirIDIndex objectByDirID;
    // The objects one release drops, kept until it has looked at them all
    // (reused from release to release).
    std::vector<std::shared_ptr<AAFObject>> releasing;
    // Objects released, and plain components read, since the mapped file's
    // pages were last let go: each is done with the pages it was read from.
    std::size_t releasedSincePages = 0;
    std::shared_ptr<DiagnosticsSink> diagnostics;
    bool sequenceWalkActive = false;
    std::shared_ptr<CompositionMob> selectedComposition;
    std::optional<std::unordered_map<AUID, std::string>> parameterDefNamesByAUID;
    // The content storage's mobs by MobID, looked up for every source clip:
    // one table of slots (positions plus one, 0 for none; a power of two,
    // at least twice as many as mobs) over the mobs in one vector, so that a
    // lookup reads one slot and one mob instead of following hash nodes.
    struct MobIndex {
        std::vector<std::pair<MobID, std::shared_ptr<Mob>>> mobs;
        std::vector<std::uint32_t> slots;
        explicit MobIndex(std::size_t capacity);
        // A later mob with the same MobID replaces the earlier one.
        void insertOrAssign(const MobID &mobID, std::shared_ptr<Mob> mob);
        const std::shared_ptr<Mob> *find(const MobID &mobID) const;
    };
    std::optional<MobIndex> mobByMobID;
    // The container object of each referenced-properties path, found once:
    // every component's data definition is a weak reference through the
    // same few paths (null: the path leads nowhere).
    std::vector<std::optional<std::shared_ptr<AAFObject>>> weakRefContainers;

    // Objects whose unreadable references the failure ledger has counted,
    // by storage path and walk state (see AAFObject::referencedChild).
    std::unordered_set<std::string> referenceLossesInLedger;

    // The decoded "properties" stream of an object; throws the reader's error.
    PropertyDictionary decodeProperties(const AAFObject &object, PropertyStreamNotes *notes = nullptr);
    // One pid of it, without building the dictionary; throws likewise.
    std::optional<AAFValue> decodeProperty(const AAFObject &object, std::uint16_t pid,
                                           PropertyStreamNotes *notes = nullptr);
    // Fills what a plain component keeps from its "properties" stream;
    // false when the component must be read through its object.
    bool readPlainValues(ByteView stream, PlainComponent &plain) const;
    // All mobs of the content storage, in stored order.
    std::vector<std::shared_ptr<Mob>> contentMobs();
};

} // namespace corvane
