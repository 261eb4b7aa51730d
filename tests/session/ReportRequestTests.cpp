// Request ids are unique across threads and start at 1, and a result counts
// only while its request is the tracker's current one.
#include "Velloc/session/ReportRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace velloc;

namespace {

TEST(ReportRequest, ConcurrentStartsGetDistinctIdsFromOne) {
    constexpr std::size_t threadCount = 8;
    constexpr std::size_t perThread = 10000;
    ReportRequestCounter counter;
    std::vector<std::vector<std::uint64_t>> ids(threadCount);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ReportRequestTracker tracker;
            ids[t].reserve(perThread);
            for (std::size_t i = 0; i < perThread; ++i)
                ids[t].push_back(startReportRequest(tracker, "/Volumes/Delivery/Reel 1.aaf", counter).id);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::vector<std::uint64_t> all;
    for (const auto &list : ids) {
        // Each thread sees its own ids rise.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), threadCount * perThread);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), threadCount * perThread);
}

TEST(ReportRequest, OnlyTheCurrentRequestsResultsCount) {
    ReportRequestTracker tracker;
    EXPECT_FALSE(tracker.current);
    const ReportRequest first = startReportRequest(tracker, "/Volumes/Delivery/Reel 1.aaf");
    EXPECT_EQ(tracker.current, first);
    const ReportRequest copy = first;
    EXPECT_EQ(copy, first);

    // The same file again: a new id, a request unequal to the first, which
    // is no longer current.
    const ReportRequest second = startReportRequest(tracker, "/Volumes/Delivery/Reel 1.aaf");
    EXPECT_GT(second.id, first.id);
    EXPECT_NE(second, first);
    EXPECT_EQ(tracker.current, second);
    EXPECT_NE(tracker.current, first);

    // Equal only when id, location and start time all agree.
    ReportRequest other = second;
    other.url = "/Volumes/Delivery/Reel 2.aaf";
    EXPECT_NE(other, second);
    other = second;
    other.startedAt += std::chrono::nanoseconds(1);
    EXPECT_NE(other, second);
}

} // namespace
