// The programs' allocator, in a program linked as the programs are: memory
// that is freed and purged leaves the process's resident set, as far as the
// allocator's own figures say; and a process under any address-space limit
// from 4 GB up allocates, starts threads and maps a large file's worth of
// address space.
#include "platform/ProcessMemory.h"

#include <jemalloc/jemalloc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// The anonymous memory this process holds resident (heap, stacks), in bytes;
// 0 when the system does not say.
std::size_t residentAnonymousBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stoull(line.substr(8)) * 1024;
    return 0;
}

// What jemalloc counts as resident: its metadata, the pages of live blocks
// and the freed pages it has not yet handed back.
std::size_t allocatorResidentBytes() {
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    (void)mallctl("epoch", &epoch, &size, &epoch, size);
    std::size_t resident = 0;
    size = sizeof resident;
    return mallctl("stats.resident", &resident, &size, nullptr, 0) == 0 ? resident : 0;
}

struct FreedShape {
    const char *name;
    std::size_t blockBytes, blocks, alignment; // alignment 0: plain malloc
};

} // namespace

// Blocks written in full, freed and purged: afterwards the process holds no
// more than it did before, give or take what the allocator itself says it
// still holds, and that is little. A heap that faults pages in behind the
// allocator's back, or keeps what it promised to return, fails here.
TEST(FreedMemory, LeavesTheResidentSetOncePurged) {
    const FreedShape shapes[] = {
        {"1 GiB in 1 MiB blocks", MiB, 1024, 0},
        {"large blocks", 24 * MiB, 4, 0},
        {"1 MiB blocks aligned to 256 MiB", MiB, 3, 256 * MiB},
    };
    // What the purge may leave beyond the allocator's own count, whatever
    // was freed: the test framework's own pages, and the pieces of the
    // arena's 2 MiB pages that the kernel keeps (16-30 MiB here, as much
    // after 256 MiB as after 3,000 MiB).
    constexpr std::size_t slack = 48 * MiB;
    for (const FreedShape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        velloc::platform::releaseAllFreedMemory();
        const std::size_t before = residentAnonymousBytes(), allocatorBefore = allocatorResidentBytes();
        if (before == 0 || allocatorBefore == 0)
            GTEST_SKIP() << "this system does not say what is resident";
        std::vector<void *> blocks;
        for (std::size_t i = 0; i < shape.blocks; ++i) {
            void *block = shape.alignment ? std::aligned_alloc(shape.alignment, shape.blockBytes)
                                          : std::malloc(shape.blockBytes);
            ASSERT_NE(block, nullptr);
            std::memset(block, static_cast<int>(i % 251 + 1), shape.blockBytes);
            blocks.push_back(block);
        }
        EXPECT_GE(residentAnonymousBytes(), before + shape.blockBytes * shape.blocks / 2);
        for (void *block : blocks)
            std::free(block);
        velloc::platform::releaseAllFreedMemory();
        const std::size_t after = residentAnonymousBytes(), allocatorAfter = allocatorResidentBytes();
        const std::size_t allocatorGrowth =
            allocatorAfter > allocatorBefore ? allocatorAfter - allocatorBefore : 0;
        EXPECT_LE(allocatorGrowth, slack);
        EXPECT_LE(after, before + allocatorGrowth + slack)
            << "resident " << after / MiB << " MiB after, " << before / MiB << " MiB before, the allocator "
            << allocatorAfter / MiB << " MiB";
    }
}

// Run in a child under each limit (the limit must hold from the program's
// start, where its allocator is set up); the child allocates, starts a
// thread that allocates, and maps 1.5 GiB of address space, as a large
// file's mapping takes.
TEST(FreedMemory, AnAddressSpaceLimitFrom4GBUpLeavesRoomToWork) {
    if (const char *limit = std::getenv("VELLOC_TEST_UNDER_LIMIT")) {
        SCOPED_TRACE(limit);
        std::vector<void *> blocks;
        for (int i = 0; i < 64; ++i) {
            blocks.push_back(std::malloc(MiB));
            ASSERT_NE(blocks.back(), nullptr);
            std::memset(blocks.back(), 1, MiB);
        }
        bool threadAllocated = false;
        std::thread([&] {
            void *block = std::malloc(16 * MiB);
            threadAllocated = block != nullptr;
            std::free(block);
        }).join();
        EXPECT_TRUE(threadAllocated);
        constexpr std::size_t mapped = std::size_t{1536} * MiB;
        void *map = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        if (map != MAP_FAILED)
            ::munmap(map, mapped);
        for (void *block : blocks)
            std::free(block);
        return;
    }
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // Limits in KiB as `ulimit -v` takes them; 0 is none.
    const std::uint64_t limits[] = {4'000'000, 67'108'864, 67'200'000, 68'000'000, 0};
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &own), 0);
    for (const std::uint64_t kib : limits) {
        SCOPED_TRACE(kib);
        const rlimit limit{kib ? kib * 1024 : RLIM_INFINITY, kib ? kib * 1024 : RLIM_INFINITY};
        if (own.rlim_max != RLIM_INFINITY &&
            (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > own.rlim_max))
            continue; // this process may not raise its own limit that far
        // Made before the fork: the child only sets its limit and starts anew.
        const std::string marker = "VELLOC_TEST_UNDER_LIMIT=" + std::to_string(kib);
        std::vector<char *> environment;
        for (char **variable = environ; *variable; ++variable)
            environment.push_back(*variable);
        environment.push_back(const_cast<char *>(marker.c_str()));
        environment.push_back(nullptr);
        char filter[] = "--gtest_filter=FreedMemory.AnAddressSpaceLimitFrom4GBUpLeavesRoomToWork";
        char *argv[] = {self, filter, nullptr};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(126);
            ::execve(self, argv, environment.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
