// The owning descriptor: each descriptor it takes is closed once, by its last
// owner, and never after release().
#include "Corvane/storage/base/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <utility>

using corvane::UniqueFd;

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Two fresh descriptors, the ends of a pipe.
std::pair<int, int> twoDescriptors() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return {ends[0], ends[1]};
}

} // namespace

TEST(UniqueFd, ClosesOnceByItsLastOwner) {
    auto [a, b] = twoDescriptors();
    {
        UniqueFd first(a);
        EXPECT_TRUE(first);
        EXPECT_EQ(first.get(), a);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(first.get(), -1);
        EXPECT_EQ(second.get(), a);
        UniqueFd third(b);
        third = std::move(second); // closes b, takes a
        EXPECT_FALSE(isOpen(b));
        EXPECT_TRUE(isOpen(a));
    }
    EXPECT_FALSE(isOpen(a));
}

TEST(UniqueFd, ReleaseResetAndClose) {
    auto [a, b] = twoDescriptors();
    UniqueFd held(a);
    EXPECT_EQ(held.release(), a);
    EXPECT_EQ(held.release(), -1);
    held.reset(); // nothing held: closes nothing
    EXPECT_TRUE(isOpen(a));

    held.reset(a);
    held.reset(b); // closes a
    EXPECT_FALSE(isOpen(a));
    EXPECT_TRUE(held.close());
    EXPECT_FALSE(isOpen(b));
    EXPECT_FALSE(held);
    EXPECT_TRUE(held.close()) << "nothing left to close";

    UniqueFd failedOpen(::open("/nonexistent/velloc", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(failedOpen);
    EXPECT_EQ(failedOpen.get(), -1);
}
