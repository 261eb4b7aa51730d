// Background work gives each thread back when its work ends and waits for
// the work still running when it goes; the locale decides the default paper.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace velloc::platform {
namespace {

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Waits (a long while at most) until `done` holds.
template <class Predicate> bool eventually(Predicate done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(ThreadBackgroundWorkTest, FinishedWorkKeepsNoThread) {
    const std::size_t before = threadCount();
    ThreadBackgroundWork background;
    std::atomic<int> ran{0};
    for (int i = 0; i < 30; ++i)
        background.run([&ran] { ++ran; });
    ASSERT_TRUE(eventually([&] { return background.runningCount() == 0; }));
    EXPECT_EQ(ran.load(), 30);
    EXPECT_TRUE(eventually([&] { return threadCount() <= before; }))
        << threadCount() << " threads after 30 finished pieces of work, " << before << " before";
}

TEST(ThreadBackgroundWorkTest, GoingWaitsForWorkStillRunning) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // What the work holds is gone before the wait ends.
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    {
        ThreadBackgroundWork background;
        background.run([&release, &finished, held = std::move(held)] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
        });
        EXPECT_EQ(background.runningCount(), 1u);
        std::thread([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release = true;
        }).detach();
    }
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(watch.expired());
}

// A thread's own ending (its thread-local state going, as a library's
// per-thread cache does) is over before the object is gone, so a program
// that exits next never finds it half done.
struct SlowThreadEnd {
    std::atomic<bool> *ended = nullptr;
    ~SlowThreadEnd() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ended)
            *ended = true;
    }
};

TEST(ThreadBackgroundWorkTest, GoingWaitsForTheThreadsToEnd) {
    static std::atomic<bool> ended{false};
    {
        ThreadBackgroundWork background;
        background.run([] {
            thread_local SlowThreadEnd local;
            local.ended = &ended;
        });
    }
    EXPECT_TRUE(ended.load());
}

TEST(PaperSizeTest, TheLocaleDecides) {
    struct Case {
        const char *locale;
        PaperSize paper;
    };
    // Whether or not the locales are installed, the country decides.
    const Case cases[] = {
        {"C", PaperSize::a4()},
        {"POSIX", PaperSize::a4()},
        {"en_US.UTF-8", PaperSize::letter()},
        {"en_CA.UTF-8", PaperSize::letter()},
        {"fr_CA", PaperSize::letter()},
        {"es_MX.UTF-8", PaperSize::letter()},
        {"en_GB.UTF-8", PaperSize::a4()},
        {"de_DE.UTF-8", PaperSize::a4()},
        {"ja_JP.UTF-8", PaperSize::a4()},
        {"nonsense", PaperSize::a4()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(localeDefaultPaperSize(c.locale), c.paper) << c.locale;
}

} // namespace
} // namespace velloc::platform
