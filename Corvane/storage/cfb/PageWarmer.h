#pragma once
// Reads ahead in a mapped file on threads of its own: one byte of each page
// it is given, in the order given, so that the reader finds those pages
// already in its address space instead of stopping at each one. A page a
// process has not touched yet costs a fault on its first read even when the
// file is in the system's cache (about 2.5 us a page on the virtual machines
// we measure on), and a long turnover's directory and small streams are some
// 13,000 pages that the parse reads all of. The pages are only read: the
// bytes seen never change.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace corvane {

class PageWarmer {
  public:
    // Starts up to `threads` threads over `pages` (offsets of pages inside
    // the mapping at `base`, each below `size`). The mapping must stay
    // mapped until stop() has returned or the warmer is destroyed. Threads
    // the system refuses are done without; with none, nothing is read.
    PageWarmer(const std::uint8_t *base, std::uint64_t size, std::vector<std::uint64_t> pages,
               unsigned threads);
    ~PageWarmer() { stop(); }
    PageWarmer(const PageWarmer &) = delete;
    PageWarmer &operator=(const PageWarmer &) = delete;

    // Asks the threads to stop and waits for them: each finishes at most the
    // run of pages it was reading.
    void stop() noexcept;
    // How many of the pages have been read so far.
    std::size_t pagesRead() const { return read_.load(std::memory_order_acquire); }
    std::size_t pageCount() const { return pages_.size(); }

  private:
    void run() noexcept;

    // The pages a thread takes at once: few enough that stopping is quick,
    // enough that the threads seldom meet on the counter.
    static constexpr std::size_t pagesPerRun = 16;

    const std::uint8_t *base_;
    std::uint64_t size_;
    std::vector<std::uint64_t> pages_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

} // namespace corvane
