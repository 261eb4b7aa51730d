#include "Corvane/storage/cfb/DirIDIndex.h"

namespace corvane {

namespace {
constexpr std::uint64_t entrySize = 128;
}

DirIDIndex::DirIDIndex(std::uint64_t idCount, std::uint64_t fileSize)
    : idCount_(idCount), flat_(idCount <= fileSize / entrySize) {}

void DirIDIndex::set(std::uint32_t id, std::uint32_t position) {
    if (id >= idCount_)
        return;
    if (!flat_) {
        sparse_[id] = position;
        return;
    }
    if (slots_.empty())
        slots_.assign(idCount_, none);
    slots_[id] = position;
}

} // namespace corvane
