/*
 * Manages the storage behind CompactText: assign picks the inline or shared form, copies add a
 * holder to a shared block, moves hand the hold over, and release drops it.
 */
#include "Velloc/report/model/CompactText.h"

#include <atomic>
#include <cstring>
#include <new>
#include <ostream>

namespace velloc {

void CompactText::assign(std::string_view text) {
    if (text.size() <= inlineCapacity) {
        // An empty view may have a null data pointer, which memcpy must not be given.
        if (!text.empty())
            std::memcpy(bytes_, text.data(), text.size());
        setInlineSize(text.size());
        return;
    }
    // One allocation holds the header and the text right behind it, where bytes() looks.
    void *memory = ::operator new(sizeof(Block) + text.size());
    Block *held = new (memory) Block{{1}, text.size()};
    std::memcpy(held->bytes(), text.data(), text.size());
    std::memcpy(bytes_, &held, sizeof held);
    bytes_[inlineCapacity] = sharedTag;
}

void CompactText::release() noexcept {
    if (!isShared())
        return;
    Block *held = block();
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    if (held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        held->~Block();
        ::operator delete(held);
    }
}

CompactText::CompactText(const CompactText &other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    if (isShared())
        block()->holders.fetch_add(1, std::memory_order_relaxed);
}

CompactText::CompactText(CompactText &&other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    // The source becomes empty, so its destructor leaves the block's count alone.
    other.setInlineSize(0);
}

CompactText &CompactText::operator=(const CompactText &other) noexcept {
    if (this != &other) {
        if (other.isShared())
            other.block()->holders.fetch_add(1, std::memory_order_relaxed);
        // Must come before the copy, which overwrites the pointer to the old block.
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
    return *this;
}

CompactText &CompactText::operator=(CompactText &&other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInlineSize(0);
    }
    return *this;
}

std::ostream &operator<<(std::ostream &out, const CompactText &text) {
    return out << text.view();
}

} // namespace velloc
