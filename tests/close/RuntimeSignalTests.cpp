/*
 * Exercises the transport that carries signals between processes through files in a private
 * folder. A post stores the state under the signal's name and raises its generation, and observers
 * hear of it on their main queue. The tests check the stored form, the folders and links that are
 * refused, when an observer starts and stops hearing, and a full exchange with a forked child.
 * Deliveries arrive in real time, so they are awaited with runUntil.
 */
#include "CloseTestSupport.h"
#include "quicklook-close/RuntimeSignals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velloc::DarwinSignal;
using velloc::platform::MainQueue;
using velloc::platform::SteadyClock;
namespace fs = std::filesystem;

namespace {

// Mode 0700 matters: a folder that others can write to is refused by create, as a later test
// shows.
fs::path privateFolder(const velloc::test::ScopedConfigHome &home) {
    const fs::path folder = home.folder() / "signals";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// Runs what reaches the queue until `done` holds; a generous watchdog ends a
// hang as a failure rather than a stuck test.
template <class Done> bool runUntil(MainQueue &queue, Done done) {
    // 12000 rounds with a pause of 5 ms come to at least 60 seconds. The condition is tested after
    // the queue has run, so it sees the work of the same round.
    for (int round = 0; round < 12000; ++round) {
        queue.runPending();
        if (done())
            return true;
        ::usleep(5000);
    }
    return false;
}

} // namespace

TEST(RuntimeSignals, PostStoresStateAndGenerationPerName) {
    velloc::test::ScopedConfigHome home;
    const fs::path folder = privateFolder(home);
    auto transport = RuntimeSignalTransport::create(folder);
    ASSERT_TRUE(transport);
    // A name that nobody has posted yet reads as generation 0, which tells it apart from a posted
    // state of 0.
    EXPECT_EQ(readStoredSignal(folder, signalName(Kind::ready))->generation, 0u);
    EXPECT_TRUE(transport->post(Kind::ready, 0x1234567800000042ull));
    EXPECT_TRUE(transport->post(Kind::ready, 7));
    auto stored = readStoredSignal(folder, signalName(Kind::ready));
    ASSERT_TRUE(stored);
    // Only the last state is kept, while the generation counts both posts.
    EXPECT_EQ(stored->state, 7u);
    EXPECT_EQ(stored->generation, 2u);
    struct stat st {};
    ASSERT_EQ(::stat((folder / signalName(Kind::ready)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A name with a slash is refused, so reading cannot leave the folder.
    EXPECT_FALSE(readStoredSignal(folder, "../escape"));
}

TEST(RuntimeSignals, RefusesFoldersAndFilesOthersControl) {
    velloc::test::ScopedConfigHome home;
    // The umask may take bits away from mkdir's mode, so chmod sets 0777 afterwards to make the
    // folder truly open to all.
    const fs::path open = home.folder() / "open";
    ::mkdir(open.c_str(), 0777);
    ::chmod(open.c_str(), 0777);
    EXPECT_FALSE(RuntimeSignalTransport::create(open));
    const fs::path folder = privateFolder(home);
    // The target is an acceptable folder, so the refusal is due to the link itself.
    fs::create_symlink(folder, home.folder() / "link");
    EXPECT_FALSE(RuntimeSignalTransport::create(home.folder() / "link"));

    // A link planted under a signal's name is neither followed nor written.
    std::ofstream(home.folder() / "victim") << "keep";
    fs::create_symlink(home.folder() / "victim", folder / signalName(Kind::cancel));
    // The planted link does not stop the transport from being created; only the post to that name
    // fails.
    auto transport = RuntimeSignalTransport::create(folder);
    ASSERT_TRUE(transport);
    EXPECT_FALSE(transport->post(Kind::cancel, 1));
    std::ifstream victim(home.folder() / "victim");
    std::string text;
    victim >> text;
    EXPECT_EQ(text, "keep");
}

TEST(RuntimeSignals, ObserverSeesLaterPostsOnlyAndStopsWhenCancelled) {
    velloc::test::ScopedConfigHome home;
    const fs::path folder = privateFolder(home);
    auto transport = RuntimeSignalTransport::create(folder);
    ASSERT_TRUE(transport);
    transport->post(Kind::capture, 1); // before anyone listens
    SteadyClock clock;
    MainQueue queue(clock);
    std::vector<std::uint64_t> seen;
    auto observer = transport->observe(Kind::capture, queue, [&](std::uint64_t s) { seen.push_back(s); });
    ASSERT_TRUE(observer);
    transport->post(Kind::alive, 0); // another name
    transport->post(Kind::capture, 2);
    ASSERT_TRUE(runUntil(queue, [&] { return !seen.empty(); }));
    // The 1 was stored before the observer registered and is not replayed, and the post to another
    // name does not reach this handler.
    EXPECT_EQ(seen, std::vector<std::uint64_t>{2});

    observer.reset();
    transport->post(Kind::capture, 3);
    // The wake-ups of the last post have drained once a later post arrived.
    bool last = false;
    auto marker = transport->observe(Kind::cancel, queue, [&](std::uint64_t) { last = true; });
    transport->post(Kind::cancel, 9);
    ASSERT_TRUE(runUntil(queue, [&] { return last; }));
    EXPECT_EQ(seen, std::vector<std::uint64_t>{2});
}

TEST(RuntimeSignals, TwoProcessesExchangeEverySignal) {
    velloc::test::ScopedConfigHome home;
    const fs::path folder = privateFolder(home);
    // The child answers each capture, cancel and ready with "captured" and a
    // value that shows which one it saw; it announces itself with "alive".
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Failure is assumed until the ready signal sets 0. The inner block destroys the queue and
        // transport before _exit, which runs no destructors. That also keeps the child's copy of
        // home from deleting the folder the parent still uses.
        int status = 1;
        {
            auto transport = RuntimeSignalTransport::create(folder);
            SteadyClock clock;
            MainQueue queue(clock);
            std::vector<std::unique_ptr<Observer>> observers;
            if (transport) {
                for (Kind kind : {Kind::capture, Kind::cancel, Kind::ready})
                    observers.push_back(transport->observe(kind, queue, [&, kind](std::uint64_t state) {
                        // The kind's number is added to show which handler answered: capture adds
                        // 1, cancel 3 and ready 4. The kind is captured by value because the loop
                        // variable changes.
                        transport->post(Kind::captured, state + static_cast<std::uint64_t>(kind));
                        if (kind == Kind::ready) {
                            status = 0;
                            queue.quit();
                        }
                    }));
                // Announced only after the observers are registered, so a capture sent in reply
                // cannot come too early.
                transport->post(Kind::alive, 0);
                // Ends the child if ready never comes, for example when the parent's test has
                // already failed; status then stays 1.
                queue.schedule(60, [&] { queue.quit(); });
                queue.run();
            }
            observers.clear();
        }
        ::_exit(status);
    }

    auto transport = RuntimeSignalTransport::create(folder);
    ASSERT_TRUE(transport);
    SteadyClock clock;
    MainQueue queue(clock);
    bool alive = false;
    std::vector<std::uint64_t> answers;
    // Registering comes before the stored generation is read. An announcement made earlier is
    // found in the file, and a later one reaches the handler, so neither order loses it.
    auto aliveObserver = transport->observe(Kind::alive, queue, [&](std::uint64_t) { alive = true; });
    auto capturedObserver =
        transport->observe(Kind::captured, queue, [&](std::uint64_t state) { answers.push_back(state); });
    // The child may have announced itself before the parent listened.
    alive = readStoredSignal(folder, signalName(Kind::alive))->generation > 0;
    ASSERT_TRUE(runUntil(queue, [&] { return alive; }));

    const std::uint64_t capture = pairState(0xCAFE0001u, 0x8DD29E20u);
    ASSERT_TRUE(transport->post(Kind::capture, capture));
    // Each answer is awaited before the next post. All answers share one name, which stores just
    // one state, so a quick second answer could replace the first.
    ASSERT_TRUE(runUntil(queue, [&] { return answers.size() == 1; }));
    ASSERT_TRUE(transport->post(Kind::cancel, 0xCAFE0001u));
    ASSERT_TRUE(runUntil(queue, [&] { return answers.size() == 2; }));
    const std::uint64_t ready = pairState(0xCAFE0001u, 4242);
    ASSERT_TRUE(transport->post(Kind::ready, ready));
    ASSERT_TRUE(runUntil(queue, [&] { return answers.size() == 3; }));
    // The cancel answer, for example, is 0xCAFE0001 + 3 = 0xCAFE0004.
    EXPECT_EQ(answers, (std::vector<std::uint64_t>{capture + 1, 0xCAFE0001u + 3, ready + 4}));

    int status = -1;
    // Collects the child so no zombie remains, and its exit code 0 proves that its ready handler
    // ran.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
