#include "Corvane/storage/cfb/DirIDIndex.h"

namespace corvane {

namespace {
constexpr std::uint64_t entrySize = 128;
} // namespace

DirIDIndex::DirIDIndex(std::uint64_t idCount, std::uint64_t fileSize)
    : idCount_(idCount), flat_(idCount <= fileSize / entrySize) {}

void DirIDIndex::setFirstOrSparse(std::uint32_t id, std::uint32_t position) {
    if (id >= idCount_)
        return;
    if (!flat_) {
        sparse_[id] = position;
        return;
    }
    // A flat index has no more ids than its file has 128-byte entries, so
    // its list of pages is a small fraction of the file.
    if (!pages_)
        pages_ = std::make_unique<std::unique_ptr<std::uint32_t[]>[]>(
            static_cast<std::size_t>((idCount_ + pageMask) >> pageShift));
    std::unique_ptr<std::uint32_t[]> &page = pages_[id >> pageShift];
    if (!page) {
        if (position == none)
            return; // clearing an id never set
        page = std::make_unique<std::uint32_t[]>(std::size_t{pageMask} + 1u);
    }
    page[id & pageMask] = position + 1u; // `none` wraps to 0
}

} // namespace corvane
