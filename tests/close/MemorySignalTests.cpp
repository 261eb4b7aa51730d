/*
 * Covers the signal names, the packing of two 32-bit words into one state, and the in-memory
 * transport that tests use in place of a real one. A post records the state and queues a delivery;
 * the handler runs when the main queue does. The free functions postSignal and observeSignal go
 * through one installed transport shared by the whole process.
 */
#include "quicklook-close/DarwinSignal.h"

#include <gtest/gtest.h>

using namespace velloc::DarwinSignal;
using velloc::platform::MainQueue;
using velloc::platform::VirtualClock;

TEST(SignalNames, NamesAndStates) {
    EXPECT_EQ(signalName(Kind::alive), "com.kestrine.velloc.qlclose.alive");
    EXPECT_EQ(signalName(Kind::capture), "com.kestrine.velloc.qlclose.capture");
    EXPECT_EQ(signalName(Kind::captured), "com.kestrine.velloc.qlclose.captured");
    EXPECT_EQ(signalName(Kind::cancel), "com.kestrine.velloc.qlclose.cancel");
    EXPECT_EQ(signalName(Kind::ready), "com.kestrine.velloc.qlclose.ready");
    for (Kind kind : allKinds)
        EXPECT_TRUE(isUsableSignalName(signalName(kind)));
    // A name has to work as a plain file name, so separators, a leading dot, double dots and
    // control characters are refused.
    for (const char *bad : {"", "a/b", "..", "a..b", ".hidden", "tab\there"})
        EXPECT_FALSE(isUsableSignalName(bad)) << bad;

    const std::uint64_t state = pairState(0xDEADBEEF, 0x01020304);
    EXPECT_EQ(state, 0xDEADBEEF01020304ull);
    EXPECT_EQ(highWord(state), 0xDEADBEEFu);
    EXPECT_EQ(lowWord(state), 0x01020304u);
}

TEST(MemoryTransport, HandlersSeeTheStateTheNameHoldsWhenTheyRun) {
    VirtualClock clock;
    MainQueue queue(clock);
    MemorySignalTransport transport;
    std::vector<std::uint64_t> seen, others;
    auto observer = transport.observe(Kind::capture, queue, [&](std::uint64_t s) { seen.push_back(s); });
    auto other = transport.observe(Kind::ready, queue, [&](std::uint64_t s) { others.push_back(s); });
    ASSERT_TRUE(observer && other);
    EXPECT_TRUE(observer->registered());

    EXPECT_TRUE(transport.post(Kind::capture, 1));
    EXPECT_TRUE(transport.post(Kind::capture, 2));
    EXPECT_TRUE(seen.empty()); // delivered on the queue, not during the post
    queue.runPending();
    // Two posts give two deliveries, but both read the state at delivery time. The 1 was already
    // replaced by 2, so a handler cannot count on seeing every value.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(transport.state(Kind::capture), 2u);
    EXPECT_EQ(transport.posted(),
              (std::vector<MemorySignalTransport::Posted>{{Kind::capture, 1}, {Kind::capture, 2}}));

    // A cancelled registration hears nothing more, not even a delivery
    // already queued.
    transport.post(Kind::capture, 3);
    observer.reset();
    queue.runPending();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(MemoryTransport, FailuresAndTheInstalledTransport) {
    VirtualClock clock;
    MainQueue queue(clock);
    // With no transport installed, posting reports false and observing gives null instead of
    // crashing.
    installTransport(nullptr);
    EXPECT_FALSE(postSignal(Kind::alive, 0));
    EXPECT_EQ(observeSignal(Kind::alive, queue, [](std::uint64_t) {}), nullptr);

    auto transport = std::make_shared<MemorySignalTransport>();
    installTransport(transport);
    int heard = 0;
    auto observer = observeSignal(Kind::alive, queue, [&](std::uint64_t) { ++heard; });
    ASSERT_TRUE(observer);
    EXPECT_TRUE(postSignal(Kind::alive, 0));
    transport->setPostsFail(true);
    EXPECT_FALSE(postSignal(Kind::alive, 0));
    transport->setRegistrationsFail(true);
    EXPECT_EQ(observeSignal(Kind::cancel, queue, [](std::uint64_t) {}), nullptr);
    queue.runPending();
    // The delivery queued before the failures were switched on still arrives, and the failed post
    // is neither delivered nor recorded.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(transport->posted().size(), 1u);
    // The installed transport is global, so it is taken out again for the tests that follow.
    installTransport(nullptr);
}
