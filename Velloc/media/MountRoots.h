#pragma once
// The folders under which this desktop mounts removable drives and network
// shares, and how a share's folder is named in each. Debian and Ubuntu mount
// drives under /media/USER, Fedora and Arch under /run/media/USER; GNOME's
// virtual file system puts the shares it opens under /run/user/UID/gvfs, in
// folders named after server and share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

struct MountRoot {
    std::string path;
    // Share folders carry the server's and the share's names
    // ("smb-share:server=nas,share=projects"), not the share's name alone.
    bool namedByServer = false;

    bool operator==(const MountRoot &) const = default;
};

// The places tried for the current user, in order: /media/USER,
// /run/media/USER, /run/user/UID/gvfs. Without a usable user name the first
// is /media and the second is left out.
std::vector<MountRoot> desktopMountRoots();

// The folder directly under `root` where `share` is mounted, if it is: for a
// plain root, `share` itself when that folder exists; for a root named by
// server, the first folder (in name order) whose share or volume is `share`
// and whose server or host is `server` (either side may carry a domain the
// other leaves out; any server when none is known), compared without letter
// case.
std::optional<std::string> mountedShareFolder(const MountRoot &root, std::string_view share,
                                              const std::optional<std::string> &server);

// The user name a mount root is named after: $USER, else the account's name;
// none when neither is a single usable path piece.
std::optional<std::string> mountUserName();

} // namespace velloc
