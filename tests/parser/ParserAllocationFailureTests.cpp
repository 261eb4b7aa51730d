// An allocation that fails anywhere while a file is read, in the caller or in the
// parse task, still yields an outcome, and the parser stays usable: no
// exception escapes and the lock is never left held.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "support/CfbWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// When armed, the countdown-th allocation after arming fails once.
std::atomic<long> allocationCountdown{0};
std::atomic<bool> allocationFailed{false};

void *allocate(std::size_t size) {
    long left = allocationCountdown.load(std::memory_order_relaxed);
    if (left > 0 && allocationCountdown.fetch_sub(1) == 1) {
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size) {
    return allocate(size);
}
void *operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}

using namespace corvane;

TEST(ParserAllocationFailure, EveryFailedAllocationBecomesAnOutcome) {
    auto dir = std::filesystem::temp_directory_path() / ("corvane-alloc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = (dir / "Mix.aaf").string();
    {
        velloc::test::CfbWriter w;
        w.addStream(velloc::test::CfbWriter::root, "stream", velloc::test::patternBytes(100));
        auto bytes = w.build().bytes;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    AAFNativeParser parser;
    auto baseline = parser.inspect(file).get();
    int failuresSeen = 0;
    for (long k = 1; k < 100000; k = k < 64 ? k + 1 : k * 5 / 4) {
        allocationFailed = false;
        allocationCountdown = k;
        AAFInspectionOutcome outcome = parser.inspect(file).get();
        allocationCountdown = 0;
        if (!allocationFailed) {
            // Past the last allocation of a run: the same outcome as without failures.
            EXPECT_EQ(outcome.kind(), baseline.kind());
            break;
        }
        ++failuresSeen;
        if (outcome.kind() == AAFInspectionOutcome::Case::internalFailure) {
            EXPECT_EQ(outcome.internalFailureReason()->rfind("parse", 0), 0u)
                << *outcome.internalFailureReason();
        }
        // The lock was released whatever happened.
        EXPECT_FALSE(parser._testingHasDocument(AAFDocumentToken("none")));
    }
    EXPECT_GT(failuresSeen, 10);
    RecordProperty("failures", failuresSeen);
    std::filesystem::remove_all(dir);
}
