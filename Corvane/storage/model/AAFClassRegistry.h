#pragma once
// The built-in AAF classes and the per-document map from class id to factory.
#include "Corvane/storage/base/AUID.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class AAFDocument;
class AAFObject;
struct MetaDictionaryData;

// The memory of a registry's objects. A walk makes and releases objects by
// the thousand, and the general heap, fragmented by their property values,
// spends hundreds of steps on each of those blocks. Here objects of one size
// share chunks: a block is taken from and given back to its chunk's free
// list, and a chunk whose objects are all gone goes back to the heap (all
// but the last one of its size, so that one object made and dropped over
// and over does not take and free a chunk each time). The registry that
// made the pool gives it up with `release`; it is deleted once that is done
// and no object made from it is left, so it outlives every such object.
class AAFObjectPool {
  public:
    static AAFObjectPool *create() { return new AAFObjectPool(); }
    AAFObjectPool(const AAFObjectPool &) = delete;
    AAFObjectPool &operator=(const AAFObjectPool &) = delete;

    void *allocate(std::size_t bytes);
    void deallocate(void *block, std::size_t bytes) noexcept;
    void release() noexcept;

    struct Release {
        void operator()(AAFObjectPool *pool) const noexcept { pool->release(); }
    };

  private:
    AAFObjectPool() = default;
    ~AAFObjectPool();
    struct Chunk;
    static constexpr std::size_t granule = alignof(std::max_align_t);
    static constexpr std::size_t largest = 512; // beyond it, the general heap
    static constexpr std::size_t chunkSize = 16384;
    static std::size_t sizeClass(std::size_t bytes) { return (bytes + granule - 1) / granule; }
    void link(Chunk *chunk, std::size_t cls);
    void unlink(Chunk *chunk, std::size_t cls);
    std::mutex mutex_;
    // Per size, the chunks that have a block to give.
    std::array<Chunk *, largest / granule + 1> open_{};
    std::size_t blocks_ = 0; // handed out, of any size
    bool released_ = false;
};

using AAFObjectFactory = std::shared_ptr<AAFObject> (*)(AAFObjectPool *pool, std::string storagePath,
                                                        AUID classAUID, AAFDocument *document);

struct BuiltinClass {
    std::string_view name;
    std::string_view parent;
    AUID auid;
    AAFObjectFactory factory;
};

// The 63 built-in classes in registration order, ids parsed once per process.
const std::vector<BuiltinClass> &builtinClasses();
// The class id of a built-in class by name ("SourceClip"), or absent.
std::optional<AUID> builtinClassID(std::string_view name);
// The class id of the root storage.
AUID rootClassID();

struct AAFClassRegistry {
    std::unordered_map<AUID, AAFObjectFactory> table;
    std::unique_ptr<AAFObjectPool, AAFObjectPool::Release> pool{AAFObjectPool::create()};

    // Enters every built-in class under its id, replacing existing entries.
    void registerBuiltinClasses();
    // Enters each class that the file's own meta-dictionary defines and the
    // table lacks under the factory of its nearest ancestor that the table
    // knows, so that a file's subclass of a known class reads as that class.
    void registerFileClasses(const MetaDictionaryData &metaDictionary);
    // A new object of the registered class, or a plain AAFObject carrying classAUID.
    std::shared_ptr<AAFObject> makeObject(const AUID &classAUID, std::string storagePath,
                                          AAFDocument *document) const;
};

} // namespace corvane
