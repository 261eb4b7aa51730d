#include "Corvane/storage/cfb/DirIDIndex.h"

#include <new>

#include <sys/mman.h>

namespace corvane {

namespace {
constexpr std::uint64_t entrySize = 128;
// Indexes of this many bytes or more are mapped on their own.
constexpr std::size_t mappedFrom = 256 * 1024;
} // namespace

void DirIDIndex::Free::operator()(std::uint32_t *p) const {
    if (bytes > 0)
        ::munmap(p, bytes);
    else
        std::free(p);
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
        const std::size_t bytes = static_cast<std::size_t>(idCount_) * sizeof(std::uint32_t);
        if (bytes >= mappedFrom) {
            void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            ::madvise(p, bytes, MADV_NOHUGEPAGE); // a hint: without it the index is the same
            slots_ = std::unique_ptr<std::uint32_t[], Free>(static_cast<std::uint32_t *>(p), Free{bytes});
        } else {
            slots_.reset(static_cast<std::uint32_t *>(std::calloc(idCount_, sizeof(std::uint32_t))));
            if (!slots_)
                throw std::bad_alloc();
        }
    }
    slots_[id] = position + 1u; // `none` wraps to 0
}

} // namespace corvane
