#include "Velloc/media/VolumeInfo.h"

#include <array>
#include <cstdint>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

namespace velloc {

namespace {

enum class Names { caseSensitive, caseInsensitive, perFolder, unknown };

struct FileSystemType {
    std::uint64_t magic; // f_type as fstatfs reports it (linux/magic.h)
    const char *name;
    bool local;
    Names names;
};

// Known file-system types, by magic number. Network file systems are not
// local, and neither are user-space (FUSE) and 9P ones: they front network
// shares (the desktop's own among them) as often as drives, and the AAF's
// reader takes them for network volumes too. For a type missing here both
// answers are unknown.
constexpr std::array<FileSystemType, 28> fileSystemTypes{{
    {0xEF53, "ext2/ext3/ext4", true, Names::perFolder},
    {0xF2F52010, "f2fs", true, Names::perFolder},
    {0x58465342, "xfs", true, Names::caseSensitive},
    {0x9123683E, "btrfs", true, Names::caseSensitive},
    {0x01021994, "tmpfs", true, Names::caseSensitive},
    {0x858458F6, "ramfs", true, Names::caseSensitive},
    {0x794C7630, "overlayfs", true, Names::caseSensitive},
    {0x2FC12FC1, "zfs", true, Names::caseSensitive},
    {0xCA451A4E, "bcachefs", true, Names::caseSensitive},
    {0x3153464A, "jfs", true, Names::caseSensitive},
    {0x52654973, "reiserfs", true, Names::caseSensitive},
    {0x73717368, "squashfs", true, Names::caseSensitive},
    {0xE0F5E1E2, "erofs", true, Names::caseSensitive},
    {0x4D44, "vfat", true, Names::caseInsensitive},
    {0x2011BAB0, "exfat", true, Names::caseInsensitive},
    {0x5346544E, "ntfs", true, Names::caseInsensitive},
    {0x4244, "hfs", true, Names::caseInsensitive},
    {0x482B, "hfsplus", true, Names::caseInsensitive},
    {0x6969, "nfs", false, Names::caseSensitive},
    {0x517B, "smb", false, Names::caseInsensitive},
    {0xFF534D42, "cifs", false, Names::caseInsensitive},
    {0xFE534D42, "smb2", false, Names::caseInsensitive},
    {0x5346414F, "afs", false, Names::caseSensitive},
    {0x73757245, "coda", false, Names::caseSensitive},
    {0x00C36400, "ceph", false, Names::caseSensitive},
    {0x564C, "ncp", false, Names::caseInsensitive},
    {0x65735546, "fuse", false, Names::unknown},
    {0x01021997, "9p", false, Names::unknown},
}};

const FileSystemType *fileSystemOf(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return nullptr;
    // f_type is a signed word on some architectures; the magic numbers are
    // 32-bit patterns.
    auto magic = static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type));
    for (const auto &type : fileSystemTypes)
        if (type.magic == magic)
            return &type;
    return nullptr;
}

} // namespace

std::optional<bool> SystemVolumeInfo::isLocal(int folderFd) const {
    const FileSystemType *type = fileSystemOf(folderFd);
    if (!type)
        return std::nullopt;
    return type->local;
}

std::optional<bool> SystemVolumeInfo::namesCaseInsensitive(int folderFd) const {
    const FileSystemType *type = fileSystemOf(folderFd);
    if (!type)
        return std::nullopt;
    switch (type->names) {
    case Names::caseSensitive:
        return false;
    case Names::caseInsensitive:
        return true;
    case Names::perFolder: {
        // ext4 and f2fs fold case only in folders created with the flag set.
        int flags = 0;
        if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) != 0)
            return std::nullopt;
        return (flags & FS_CASEFOLD_FL) != 0;
    }
    case Names::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velloc
