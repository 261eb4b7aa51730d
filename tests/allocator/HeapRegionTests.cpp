// The programs' allocator and its heap region, in a program linked as the
// programs are: blocks of every size keep what is written in them, come from
// the region, and the region's next stretch is faulted in ahead; freed pages
// still leave the resident set when released; and a process that cannot
// reserve the region allocates as before.
#include "platform/ProcessMemory.h"
#include "platform/allocator/ProgramAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using velloc::platform::heapRegionFigures;

namespace {

const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));

// How many of the pages that hold [from, to) are in this process's resident
// set, and how many pages that is; (0, 0) when the system cannot say.
std::pair<std::size_t, std::size_t> residentPages(std::uintptr_t from, std::uintptr_t to) {
    from &= ~(pageSize - 1);
    std::vector<unsigned char> pages((to - from + pageSize - 1) / pageSize);
    if (pages.empty() || ::mincore(reinterpret_cast<void *>(from), to - from, pages.data()) != 0)
        return {0, 0};
    const auto resident =
        std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
    return {static_cast<std::size_t>(resident), pages.size()};
}

bool inRegion(const void *block, std::size_t size) {
    const auto figures = heapRegionFigures();
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    return at >= figures.start && at + size <= figures.end;
}

// Blocks of many sizes from `threads` threads at once, each filled with its
// own byte; true when every block still holds its byte after all were made.
bool blocksKeepTheirBytes(unsigned threads) {
    const std::size_t sizes[] = {24, 200, 4000, 40000, 400000, 3 << 20, 24 << 20};
    std::vector<std::vector<std::pair<unsigned char *, std::size_t>>> made(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round)
                for (const std::size_t size : sizes) {
                    if (size > (1 << 20) && round != 0)
                        continue;
                    auto *block = static_cast<unsigned char *>(std::malloc(size));
                    std::memset(block, static_cast<int>(made[t].size() % 251 + 1), size);
                    made[t].emplace_back(block, size);
                }
        });
    for (std::thread &worker : workers)
        worker.join();
    bool kept = true;
    for (auto &blocks : made)
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto [block, size] = blocks[i];
            const auto byte = static_cast<unsigned char>(i % 251 + 1);
            kept = kept && std::all_of(block, block + size, [byte](unsigned char b) { return b == byte; });
            std::free(block);
        }
    return kept;
}

} // namespace

// Every block keeps its bytes, whichever thread made it; the large ones come
// from the region; a zeroed block from fresh region memory reads as zeros;
// and the stretch after the last step is faulted in ahead.
TEST(HeapRegion, ServesTheProgramAndMakesItsNextStretchReady) {
    if (std::getenv("VELLOC_TEST_NO_HEAP_REGION"))
        GTEST_SKIP() << "run with the region refused";
    const auto before = heapRegionFigures();
    if (before.start == 0)
        GTEST_SKIP() << "this machine refused the region's address space";
    EXPECT_TRUE(blocksKeepTheirBytes(4));

    // More than the arena holds cached, in blocks below the size that jemalloc
    // serves from an arena of its own: fresh steps of the region.
    constexpr std::size_t size = 4 << 20, count = 12;
    std::vector<std::unique_ptr<unsigned char, decltype(&std::free)>> zeroed;
    for (std::size_t i = 0; i < count; ++i) {
        zeroed.emplace_back(static_cast<unsigned char *>(std::calloc(size, 1)), &std::free);
        ASSERT_TRUE(zeroed.back());
        EXPECT_TRUE(inRegion(zeroed.back().get(), size));
        EXPECT_TRUE(std::all_of(zeroed.back().get(), zeroed.back().get() + size,
                                [](unsigned char b) { return b == 0; }));
    }
    const auto after = heapRegionFigures();
    EXPECT_GT(after.next, before.next);
    if (!after.readying)
        return; // a kernel that cannot fault pages in ahead: each is faulted where used
    for (int i = 0; i < 5000 && heapRegionFigures().ready < after.next; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto ready = heapRegionFigures();
    ASSERT_GE(ready.ready, after.next);
    // What lies beyond the last step, never handed out, is resident already.
    const auto [resident, pages] = residentPages(after.next, ready.ready);
    EXPECT_EQ(resident, pages);
}

// Freed memory released to the system leaves the resident set, and the
// region hands it out again zeroed.
TEST(HeapRegion, ReleasedPagesLeaveTheResidentSet) {
    if (heapRegionFigures().start == 0)
        GTEST_SKIP() << "no region";
    constexpr std::size_t size = 4 << 20, count = 8;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pages;
    for (std::size_t i = 0; i < count; ++i) {
        auto *block = static_cast<unsigned char *>(std::malloc(size));
        ASSERT_TRUE(block && inRegion(block, size));
        std::memset(block, 0x5a, size);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        pages.emplace_back((at + pageSize - 1) & ~(pageSize - 1), (at + size) & ~(pageSize - 1));
        std::free(block);
    }
    velloc::platform::releaseAllFreedMemory();
    for (const auto &[from, to] : pages) {
        const auto [resident, count] = residentPages(from, to);
        EXPECT_GT(count, 0u);
        EXPECT_EQ(resident, 0u);
    }
    std::unique_ptr<unsigned char, decltype(&std::free)> again(
        static_cast<unsigned char *>(std::calloc(size, 1)), &std::free);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::all_of(again.get(), again.get() + size, [](unsigned char b) { return b == 0; }));
}

// A process whose address space is too small for the region (as under a
// limit, or where memory is not overcommitted) runs without it, and its
// blocks keep their bytes all the same.
TEST(HeapRegion, AProcessRefusedTheRegionAllocatesAsBefore) {
    if (std::getenv("VELLOC_TEST_NO_HEAP_REGION")) {
        EXPECT_EQ(heapRegionFigures().start, 0u);
        EXPECT_TRUE(blocksKeepTheirBytes(2));
        return;
    }
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // Made before the fork: the child only sets its limit and starts anew.
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    char refused[] = "VELLOC_TEST_NO_HEAP_REGION=1";
    environment.push_back(refused);
    environment.push_back(nullptr);
    char filter[] = "--gtest_filter=HeapRegion.*";
    char *argv[] = {self, filter, nullptr};
    const rlimit limit{std::uint64_t{8} << 30, std::uint64_t{8} << 30};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setrlimit(RLIMIT_AS, &limit);
        ::execve(self, argv, environment.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
