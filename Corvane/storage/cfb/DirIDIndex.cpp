#include "Corvane/storage/cfb/DirIDIndex.h"

#include <new>

namespace corvane {

namespace {
constexpr std::uint64_t entrySize = 128;
}

DirIDIndex::DirIDIndex(std::uint64_t idCount, std::uint64_t fileSize)
    : idCount_(idCount), flat_(idCount <= fileSize / entrySize) {}

void DirIDIndex::setFirstOrSparse(std::uint32_t id, std::uint32_t position) {
    if (id >= idCount_)
        return;
    if (!flat_) {
        sparse_[id] = position;
        return;
    }
    if (!slots_) {
        // A flat index has no more ids than its file has 128-byte entries.
        slots_.reset(static_cast<std::uint32_t *>(std::calloc(idCount_, sizeof(std::uint32_t))));
        if (!slots_)
            throw std::bad_alloc();
    }
    slots_[id] = position + 1u; // `none` wraps to 0
}

} // namespace corvane
