#pragma once
// A map from directory ids to positions in a caller's own list. A directory
// that lies inside its file (every file a writer produced) gets a flat array,
// one slot per id; a damaged one that claims more entries than its file could
// hold gets a hash map, so that it costs only the ids actually used.
#include <cstdint>
#include <unordered_map>
#include <vector>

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
            return id < slots_.size() ? slots_[id] : none;
        auto it = sparse_.find(id);
        return it == sparse_.end() ? none : it->second;
    }
    // Stores the position of an id below idCount.
    void set(std::uint32_t id, std::uint32_t position);

  private:
    std::uint64_t idCount_ = 0;
    bool flat_ = false;
    std::vector<std::uint32_t> slots_; // allocated on the first `set`
    std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
};

} // namespace corvane
