/*
 * Checks that a process counts as genuine only while it lives, belongs to this user and runs the
 * expected program. Real children running sleep are started by spawn and must be ended by reap,
 * since sleep would otherwise go on for 600 seconds.
 */
#include "quicklook-close/CloseProtocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velloc::QuickLookClose;

namespace {

// A child that runs `program` until killed, optionally as another user.
pid_t spawn(const char *program, std::optional<uid_t> asUser = std::nullopt) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it.
        if (asUser && (::setgid(*asUser) != 0 || ::setuid(*asUser) != 0))
            ::_exit(126);
        ::execl(program, program, "600", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Wait until the child runs the program rather than a copy of this one.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    std::error_code ec;
    // The link in /proc shows a resolved path, so program must be resolved too. The wait gives up
    // after 2000 rounds of about a millisecond.
    for (int i = 0; i < 2000 && std::filesystem::read_symlink(exe, ec) != std::filesystem::path(program); ++i)
        ::usleep(1000);
    return child;
}

// Waiting after the kill removes the zombie, so the process id no longer names anything.
void reap(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace

TEST(GenuineProcess, OnlyALiveProcessOfThisUserRunningTheProgram) {
    const char *program = "/bin/sleep";
    const std::filesystem::path resolved = std::filesystem::canonical(program);
    const pid_t child = spawn(resolved.c_str());
    EXPECT_TRUE(isGenuineProcess(child, resolved));
    EXPECT_FALSE(isGenuineProcess(child, "/bin/cat")) << "another program";
    EXPECT_FALSE(isGenuineProcess(::getpid(), resolved)) << "this test is not that program";
    reap(child);
    EXPECT_FALSE(isGenuineProcess(child, resolved)) << "an ended process";
    // Zero and negative ids mean process groups to calls such as kill, so they must not pass as a
    // process.
    EXPECT_FALSE(isGenuineProcess(0, resolved));
    EXPECT_FALSE(isGenuineProcess(-1, resolved));
    // Next to this test binary there is no application, so nothing passes.
    EXPECT_FALSE(isGenuineAppProcess(::getpid()));
}

TEST(GenuineProcess, AnotherUsersProcessIsNotGenuine) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    const std::filesystem::path resolved = std::filesystem::canonical("/bin/sleep");
    const pid_t child = spawn(resolved.c_str(), 65534);
    // The program is the right one and still running, so only the owner can make this false.
    EXPECT_FALSE(isGenuineProcess(child, resolved));
    reap(child);
}
