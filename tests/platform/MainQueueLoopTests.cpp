// What a desktop event loop reads of the main queue to run it: whether work
// is due, how long until the next timer, and a wake-up on every post.
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace velloc::platform {
namespace {

TEST(MainQueueLoopTest, DueWorkAndTheNextTimerFollowPostsTimersAndTime) {
    VirtualClock clock;
    MainQueue queue(clock);
    int wakes = 0;
    queue.setWakeHandler([&wakes] { ++wakes; });
    EXPECT_FALSE(queue.hasDueWork());
    EXPECT_TRUE(std::isinf(queue.secondsUntilNextTimer()));

    int ran = 0;
    queue.schedule(2, [&ran] { ++ran; });
    EXPECT_EQ(wakes, 1) << "a new timer may be due before the loop's current wait ends";
    EXPECT_FALSE(queue.hasDueWork());
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimer(), 2);

    clock.set(3);
    EXPECT_TRUE(queue.hasDueWork());
    EXPECT_DOUBLE_EQ(queue.secondsUntilNextTimer(), 0) << "an overdue timer is due now";
    queue.runPending();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(queue.hasDueWork());

    // Work posted from another thread wakes the loop and is due at once.
    std::thread poster([&queue, &ran] { queue.post([&ran] { ++ran; }); });
    poster.join();
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(queue.hasDueWork());
    queue.runPending();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue.hasDueWork());
}

} // namespace
} // namespace velloc::platform
