/*
 * Worker threads touch the listed pages, claiming runs of 16 from one shared counter until the
 * list ends or they see, between runs, the flag stop() sets.
 */
#include "Corvane/storage/cfb/PageWarmer.h"

#include <algorithm>
#include <system_error>

namespace corvane {

PageWarmer::PageWarmer(const std::uint8_t *base, std::uint64_t size, std::vector<std::uint64_t> pages,
                       unsigned threads)
    : base_(base), size_(size), pages_(std::move(pages)) {
    // Rounds up so a short last run counts: 40 pages allow at most 3 threads, an empty list none.
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, (pages_.size() + pagesPerRun - 1) / pagesPerRun));
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error &) {
            break; // reading ahead is only a help
        }
    }
}

void PageWarmer::run() noexcept {
    for (;;) {
        const std::size_t first = next_.fetch_add(pagesPerRun, std::memory_order_relaxed);
        if (first >= pages_.size() || stopping_.load(std::memory_order_relaxed))
            return;
        const std::size_t last = std::min(first + pagesPerRun, pages_.size());
        // The volatile read keeps the compiler from dropping a load whose value is unused.
        for (std::size_t i = first; i < last; ++i)
            if (pages_[i] < size_)
                static_cast<void>(*static_cast<const volatile std::uint8_t *>(base_ + pages_[i]));
        read_.fetch_add(last - first, std::memory_order_release);
    }
}

void PageWarmer::stop() noexcept {
    stopping_.store(true, std::memory_order_relaxed);
    // A joined thread is no longer joinable, so the destructor can repeat an earlier stop().
    for (std::thread &thread : threads_)
        if (thread.joinable())
            thread.join();
}

} // namespace corvane
