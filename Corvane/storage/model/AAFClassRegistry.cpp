/*
 * Turns a class id read from an AAF file into an object of the matching C++ class, and supplies
 * the memory for it. A constant table gives each built-in class its id and factory; the registry
 * copies these into its map and then adds the file's own classes under a known ancestor's factory,
 * so the built-in classes have to be registered first. `makeObject` looks up the factory, which
 * places the object and its shared count in one pool block. The pool counts its blocks under a
 * mutex and deletes itself once it is released and the count is zero.
 */
#include "Corvane/storage/model/AAFClassRegistry.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/MetaDictionary.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sanitizer/asan_interface.h>

namespace corvane {

// A chunk starts with this header; its blocks follow. Chunks are aligned to
// their size, so a block finds its chunk by masking its address.
struct AAFObjectPool::Chunk {
    // Laid over the first bytes of a block that was given back, so the free list needs no memory
    // of its own.
    struct FreeBlock {
        FreeBlock *next;
    };
    Chunk *previous = nullptr;
    Chunk *next = nullptr;
    FreeBlock *freed = nullptr; // blocks given back
    // Moves up by one block size at a time and never back; a returned block goes to `freed`
    // instead.
    std::byte *untouched;       // blocks never handed out start here
    std::size_t live = 0;       // blocks handed out
    // Kept in step by `link` and `unlink`. A full chunk is in no list and is found again only
    // through the address of one of its blocks.
    bool open = false;          // in its size's list of chunks with a block to give
};

AAFObjectPool::~AAFObjectPool() {
    // Every object holds the pool, so none is left: each chunk is empty, and
    // an empty chunk is open.
    for (Chunk *&head : open_)
        while (Chunk *chunk = head) {
            // The next chunk is read before this one is freed, since the link lies inside the
            // memory being given up.
            head = chunk->next;
            chunk->~Chunk();
            ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
            std::free(chunk);
        }
}

// Puts the chunk at the front, so the chunk opened last is the first that `allocate` draws from.
// The caller holds the mutex and passes the right size class, which the chunk itself does not
// record.
void AAFObjectPool::link(Chunk *chunk, std::size_t cls) {
    chunk->previous = nullptr;
    chunk->next = open_[cls];
    if (chunk->next)
        chunk->next->previous = chunk;
    open_[cls] = chunk;
    chunk->open = true;
}

// The chunk must be in the list of `cls`: one without a predecessor is taken for the head, so a
// chunk from elsewhere would overwrite `open_[cls]`. The caller holds the mutex.
void AAFObjectPool::unlink(Chunk *chunk, std::size_t cls) {
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        open_[cls] = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    chunk->previous = chunk->next = nullptr;
    chunk->open = false;
}

// Rounds the request up to a whole number of granules and serves it from the first open chunk of
// that size. With a granule of 16, 40 bytes give class 3 and a 48-byte block, while 513 bytes give
// class 33, or 528 bytes, which is beyond `largest` and goes to the general heap. A request for
// zero bytes goes there too. Throws `std::bad_alloc` when memory runs out.
void *AAFObjectPool::allocate(std::size_t bytes) {
    const std::size_t cls = sizeClass(bytes);
    if (cls == 0 || cls * granule > largest) {
        void *block = ::operator new(bytes);
        const std::lock_guard<std::mutex> lock(mutex_);
        // Heap blocks are counted as well, because they too are given back through this pool,
        // which must still exist then.
        ++blocks_;
        return block;
    }
    const std::size_t size = cls * granule;
    const std::lock_guard<std::mutex> lock(mutex_);
    Chunk *chunk = open_[cls];
    if (!chunk) {
        // The alignment equals the size so that the masking in `deallocate` lands on the header.
        void *memory = std::aligned_alloc(chunkSize, chunkSize);
        if (!memory)
            throw std::bad_alloc();
        chunk = ::new (memory) Chunk{};
        // The first block starts at the header's size rounded up to a granule, which keeps every
        // block in the chunk aligned for `std::max_align_t`.
        chunk->untouched =
            static_cast<std::byte *>(memory) + (sizeof(Chunk) + granule - 1) / granule * granule;
        // Blocks not handed out are poisoned for the address sanitizer, so
        // that an overrun into them or a use after release is still caught.
        ASAN_POISON_MEMORY_REGION(chunk->untouched,
                                  chunkSize - (chunk->untouched - static_cast<std::byte *>(memory)));
        link(chunk, cls);
    }
    void *block;
    if (chunk->freed) {
        block = chunk->freed;
        // Must come before the next line, which reads the link stored inside the still poisoned
        // block.
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        chunk->freed = chunk->freed->next;
        // Only the requested bytes stay accessible. For 40 bytes in a 48-byte block the last 8 are
        // poisoned again, so a small overrun is caught.
        ASAN_POISON_MEMORY_REGION(static_cast<std::byte *>(block) + bytes, size - bytes);
    } else {
        block = chunk->untouched;
        // The rest of the block is still poisoned from when the chunk was made, so here no second
        // step is needed.
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        chunk->untouched += size;
    }
    // Counted only once the block is taken: a chunk that could not be had
    // leaves no block behind that would keep the pool from being deleted.
    ++blocks_;
    ++chunk->live;
    const std::byte *end = reinterpret_cast<const std::byte *>(chunk) + chunkSize;
    // Keeps the rule that a listed chunk can serve at least one more block, which is why
    // `allocate` takes the head without searching. A tail shorter than one block is left unused.
    if (!chunk->freed && static_cast<std::size_t>(end - chunk->untouched) < size)
        unlink(chunk, cls); // full
    return block;
}

// `bytes` must be the size given to `allocate`, since it alone decides between heap and chunk and
// selects the list. Whether this was the last block is settled under the lock, but the pool is
// deleted only after the lock is gone, because the mutex is a member of it.
void AAFObjectPool::deallocate(void *block, std::size_t bytes) noexcept {
    const std::size_t cls = sizeClass(bytes);
    bool last = false;
    if (cls == 0 || cls * granule > largest) {
        ::operator delete(block);
        const std::lock_guard<std::mutex> lock(mutex_);
        last = --blocks_ == 0 && released_;
    } else {
        // `chunkSize` is a power of two, so clearing the low 14 bits gives the chunk's start: a
        // block at 0x14030 belongs to the chunk at 0x14000.
        auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1));
        const std::lock_guard<std::mutex> lock(mutex_);
        last = --blocks_ == 0 && released_;
        // The whole block is opened, not just `bytes`, because its tail was poisoned and the free
        // link may reach into it.
        ASAN_UNPOISON_MEMORY_REGION(block, cls * granule);
        // The old head is read into the new link before `freed` is replaced, so the block returned
        // last is handed out first.
        chunk->freed = ::new (block) Chunk::FreeBlock{chunk->freed};
        ASAN_POISON_MEMORY_REGION(block, cls * granule);
        --chunk->live;
        // A chunk that was full has a block to give again. This comes before the test below, which
        // relies on the chunk being in its list.
        if (!chunk->open)
            link(chunk, cls);
        // A neighbour in the list means another chunk of this size can still serve requests, so
        // this one may go. An empty chunk that stands alone is kept.
        if (chunk->live == 0 && (chunk->previous || chunk->next)) {
            unlink(chunk, cls);
            chunk->~Chunk();
            ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
            std::free(chunk);
        }
    }
    if (last)
        delete this;
}

// To be called once, by the registry's owning pointer. With blocks still out, the deletion falls
// to the `deallocate` call that returns the last one.
void AAFObjectPool::release() noexcept {
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        last = blocks_ == 0;
    }
    if (last)
        delete this;
}

namespace {

// Places an object and its shared count in one block of the pool.
template <typename T> struct PoolAllocator {
    using value_type = T;
    AAFObjectPool *pool;

    // `std::allocate_shared` rebinds the allocator to its own combined block type, which is what
    // the converting constructor below is for. A copy is kept with the shared count and later
    // returns the block, so the memory stays taken while even a weak pointer remains.
    explicit PoolAllocator(AAFObjectPool *p) : pool(p) {}
    template <typename U> PoolAllocator(const PoolAllocator<U> &other) : pool(other.pool) {}
    T *allocate(std::size_t n) {
        // Blocks are aligned to a granule and no further, so an over-aligned type must not
        // compile.
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T *>(pool->allocate(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { pool->deallocate(p, n * sizeof(T)); }
    template <typename U> bool operator==(const PoolAllocator<U> &other) const { return pool == other.pool; }
};

// Each instantiation has the signature of `AAFObjectFactory` and can stand in the table. The id is
// passed in rather than derived from `T`, because a file's own class may be built as its
// ancestor's type and still carry its own id.
template <typename T>
std::shared_ptr<AAFObject> make(AAFObjectPool *pool, std::string path, AUID auid, AAFDocument *document) {
    return std::allocate_shared<T>(PoolAllocator<T>(pool), std::move(path), auid, document);
}

struct ClassRow {
    std::string_view name;
    // `AAFObject` appears here as a parent but has no row, so a search by that name finds nothing.
    std::string_view parent;
    std::string_view code; // XXYY of 0d010101-0101-XXYY-060e-2b3402060101; empty for the root
    AAFObjectFactory factory;
};

// The classes in registration order (the order of the AAF class table).
constexpr std::array<ClassRow, 63> classRows{{
    {"CompositionMob", "Mob", "3500", make<CompositionMob>},
    {"MasterMob", "Mob", "3600", make<MasterMob>},
    {"SourceMob", "Mob", "3700", make<SourceMob>},
    {"Mob", "AAFObject", "3400", make<Mob>},
    {"MobSlot", "AAFObject", "3800", make<MobSlot>},
    {"TimelineMobSlot", "MobSlot", "3b00", make<TimelineMobSlot>},
    {"EventMobSlot", "MobSlot", "3900", make<EventMobSlot>},
    {"StaticMobSlot", "MobSlot", "3a00", make<StaticMobSlot>},
    {"Component", "AAFObject", "0200", make<Component>},
    {"Segment", "Component", "0300", make<Segment>},
    {"Sequence", "Segment", "0f00", make<Sequence>},
    {"SourceReference", "Segment", "1000", make<SourceReference>},
    {"SourceClip", "SourceReference", "1100", make<SourceClip>},
    {"Transition", "Component", "1700", make<Transition>},
    {"Filler", "Segment", "0900", make<Filler>},
    {"OperationGroup", "Segment", "0a00", make<OperationGroup>},
    {"Selector", "Segment", "0e00", make<Selector>},
    {"NestedScope", "Segment", "0b00", make<NestedScope>},
    {"Pulldown", "Segment", "0c00", make<Pulldown>},
    {"ScopeReference", "Segment", "0d00", make<ScopeReference>},
    {"EssenceGroup", "Segment", "0500", make<EssenceGroup>},
    {"Timecode", "Segment", "1400", make<Timecode>},
    {"EdgeCode", "Segment", "0400", make<EdgeCode>},
    {"Event", "Segment", "0600", make<Event>},
    {"CommentMarker", "Event", "0800", make<CommentMarker>},
    {"DescriptiveMarker", "CommentMarker", "4100", make<DescriptiveMarker>},
    {"EssenceData", "AAFObject", "2300", make<EssenceData>},
    {"EssenceDescriptor", "AAFObject", "2400", make<EssenceDescriptor>},
    {"FileDescriptor", "EssenceDescriptor", "2500", make<FileDescriptor>},
    {"DigitalImageDescriptor", "FileDescriptor", "2700", make<DigitalImageDescriptor>},
    {"CDCIDescriptor", "DigitalImageDescriptor", "2800", make<CDCIDescriptor>},
    {"RGBADescriptor", "DigitalImageDescriptor", "2900", make<RGBADescriptor>},
    {"TapeDescriptor", "EssenceDescriptor", "2e00", make<TapeDescriptor>},
    {"SoundDescriptor", "FileDescriptor", "4200", make<SoundDescriptor>},
    {"WAVEDescriptor", "FileDescriptor", "2c00", make<WAVEDescriptor>},
    {"AIFCDescriptor", "FileDescriptor", "2600", make<AIFCDescriptor>},
    {"PCMDescriptor", "SoundDescriptor", "4800", make<PCMDescriptor>},
    {"DataEssenceDescriptor", "FileDescriptor", "4300", make<DataEssenceDescriptor>},
    {"MultipleDescriptor", "FileDescriptor", "4400", make<MultipleDescriptor>},
    {"PhysicalDescriptor", "EssenceDescriptor", "4900", make<PhysicalDescriptor>},
    {"ImportDescriptor", "PhysicalDescriptor", "4a00", make<ImportDescriptor>},
    {"Locator", "AAFObject", "3100", make<Locator>},
    {"NetworkLocator", "Locator", "3200", make<NetworkLocator>},
    {"TextLocator", "Locator", "3300", make<TextLocator>},
    {"AAFRootObject", "AAFObject", "", make<AAFRootObject>},
    {"AAFHeader", "AAFObject", "2f00", make<AAFHeader>},
    {"ContentStorage", "AAFObject", "1800", make<ContentStorage>},
    {"Identification", "AAFObject", "3000", make<Identification>},
    {"DefinitionObject", "AAFObject", "1a00", make<DefinitionObject>},
    {"DataDef", "DefinitionObject", "1b00", make<DataDef>},
    {"OperationDef", "DefinitionObject", "1c00", make<OperationDef>},
    {"ParameterDef", "DefinitionObject", "1d00", make<ParameterDef>},
    {"InterpolationDef", "DefinitionObject", "2100", make<InterpolationDef>},
    {"ContainerDef", "DefinitionObject", "2000", make<ContainerDef>},
    {"CodecDef", "DefinitionObject", "1f00", make<CodecDef>},
    {"PluginDef", "DefinitionObject", "1e00", make<PluginDef>},
    {"TaggedValueDef", "DefinitionObject", "4c00", make<TaggedValueDef>},
    {"AAFDictionary", "AAFObject", "2200", make<AAFDictionary>},
    {"Parameter", "AAFObject", "3c00", make<Parameter>},
    {"ConstantValue", "Parameter", "3d00", make<ConstantValue>},
    {"VaryingValue", "Parameter", "3e00", make<VaryingValue>},
    {"ControlPoint", "AAFObject", "1900", make<ControlPoint>},
    {"TaggedValue", "AAFObject", "3f00", make<TaggedValue>},
}};

constexpr std::string_view rootClassText = "b3b398a5-1c90-11d4-8053-080036210804";

} // namespace

AUID rootClassID() {
    static const AUID id = auidConstant(rootClassText);
    return id;
}

// Built on the first call and kept for the life of the process, so the reference stays valid. The
// names are views of string literals and need no copy.
const std::vector<BuiltinClass> &builtinClasses() {
    static const std::vector<BuiltinClass> classes = [] {
        std::vector<BuiltinClass> out;
        out.reserve(classRows.size());
        for (const auto &row : classRows) {
            // A row with code "3500" becomes 0d010101-0101-3500-060e-2b3402060101.
            AUID id = row.code.empty()
                          ? rootClassID()
                          : auidConstant("0d010101-0101-" + std::string(row.code) + "-060e-2b3402060101");
            out.push_back({row.name, row.parent, id, row.factory});
        }
        return out;
    }();
    return classes;
}

// Compares names exactly, case included, in a scan of the whole table.
std::optional<AUID> builtinClassID(std::string_view name) {
    for (const auto &c : builtinClasses())
        if (c.name == name)
            return c.auid;
    return std::nullopt;
}

void AAFClassRegistry::registerBuiltinClasses() {
    for (const auto &c : builtinClasses())
        table[c.auid] = c.factory;
}

// If a file defines A under B and B under SourceClip, the climb from A passes B, meets SourceClip
// in the table and gives both its factory; B is then skipped when its own turn comes. Without the
// built-in classes in the table, no climb would find an ancestor.
void AAFClassRegistry::registerFileClasses(const MetaDictionaryData &metaDictionary) {
    const auto &defs = metaDictionary.classDefs;
    // Each class is judged once: a chain of thousands of classes, each the
    // parent of the next, would otherwise be climbed anew from every class
    // on it. A climb stops at a class the table knows, at one already
    // judged, or where the chain leaves the definitions or loops; every
    // class it passed gets that one answer. Nothing is entered before every
    // class is judged, so every chain is judged by the built-in table and
    // the file's definitions alone.
    enum class State : std::uint8_t { climbing, judged };
    struct Judgement {
        State state;
        AAFObjectFactory factory; // null: no known ancestor
    };
    std::unordered_map<AUID, Judgement> judged;
    judged.reserve(defs.size());
    std::vector<AUID> path;
    for (const auto &[auid, def] : defs) {
        if (table.count(auid) || judged.count(auid))
            continue;
        path.clear();
        path.push_back(auid);
        // Marked before the climb starts, so that a class naming itself as its parent is
        // recognised as a loop.
        judged[auid] = {State::climbing, nullptr};
        AAFObjectFactory factory = nullptr;
        std::optional<AUID> parent = def.parentAUID;
        while (parent) {
            // The table is asked before the definitions, so a known class ends the climb even if
            // the file defines it again.
            if (const auto known = table.find(*parent); known != table.end()) {
                factory = known->second;
                break;
            }
            if (const auto seen = judged.find(*parent); seen != judged.end()) {
                // Climbing: a loop, which has no known ancestor.
                factory = seen->second.state == State::judged ? seen->second.factory : nullptr;
                break;
            }
            const auto next = defs.find(*parent);
            if (next == defs.end())
                break;
            path.push_back(*parent);
            judged[*parent] = {State::climbing, nullptr};
            parent = next->second.parentAUID;
        }
        // Settling the whole path here means that any entry still marked as climbing belongs to
        // the climb in progress.
        for (const AUID &climbed : path)
            judged[climbed] = {State::judged, factory};
    }
    // Classes without a known ancestor are left out, and `makeObject` then gives a plain
    // `AAFObject` for them.
    for (const auto &[auid, judgement] : judged)
        if (judgement.factory)
            table.emplace(auid, judgement.factory);
}

std::shared_ptr<AAFObject> AAFClassRegistry::makeObject(const AUID &classAUID, std::string storagePath,
                                                        AAFDocument *document) const {
    auto it = table.find(classAUID);
    if (it != table.end())
        return it->second(pool.get(), std::move(storagePath), classAUID, document);
    return make<AAFObject>(pool.get(), std::move(storagePath), classAUID, document);
}

} // namespace corvane
