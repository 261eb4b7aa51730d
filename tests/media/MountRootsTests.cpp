/*
 * Checks how the mount roots of a desktop are listed and how a recorded share name, with or
 * without its server, is matched to a folder under one of them. The first test changes the process
 * environment and puts it back; the second builds a scratch tree and runs a table of lookups
 * against it.
 */
#include "MediaTree.h"

#include "Velloc/media/MountRoots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace velloc {
namespace {

TEST(MountRoots, TheDesktopsPlacesInOrder) {
    const char *saved = std::getenv("USER");
    // Copied into a string before setenv, because the pointer from getenv may no longer hold the
    // old value once the variable is changed.
    const std::optional<std::string> savedUser = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("USER", "editor", 1);
    const std::string gvfs = "/run/user/" + std::to_string(::getuid()) + "/gvfs";
    // The vector comparison fixes the order as well as the content, and the flag is true for the
    // gvfs root alone.
    EXPECT_EQ(desktopMountRoots(),
              (std::vector<MountRoot>{{"/media/editor", false}, {"/run/media/editor", false}, {gvfs, true}}));
    // EXPECT_EQ does not leave the test on failure, so this restore still runs. A variable that
    // was unset is removed again, not left empty.
    if (savedUser)
        ::setenv("USER", savedUser->c_str(), 1);
    else
        ::unsetenv("USER");
}

// Drives sit in a folder of their own name; the desktop's network shares in
// a folder named after server and share, which letter case and a domain left
// out of the recorded server name do not hide.
TEST(MountRoots, ShareFoldersAreFoundByNameOrByServerAndShare) {
    test::MediaTree tree;
    tree.folder("media/Projects");
    tree.folder("gvfs/smb-share:server=nas.studio.local,share=projects");
    tree.folder("gvfs/afp-volume:host=mac.local,user=ed,volume=Archive");
    tree.folder("gvfs/smb-share:server=other,share=a%2cb");
    tree.file("gvfs/smb-share:server=nas,share=notafolder");
    const MountRoot plain{tree.path("media"), false};
    const MountRoot gvfs{tree.path("gvfs"), true};
    struct Row {
        const char *what;
        MountRoot root;
        std::string share;
        std::optional<std::string> server;
        std::optional<std::string> folder;
    };
    // The ".." row must find nothing although the parent of media does exist in the tree. "NAS"
    // finds "nas.studio.local" and "backup" finds nothing, so a given server has to agree, while a
    // missing one lets the share name decide alone.
    const std::vector<Row> rows{
        {"a drive by its name", plain, "Projects", std::nullopt, "Projects"},
        {"a drive that is not there", plain, "Other", std::nullopt, std::nullopt},
        {"a share leaving the root", plain, "..", std::nullopt, std::nullopt},
        {"a share by server and share", gvfs, "Projects", "NAS",
         "smb-share:server=nas.studio.local,share=projects"},
        {"a share of another server", gvfs, "Projects", "backup", std::nullopt},
        {"a share without a known server", gvfs, "projects", std::nullopt,
         "smb-share:server=nas.studio.local,share=projects"},
        {"a volume by host", gvfs, "archive", "mac", "afp-volume:host=mac.local,user=ed,volume=Archive"},
        {"an escaped comma", gvfs, "a,b", "other", "smb-share:server=other,share=a%2cb"},
        {"a file is no mounted share", gvfs, "notafolder", "nas", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(mountedShareFolder(row.root, row.share, row.server), row.folder);
    }
}

} // namespace
} // namespace velloc
