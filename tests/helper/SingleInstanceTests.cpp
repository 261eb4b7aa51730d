/*
 * Checks that one helper at a time holds a given folder, and that a later launch notifies the
 * running one and steps aside. The first test calls SingleInstance::acquire three times within one
 * process; the second runs the real program twice and judges it by exit status and log text. Both
 * work in a fresh temporary folder and poll through waitFor for what happens asynchronously.
 */
#include "quicklook-helper/SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velloc::helper::SingleInstance;
namespace fs = std::filesystem;

namespace {

struct PrivateFolder {
    fs::path path;
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "velloc-helper-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~PrivateFolder() {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

template <class Done> bool waitFor(Done done) {
    // 6000 tries with 5 ms sleeps give the condition at least 30 seconds to come true.
    for (int i = 0; i < 6000; ++i) {
        if (done())
            return true;
        ::usleep(5000);
    }
    return false;
}

std::string readAll(const fs::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the helper program with its runtime and configuration folders in
// `folder`, its standard error going to `log`.
pid_t launchHelper(const fs::path &folder, const fs::path &log) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Close-on-exec drops this descriptor at the exec, while the copy dup2 makes as descriptor
        // 2 does not inherit the flag and stays open.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::execl(VELLOC_HELPER_PATH, VELLOC_HELPER_PATH, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return child;
}

} // namespace

TEST(SingleInstance, ASecondLaunchHandsOverReopen) {
    PrivateFolder folder;
    std::atomic<int> reopens{0};
    auto [role, first] = SingleInstance::acquire(folder.path, [&] { ++reopens; });
    ASSERT_EQ(role, SingleInstance::Role::primary);
    auto [secondRole, second] = SingleInstance::acquire(folder.path, [] {});
    EXPECT_EQ(secondRole, SingleInstance::Role::handedOver);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(waitFor([&] { return reopens == 1; }));
    struct stat st {};
    ASSERT_EQ(::lstat((folder.path / "velloc-quicklook-helper.socket").c_str(), &st), 0);
    // 077 covers the group and other bits: 0600 passes, 0660 would leave 060.
    EXPECT_EQ(st.st_mode & 077, 0u);

    first.reset(); // the lock is free again
    auto [thirdRole, third] = SingleInstance::acquire(folder.path, [] {});
    EXPECT_EQ(thirdRole, SingleInstance::Role::primary);
}

TEST(SingleInstance, TheProgramRunsOncePerUser) {
    PrivateFolder folder;
    ::chmod(folder.path.c_str(), 0700);
    const fs::path firstLog = folder.path / "first.log", secondLog = folder.path / "second.log";
    const pid_t first = launchHelper(folder.path, firstLog);
    // Without this wait the two launches could race for the primary role.
    ASSERT_TRUE(waitFor([&] { return readAll(firstLog).find("helper service ready") != std::string::npos; }))
        << readAll(firstLog);
    const pid_t second = launchHelper(folder.path, secondLog);
    int status = -1;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(secondLog).find("helper launched"), std::string::npos) << readAll(secondLog);
    // With WNOHANG, 0 means the child has not changed state; its pid would mean it had ended.
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first helper keeps running";
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    EXPECT_NE(readAll(firstLog).find("helper service ready observers=3 alivePosted=true"), std::string::npos)
        << readAll(firstLog);
}
