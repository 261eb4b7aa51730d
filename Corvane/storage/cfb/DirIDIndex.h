#pragma once
// A map from directory ids to positions in a caller's own list. A directory
// that lies inside its file (every file a writer produced) gets a flat table,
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
        if (flat_) {
            if (!pages_ || id >= idCount_)
                return none;
            const std::uint32_t *page = pages_[id >> pageShift].get();
            return page ? page[id & pageMask] - 1u : none; // 0 (never set) wraps to `none`
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? none : it->second;
    }
    // Stores the position of an id below idCount; `none` clears it.
    void set(std::uint32_t id, std::uint32_t position) {
        if (pages_ && id < idCount_) { // flat, its pages listed
            if (std::uint32_t *page = pages_[id >> pageShift].get()) {
                page[id & pageMask] = position + 1u; // `none` wraps to 0
                return;
            }
        }
        setFirstOrSparse(id, position);
    }

  private:
    void setFirstOrSparse(std::uint32_t id, std::uint32_t position);
    // The flat table is cut into pages of 1024 slots, each allocated zeroed
    // from the heap on the first `set` of an id on it: an index of a few
    // scattered ids costs a few pages, one of every id the directory's worth
    // and no more, and either comes from the heap's own (large) pages rather
    // than from a mapping of its own faulted in a small page at a time.
    static constexpr unsigned pageShift = 10;
    static constexpr std::uint32_t pageMask = (1u << pageShift) - 1u;
    std::uint64_t idCount_ = 0;
    bool flat_ = false;
    // Position plus one per id, 0 for none.
    std::unique_ptr<std::unique_ptr<std::uint32_t[]>[]> pages_;
    std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
};

} // namespace corvane
