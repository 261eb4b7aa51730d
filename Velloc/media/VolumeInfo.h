#pragma once
// What the media check needs to know about the volume that holds a folder:
// whether it is on this machine and whether it compares names without letter
// case. An interface, so that tests can describe volumes without mounting any.
#include <optional>

namespace velloc {

class VolumeInfo {
  public:
    virtual ~VolumeInfo() = default;
    // Whether the volume holding the open folder `folderFd` is local; none
    // when that cannot be told.
    virtual std::optional<bool> isLocal(int folderFd) const = 0;
    // Whether names in the open folder `folderFd` compare without letter case;
    // none when that cannot be told.
    virtual std::optional<bool> namesCaseInsensitive(int folderFd) const = 0;
};

// The machine's own answer: the file-system type from `fstatfs`, looked up in
// a table of known types, and for the types that can fold case per folder
// (ext4, f2fs), the folder's case-folding flag.
class SystemVolumeInfo final : public VolumeInfo {
  public:
    std::optional<bool> isLocal(int folderFd) const override;
    std::optional<bool> namesCaseInsensitive(int folderFd) const override;
};

} // namespace velloc
