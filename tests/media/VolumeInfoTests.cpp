#include "MediaTree.h"

#include "Corvane/storage/base/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace velloc {
namespace {

// The machine's folders of the common local types answer both questions:
// local, and names with letter case (ext4 through the folder's case-folding
// flag, which a fresh folder does not have).
TEST(VolumeInfo, CommonLocalFileSystemsAreKnown) {
    test::MediaTree tree;
    constexpr long ext4 = 0xEF53, tmpfs = 0x01021994;
    SystemVolumeInfo volumes;
    int checked = 0;
    for (const std::string &folder : {tree.root().string(), std::string("/dev/shm")}) {
        const corvane::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            continue;
        struct statfs info {};
        ASSERT_EQ(::fstatfs(fd.get(), &info), 0);
        if (info.f_type == ext4 || info.f_type == tmpfs) {
            EXPECT_EQ(volumes.isLocal(fd.get()), true) << folder;
            EXPECT_EQ(volumes.namesCaseInsensitive(fd.get()), false) << folder;
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "no ext4 or tmpfs folder here";
}

} // namespace
} // namespace velloc
