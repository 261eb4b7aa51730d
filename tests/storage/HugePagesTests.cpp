// The huge-page hint marks only the whole 2 MiB pages inside a buffer: the
// memory on either side of it keeps its own advice.
#include "Corvane/storage/base/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/mman.h>

using namespace corvane;

namespace {

constexpr std::uintptr_t MiB = std::uintptr_t{1} << 20;

// Whether the mapping that holds `address` carries the huge-page advice.
bool advisedHuge(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        // A mapping's first line is its address range; its fields follow.
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = address >= begin && address < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.find(" hg") != std::string::npos;
    }
    return false;
}

} // namespace

TEST(HugePages, OnlyWholePagesInsideTheBufferAreAdvised) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    // Twelve MiB, the buffer starting just past the first 2 MiB boundary.
    const std::size_t mapped = 12 * MiB;
    void *map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    const auto base = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t boundary = (base + 2 * MiB - 1) & ~(2 * MiB - 1);
    const std::uintptr_t start = boundary + 1;
    const std::size_t bytes = 6 * MiB;

    adviseHugePages(reinterpret_cast<const void *>(start), bytes);
    EXPECT_FALSE(advisedHuge(boundary)) << "the page the buffer starts inside";
    EXPECT_TRUE(advisedHuge(boundary + 2 * MiB));
    EXPECT_TRUE(advisedHuge(boundary + 4 * MiB - 1));
    EXPECT_FALSE(advisedHuge(boundary + 6 * MiB)) << "the page the buffer ends inside";

    // Too small to hold a whole page, empty, or absent: nothing is advised.
    adviseHugePages(reinterpret_cast<const void *>(boundary + 6 * MiB), 2 * MiB - 1);
    adviseHugePages(reinterpret_cast<const void *>(boundary + 6 * MiB), 0);
    adviseHugePages(nullptr, 4 * MiB);
    EXPECT_FALSE(advisedHuge(boundary + 6 * MiB));
    ::munmap(map, mapped);
}
