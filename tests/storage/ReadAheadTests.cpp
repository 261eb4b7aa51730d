// Reading a mapped file's pages ahead on threads of their own: which pages a
// container reads ahead, and that no page is read once the mapping is gone
// or let go, nor past the end of a file cut meanwhile.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/cfb/FileBytes.h"
#include "support/AafWriter.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

using namespace corvane;
using namespace velloc::test;

namespace {

const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));

// Every page of a file of `size` bytes.
std::vector<std::uint64_t> everyPage(std::uint64_t size) {
    std::vector<std::uint64_t> pages;
    for (std::uint64_t at = 0; at < size; at += pageSize)
        pages.push_back(at);
    return pages;
}

// Waits (a few seconds at most) until every page given was read ahead.
bool allWarmed(const FileBytes &bytes) {
    for (int i = 0; i < 5000 && bytes.pagesWarmed() < bytes.pagesToWarm(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bytes.pagesWarmed() == bytes.pagesToWarm();
}

// A turnover whose directory and mini stream pass the floor of what is read ahead.
const Bytes &longTurnover() {
    static const Bytes bytes = [] {
        ParserFixture fixture;
        fixture.clips = 2500;
        return parserFixtureBytes(fixture);
    }();
    return bytes;
}

} // namespace

// A mapped container reads ahead the pages of its directory and of its mini
// stream, each once, in their chains' order; a container read with pread or
// from memory, or one whose pages stay under the floor, reads nothing ahead.
TEST(ReadAhead, AContainersDirectoryAndMiniStreamWhenMapped) {
    TempAafFile file(longTurnover());
    auto mapped = CompoundFile::open(file.path(), nullptr, FileBytes::Access::map);
    // Sectors that follow one another in one page make one page to read.
    std::vector<std::uint64_t> expected;
    for (const auto *chain : {&mapped->dirFATChain(), &mapped->miniStreamChain()})
        for (const std::uint32_t sector : *chain)
            if (const std::uint64_t page =
                    ((std::uint64_t{sector} + 1) * mapped->sectorSize()) & ~(pageSize - 1);
                expected.empty() || expected.back() != page)
                expected.push_back(page);
    ASSERT_GE(expected.size() * pageSize, FileBytes::warmFloorBytes);
    const FileBytes &bytes = *mapped->fileBytes();
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_EQ(bytes.pagesToWarm(), expected.size());
        EXPECT_TRUE(allWarmed(bytes));
    }

    EXPECT_EQ(CompoundFile::open(file.path(), nullptr, FileBytes::Access::pread)->fileBytes()->pagesToWarm(),
              0u);
    EXPECT_EQ(CompoundFile::openBytes(longTurnover())->fileBytes()->pagesToWarm(), 0u);
    ParserFixture small;
    small.clips = 20;
    TempAafFile smallFile(parserFixtureBytes(small));
    EXPECT_EQ(
        CompoundFile::open(smallFile.path(), nullptr, FileBytes::Access::map)->fileBytes()->pagesToWarm(),
        0u);
}

// Dropping a file, or letting its pages go, while its pages are read ahead
// stops the reading first: nothing is read from an unmapped region (which
// would end the process), and nothing after the release.
TEST(ReadAhead, StopsBeforeTheMappingGoesOrIsLetGo) {
    constexpr std::size_t size = 8 << 20;
    const Bytes original = patternBytes(size, 1);
    TempAafFile file(original);
    for (int round = 0; round < 20; ++round) {
        auto bytes = FileBytes::open(file.path(), FileBytes::Access::map);
        bytes->warmPages(everyPage(size), 0);
        // Dropped while the threads are at it, not before they started.
        for (int i = 0; i < 1000 && bytes->pagesWarmed() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    auto bytes = FileBytes::open(file.path(), FileBytes::Access::map);
    bytes->warmPages(everyPage(size), 0);
    bytes->releaseResidentPages();
    const std::size_t afterRelease = bytes->pagesWarmed();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bytes->pagesWarmed(), afterRelease);
    Bytes read(size);
    bytes->copy(0, size, read.data());
    EXPECT_EQ(read, original);
}

// A file cut after it was mapped, then read ahead: the threads meet its new
// end, the process goes on, the bytes past the end read as zeros and the
// file says it shrank.
TEST(ReadAhead, AFileCutBeforeItsPagesAreReadAhead) {
    constexpr std::size_t size = 4 << 20, kept = 5000;
    const Bytes original = patternBytes(size, 1);
    TempAafFile file(original);
    auto bytes = FileBytes::open(file.path(), FileBytes::Access::map);
    ASSERT_EQ(::truncate(file.path().c_str(), static_cast<off_t>(kept)), 0);
    bytes->warmPages(everyPage(size), 0);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_TRUE(allWarmed(*bytes));
    }
    Bytes read(size);
    bytes->copy(0, size, read.data());
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + kept, original.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 8192, read.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(bytes->shrankWhileRead());
}
