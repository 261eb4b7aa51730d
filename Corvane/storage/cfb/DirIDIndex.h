#pragma once
// A map from directory ids to positions in a caller's own list. A directory
// that lies inside its file (every file a writer produced) gets a flat array,
// one slot per id; a damaged one that claims more entries than its file could
// hold gets a hash map, so that it costs only the ids actually used.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace corvane {

class DirIDIndex {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    DirIDIndex() = default;
    // Ids 0 ..< idCount of a directory in a file of fileSize bytes.
    DirIDIndex(std::uint64_t idCount, std::uint64_t fileSize);

    // The position stored for the id, or `none`.
    std::uint32_t find(std::uint32_t id) const {
        if (flat_)
            return slots_ && id < idCount_ ? slots_[id] - 1u : none; // 0 (never set) wraps to `none`
        auto it = sparse_.find(id);
        return it == sparse_.end() ? none : it->second;
    }
    // Stores the position of an id below idCount; `none` clears it.
    void set(std::uint32_t id, std::uint32_t position) {
        if (slots_ && id < idCount_)    // flat, already allocated
            slots_[id] = position + 1u; // `none` wraps to 0
        else
            setFirstOrSparse(id, position);
    }

  private:
    void setFirstOrSparse(std::uint32_t id, std::uint32_t position);
    // Frees the slots, which were mapped (`bytes` > 0) or allocated.
    struct Free {
        Free() noexcept {}
        explicit Free(std::size_t mapped) noexcept : bytes(mapped) {}
        void operator()(std::uint32_t *p) const;
        std::size_t bytes = 0;
    };
    std::uint64_t idCount_ = 0;
    bool flat_ = false;
    // Position plus one per id, 0 for none, allocated zeroed on the first
    // `set`. A large block is mapped on its own, in small pages: its pages
    // stay untouched until an id on them is set, so an index of a few
    // scattered ids costs a few pages, not the whole directory's worth, even
    // where the allocator backs its heap with 2 MiB pages.
    std::unique_ptr<std::uint32_t[], Free> slots_;
    std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
};

} // namespace corvane
