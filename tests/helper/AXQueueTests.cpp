// The helper's accessibility thread against its main queue: questions for the
// main queue are answered there, and a helper that quits while such a
// question waits still ends.
#include "quicklook-helper/HelperApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace velloc::helper {
namespace {

TEST(ThreadAXQueue, QuestionsAreAnsweredOnTheMainQueueOrNoOnceItHasStopped) {
    platform::SteadyClock clock;
    platform::MainQueue main(clock);

    // Answered while the main queue runs.
    {
        ThreadAXQueue ax(main);
        std::promise<bool> got;
        ax.async([&] { got.set_value(ax.askMain([] { return true; })); });
        auto answer = got.get_future();
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            main.runPending();
        EXPECT_TRUE(answer.get());
    }

    // The main queue no longer runs (the helper is quitting) while the
    // accessibility thread waits for its answer: destroying the queue ends
    // the wait with "no" instead of blocking the join for ever.
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    auto ax = std::make_unique<ThreadAXQueue>(main);
    ax->async([&] {
        asking = true;
        answer = ax->askMain([] { return true; }) ? 1 : 0;
    });
    while (!asking)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto destroyed = std::async(std::launch::async, [&] { ax.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the accessibility thread was never released";
    EXPECT_EQ(answer, 0);
}

} // namespace
} // namespace velloc::helper
