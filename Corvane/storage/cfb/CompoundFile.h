#pragma once
// A Compound File Binary container (MS-CFB) opened read-only. Opening checks
// the header and reads the DIFAT and the sector chains of the directory, the
// mini FAT and the mini stream; the FAT, the mini FAT and the directory
// entries themselves are read from the file's bytes when asked for, so
// opening costs the header plus the directory, never the file's size. There
// is no separate pass warming the mapping: opening touches only the pages it
// reads (measured: no gain from touching the directory ahead of listing).
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/cfb/CFBStream.h"
#include "Corvane/storage/cfb/DirEntry.h"
#include "Corvane/storage/cfb/DirIDIndex.h"
#include "Corvane/storage/cfb/FileBytes.h"
#include "Corvane/storage/cfb/SectorChain.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CompoundFile {
  public:
    // The children of one storage by name, in name order: a compact index of
    // names and directory ids kept by the container, each entry read from the
    // file when it is visited. Iterating gives (name, entry) pairs by value.
    class Children {
      public:
        using value_type = std::pair<std::string, DirEntry>;

        class iterator {
          public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Children::value_type;
            using difference_type = std::ptrdiff_t;
            using reference = value_type;
            struct pointer {
                value_type value;
                const value_type *operator->() const { return &value; }
            };

            iterator() = default;
            value_type operator*() const;
            pointer operator->() const { return {**this}; }
            iterator &operator++() {
                ++index_;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++index_;
                return before;
            }
            friend bool operator==(const iterator &a, const iterator &b) { return a.index_ == b.index_; }

          private:
            friend class Children;
            iterator(const CompoundFile *owner, std::uint32_t index) : owner_(owner), index_(index) {}
            const CompoundFile *owner_ = nullptr;
            std::uint32_t index_ = 0;
        };

        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        iterator begin() const { return {owner_, first_}; }
        iterator end() const { return {owner_, first_ + count_}; }
        iterator find(std::string_view name) const;
        bool contains(std::string_view name) const { return find(name) != end(); }
        // The entry of that name; throws std::out_of_range when there is none.
        DirEntry at(std::string_view name) const;
        // The directory id of the child of that name, without reading its entry.
        std::optional<std::uint32_t> idOf(std::string_view name) const;

      private:
        friend class CompoundFile;
        Children(const CompoundFile *owner, std::uint32_t first, std::uint32_t count)
            : owner_(owner), first_(first), count_(count) {}
        const CompoundFile *owner_;
        std::uint32_t first_;
        std::uint32_t count_;
        // A large listing's hash slots: `slotCount_` (a power of two, 0 for
        // none) positions from `slotsFirst_` in the container's slot pool.
        std::uint64_t slotsFirst_ = 0;
        std::uint32_t slotCount_ = 0;
    };

    // Opens the file at `path`, recording damage into `sink` (may be null).
    // Throws CFBError when the file cannot be read or its header is unusable.
    static std::shared_ptr<CompoundFile> open(const std::filesystem::path &path,
                                              std::shared_ptr<DiagnosticsSink> sink = nullptr,
                                              FileBytes::Access access = FileBytes::Access::automatic);
    // The same over bytes already in memory (tests, fuzzing).
    static std::shared_ptr<CompoundFile> openBytes(Bytes bytes,
                                                   std::shared_ptr<DiagnosticsSink> sink = nullptr);
    static std::shared_ptr<CompoundFile> openBytes(ByteView bytes,
                                                   std::shared_ptr<DiagnosticsSink> sink = nullptr);

    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    // The file's bytes (a file read with pread is read whole on the first call).
    ByteView data() const { return bytes_->all(); }
    const std::shared_ptr<const FileBytes> &fileBytes() const { return bytes_; }
    std::uint64_t fileSize() const { return bytes_->size(); }
    std::int64_t sectorSize() const { return sectorSize_; }
    // log2 of the sector size (9 or 12, the only sizes opened): sector
    // arithmetic on the hot paths is shifts and masks, not divisions.
    unsigned sectorShift() const { return sectorShift_; }
    std::int64_t miniSectorSize() const { return miniSectorSize_; }
    std::uint32_t miniStreamCutoff() const { return miniStreamCutoff_; }
    std::shared_ptr<DiagnosticsSink> diagnostics() const { return sink_; }
    // Records "file.shrank_while_read" when the file was found shorter than
    // when it was opened (FileBytes::shrankWhileRead); whatever was read may
    // then be wrong. Readers ask once they have read what they needed.
    // Returns whether it shrank.
    bool recordIfShrank() const;

    // Header fields as stored.
    std::uint32_t dirSectorStart() const { return dirSectorStart_; }
    std::uint32_t dirSectorCountHeader() const { return dirSectorCountHeader_; }
    std::uint32_t fatSectorCountHeader() const { return fatSectorCountHeader_; }
    std::uint32_t miniFATSectorStart() const { return miniFATSectorStart_; }
    std::uint32_t miniFATSectorCount() const { return miniFATSectorCount_; }
    std::uint32_t difatSectorStart() const { return difatSectorStart_; }
    std::uint32_t difatSectorCount() const { return difatSectorCount_; }

    // The FAT sector numbers gathered from the header and the DIFAT sectors.
    const std::vector<std::uint32_t> &difat() const { return difat_; }
    // The FAT and the mini FAT, read on demand; entries whose bytes lie
    // beyond the end of the file read as 0xFFFFFFFF.
    const SectorTable &fat() const { return fat_; }
    const SectorTable &miniFAT() const { return miniFAT_; }
    // miniFAT().size() and miniFAT().at(i) without the virtual call: asked
    // for every mini sector of every small stream read.
    std::uint64_t miniFATSize() const { return miniFAT_.size(); }
    std::uint32_t miniFATAt(std::uint64_t i) const { return miniFAT_.at(i); }
    const std::vector<std::uint32_t> &dirFATChain() const { return dirFATChain_; }
    const std::vector<std::uint32_t> &miniStreamChain() const { return miniStreamChain_; }
    // The length and end of the chain from `start` through the mini FAT or
    // the FAT, as walkSectorChain finds them; remembered, so that chains
    // sharing a tail walk it once.
    SectorChainEnds::Extent chainExtent(bool miniFAT, std::uint32_t start) const {
        return miniFAT ? miniFATEnds_.extentFrom(start) : fatEnds_.extentFrom(start);
    }

    // Directory entries: ids 0 ..< entryCount(); entry 0 is the root. An entry
    // whose bytes lie beyond the end of the file is synthesised empty.
    std::uint64_t entryCount() const { return entryCount_; }
    std::optional<DirEntry> entry(std::uint64_t dirID) const;
    DirEntry root() const { return *entry(0); }

    // Storage paths ("/Header-2/properties"); absent when nothing is there.
    std::optional<DirEntry> find(std::string_view path) const;
    // Throws CFBError::notFound or notAStream, carrying the path.
    CFBStream openStream(std::string_view path) const;
    // The children of a storage by name, computed once per storage.
    const Children &children(const DirEntry &storage) const;
    std::optional<DirEntry> childEntry(const DirEntry &storage, std::string_view name) const;
    // The directory id of the child of that name, without reading its entry.
    std::optional<std::uint32_t> childID(const DirEntry &storage, std::string_view name) const;
    // The child that stores element `key` of the collection `collection`
    // (named "<collection>{<key in lowercase hex>}"): the same answer as
    // childEntry by that name, found by the key where the storage's table
    // keeps that collection's elements.
    std::optional<DirEntry> elementChildEntry(const DirEntry &storage, std::string_view collection,
                                              std::uint32_t key) const;

  private:
    class Table final : public SectorTable {
      public:
        Table(const CompoundFile &owner, const std::vector<std::uint32_t> &sectors)
            : owner_(owner), sectors_(sectors) {}
        // A sector holds 2^(sectorShift - 2) entries of 4 bytes.
        std::uint64_t size() const override {
            return std::uint64_t{sectors_.size()} << (owner_.sectorShift_ - 2);
        }
        std::uint32_t at(std::uint64_t i) const override {
            const unsigned perSectorShift = owner_.sectorShift_ - 2;
            const std::uint64_t within = i & ((std::uint64_t{1} << perSectorShift) - 1);
            const std::uint64_t offset = owner_.sectorOffset(sectors_[i >> perSectorShift]) + 4 * within;
            const FileBytes &bytes = *owner_.bytes_;
            if (!fits(bytes.size(), offset, 4))
                return sector::freeSect;
            if (const std::uint8_t *mapped = bytes.mapped())
                return u32le(ByteView(mapped + offset, 4), 0);
            return bytes.u32At(offset);
        }

      private:
        const CompoundFile &owner_;
        const std::vector<std::uint32_t> &sectors_;
    };

    CompoundFile(std::shared_ptr<const FileBytes> bytes, std::shared_ptr<DiagnosticsSink> sink);
    static std::shared_ptr<CompoundFile> load(std::shared_ptr<const FileBytes> bytes,
                                              std::shared_ptr<DiagnosticsSink> sink);
    void checkHeader();
    void loadDIFAT();
    void checkFAT();
    void loadDirectory();
    void reportFirstMissingEntry(std::uint64_t perSector) const;
    void record(const std::string &code, const std::string &at, const std::string &message,
                DiagnosticDetail detail = {}) const;
    std::uint64_t sectorOffset(std::uint32_t sector) const {
        // 64-bit: a marker such as 0xFFFFFFFF lands far beyond the file instead of
        // wrapping back into the header.
        return (std::uint64_t{sector} + 1) << sectorShift_;
    }

    std::shared_ptr<const FileBytes> bytes_;
    std::shared_ptr<DiagnosticsSink> sink_;
    std::int64_t sectorSize_ = 0;
    unsigned sectorShift_ = 0;
    std::int64_t miniSectorSize_ = 0;
    std::uint32_t miniStreamCutoff_ = 0;
    std::uint32_t dirSectorStart_ = 0;
    std::uint32_t dirSectorCountHeader_ = 0;
    std::uint32_t fatSectorCountHeader_ = 0;
    std::uint32_t miniFATSectorStart_ = 0;
    std::uint32_t miniFATSectorCount_ = 0;
    std::uint32_t difatSectorStart_ = 0;
    std::uint32_t difatSectorCount_ = 0;
    std::array<std::uint32_t, 109> inlineDIFAT_{};
    std::vector<std::uint32_t> difat_;
    std::vector<std::uint32_t> miniFATChain_;
    std::vector<std::uint32_t> dirFATChain_;
    std::vector<std::uint32_t> miniStreamChain_;
    std::uint64_t entryCount_ = 0;
    Table fat_{*this, difat_};
    Table miniFAT_{*this, miniFATChain_};
    mutable SectorChainEnds fatEnds_{fat_};
    mutable SectorChainEnds miniFATEnds_{miniFAT_};
    // The children index: every listed storage's children are one run of
    // `childItems_`, sorted by name, their names stored in `nameBlocks_`
    // (blocks of a fixed size, so the pool grows without copying or slack),
    // each after its length byte.
    struct ChildItem {
        std::uint32_t nameOffset; // of the name's length byte, its bytes follow
        std::uint32_t dirID;
    };
    std::string_view childName(const ChildItem &item) const {
        const char *stored =
            nameBlocks_[item.nameOffset / nameBlockSize].get() + item.nameOffset % nameBlockSize;
        return std::string_view(stored + 1, static_cast<std::uint8_t>(stored[0]));
    }
    const ChildItem *findChild(const Children &children, std::string_view name) const;
    // Gives a listing of many children hash slots over its names.
    void indexByName(Children &children) const;
    // Visits the sibling tree from `start` in the listing's order: each entry
    // once, a cycle or a link out of the directory costing nothing more, at
    // most entryCount() steps; only the entries that belong to the storage
    // that owns `start` (the walk goes no further through another's). `visit(id, raw)` gets the entry's 128
    // bytes (null for one synthesised empty) and returns false to end the walk. All walks of the file
    // together take at most siblingStepBudget() steps; false when that cut this walk short.
    template <typename Visit> bool visitSiblings(std::uint32_t start, Visit &&visit) const;
    std::uint64_t siblingStepBudget() const;
    // Asks for the bytes of the entries of the sibling tree from `start`
    // ahead of a walk of it (a mapped file only); at most `warmStepLimit` entries.
    void warmSiblings(std::uint32_t start) const;
    static constexpr std::size_t warmStepLimit = 8192;
    mutable std::vector<std::uint32_t> warmQueue_;
    void noteSiblingBudgetSpent(std::uint32_t start) const;
    static constexpr std::uint64_t siblingStepsPerEntry = 16;
    static constexpr std::uint64_t siblingStepsFloor = std::uint64_t{1} << 19;
    mutable std::uint64_t siblingSteps_ = 0;
    mutable bool siblingBudgetNoted_ = false;
    // A child found by name: its id and where its entry's bytes lie
    // (absent for an entry synthesised empty), so that reading the entry
    // does not look the place up again.
    struct FoundChild {
        std::uint32_t dirID;
        std::optional<std::uint64_t> offset;
    };
    std::optional<FoundChild> findChildEntry(const DirEntry &storage, std::string_view name) const;
    // Whether the sibling tree from `start` is one entry (or one synthesised
    // empty), which lookups answer from the entry itself, without a table.
    bool singleEntryTree(std::uint32_t start) const;
    // The child that entry reading makes of a found one.
    std::optional<DirEntry> entryOf(const FoundChild &found) const;
    // The entry's 128 bytes (null for one synthesised empty), copied into
    // `scratch` only when the file is not mapped.
    [[gnu::always_inline]] inline const std::uint8_t *entryBytes(std::uint32_t dirID,
                                                                 std::uint8_t *scratch) const;
    // The same for an entry whose offset is known (inside the file).
    [[gnu::always_inline]] inline const std::uint8_t *entryBytesAt(std::uint64_t offset,
                                                                   std::uint8_t *scratch) const;
    // Where the entry's 128 bytes lie in the file; absent beyond its end.
    // Inlined: asked for every entry a lookup or a walk touches.
    [[gnu::always_inline]] inline std::optional<std::uint64_t> entryOffset(std::uint64_t dirID) const;
    // Lookups by name without listing: per sibling tree (by the entry it
    // starts from), hash slots of (name hash, directory id), the names
    // compared in the entries themselves. Built on the first lookup into a
    // tree of more than one entry; the same answers as the tree's listing.
    struct NameSlot {
        std::uint32_t hash;
        std::uint32_t dirID; // noChild for an empty slot
    };
    struct NameTable {
        // The children named as elements of one collection,
        // "<collection>{<key>}", found by their key (held in the slot's hash),
        // without hashing and comparing the name; the other children are in
        // `slots`. An object's vector or set storages hold thousands. The
        // collection's name is kept in `elementCollections_`.
        NameSlot *slots;
        NameSlot *elementSlots; // null for a table without elements
        std::uint32_t mask;
        std::uint32_t elementMask;
        std::uint32_t collectionAt;
        std::uint8_t collectionSize;
    };
    // The collection of a table that keeps elements.
    std::string_view elementCollection(const NameTable &table) const {
        return std::string_view(elementCollections_).substr(table.collectionAt, table.collectionSize);
    }
    mutable std::string elementCollections_;
    static constexpr std::uint32_t noChild = 0xFFFFFFFFu;
    // The table of the tree from `start`; absent when the tables already
    // hold as many slots as the file can back, and the tree must be walked.
    const NameTable *nameTable(std::uint32_t start) const;
    std::optional<FoundChild> findInTable(const NameTable &table, std::string_view name) const;
    // The element `key` of a table that keeps its collection's elements.
    std::optional<FoundChild> findElement(const NameTable &table, std::uint32_t key) const;
    // The answer of the tree's listing by walking it, for a tree without a table.
    std::optional<FoundChild> scanForChild(std::uint32_t start, std::string_view name) const;
    // Room for `count` slots: tables share blocks of `slotBlockSize` slots,
    // and a larger one has a block of its own, so that the pool holds what
    // the tables use and no more; so has one of `ownBlockSlots` or more that
    // does not fit what is left of the shared block.
    NameSlot *allocateSlots(std::uint64_t count) const;
    static constexpr std::uint64_t slotBlockSize = 8192;
    static constexpr std::uint64_t ownBlockSlots = 256;
    mutable DirIDIndex tableByStart_;
    mutable std::vector<NameTable> nameTables_;
    mutable std::vector<std::unique_ptr<NameSlot[]>> nameSlotBlocks_;
    mutable NameSlot *nextSlot_ = nullptr;
    mutable std::uint64_t freeSlots_ = 0;
    mutable std::uint64_t slotsInTables_ = 0;
    mutable std::vector<std::pair<std::uint64_t, std::uint32_t>> visitedNames_; // (name hash, id)
    // While a table is built, the elements of the first collection met.
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> visitedElements_; // (key, id)
    mutable std::vector<std::uint32_t> visitedIDs_;
    mutable std::string otherName_;
    std::uint32_t entriesPerSectorShift_ = 0;
    mutable DirIDIndex childrenIndex_;
    // In a sound container every entry has one parent. Which storage each
    // entry belongs to is decided once, from the directory's links alone,
    // before the first listing or lookup, so never by which storage is read
    // first. It is decided from the root down: the root's tree first, then
    // the storages it holds, a level at a time, each claiming what no tree
    // claimed before, so no storage loses entries to one nested inside it
    // and the root is no storage's child. A storage whose child link may be
    // the damaged one (its top is named by another child link too, or some
    // tree's sibling links reach it) claims only once no sound storage is
    // left: one whose top is claimed by then, or lies inside the tree of
    // another such storage, has no children; of those naming one top the
    // first in the directory has it; a storage's link to itself names
    // nothing. Storages that no tree from the root holds are decided after,
    // in directory order. Each loss is damage, recorded once per storage
    // that loses. A storage lists, and finds by name, only what belongs to it.
    void decideOwners() const;
    // Whether the child tree `storage` names belongs to it.
    bool ownsChildTree(const DirEntry &storage) const;
    // The storage each entry belongs to, kept only for a directory where
    // some entry is reached by two links (elsewhere every entry of a child
    // tree belongs to the storage whose child link names the tree's top).
    mutable DirIDIndex ownerOf_;
    mutable bool ownersDecided_ = false;
    mutable bool ownerPerEntry_ = false;
    // One storage's lost claim: entry `lost` is held by `owner`'s child tree
    // (or by no sound one, DirIDIndex::none) and not by `storage`'s.
    enum class LostClaim { sameTree, insideAnotherTree, sharedEntry, itself, rootEntry };
    void noteLostClaim(LostClaim kind, std::uint32_t storage, std::uint32_t lost, std::uint32_t owner) const;
    std::optional<FoundChild> findInTree(const DirEntry &storage, std::string_view name) const;
    // Each listed entry's name is stored once, however many listings hold it.
    mutable DirIDIndex nameOfEntry_;
    mutable std::deque<Children> children_;
    mutable std::vector<ChildItem> childItems_;
    // Hash slots of the large listings: a child's position in `childItems_`
    // plus one, 0 for an empty slot.
    mutable std::vector<std::uint32_t> childSlots_;
    static constexpr std::uint32_t hashedListing = 16;
    static constexpr std::uint32_t nameBlockSize = 65536;
    // Stores a name in the pool; its offset, or absent once 32-bit offsets are exhausted.
    std::optional<std::uint32_t> storeName(std::string_view name) const;
    mutable std::vector<std::unique_ptr<char[]>> nameBlocks_;
    mutable std::uint32_t nameBlockUsed_ = nameBlockSize;
    mutable std::optional<std::uint32_t> lastNameOffset_;
    mutable std::string nameScratch_;
    // Scratch state of one listing, kept to spare allocations per storage.
    mutable std::vector<std::uint64_t> visitedBits_;
    mutable std::vector<std::uint32_t> listingStack_;
    mutable std::vector<ChildItem> listingItems_;
    mutable std::vector<std::pair<std::string_view, std::uint32_t>> listingOrder_;
};

} // namespace corvane
