#include "MediaTree.h"

#include "Velloc/media/PathText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace velloc {
namespace {

std::string repeated(const std::string &piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "/" : "") + piece;
    return out;
}

// Resolution from the top, one piece at a time on what is already resolved:
// the same answer the system's realpath gives for the part that exists, with
// the rest appended as written.
TEST(PathText, ResolvedPathFollowsLinksAndKeepsWhatDoesNotExist) {
    test::MediaTree tree;
    tree.file("real/sub/a.wav");
    tree.file("real/file.txt");
    tree.link("up", "real/sub/..");
    tree.link("absolute", tree.path("real/sub"));
    tree.link("chain1", "chain2");
    tree.link("chain2", "real");
    tree.link("loop", "loop");
    tree.link("dot", ".");
    const std::string t = tree.root().string();
    struct Row {
        std::string path;
        std::string resolved;
    } rows[] = {
        {t + "/real/sub/a.wav", t + "/real/sub/a.wav"},
        {t + "/up/sub/a.wav", t + "/real/sub/a.wav"},
        {t + "/absolute/a.wav", t + "/real/sub/a.wav"},
        {t + "/chain1/sub/missing/b.wav", t + "/real/sub/missing/b.wav"},
        {t + "/loop/a.wav", t + "/loop/a.wav"},
        {t + "/real/file.txt/a.wav", t + "/real/file.txt/a.wav"},
        {t + "/dot/dot/real/sub/a.wav", t + "/real/sub/a.wav"},
        {t + "/real/../real/sub/./a.wav", t + "/real/sub/a.wav"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(resolvedPath(row.path), row.resolved);
    }
}

// A recorded path of 2,000 pieces, each a link to its own folder: the system
// gives up after 40 links, and so does the resolution, reading each link once
// instead of resolving every prefix again (which took minutes).
TEST(PathText, AHostilePathOfThousandsOfLinksIsResolvedOnce) {
    test::MediaTree tree;
    tree.link("aaf/l", ".");
    const std::string aaf = tree.path("aaf");
    const std::string hostile = aaf + "/" + repeated("l", 2000) + "/x.wav";
    ASSERT_LT(hostile.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(resolvedPath(hostile), aaf + "/" + repeated("l", 1960) + "/x.wav");
    EXPECT_TRUE(isInsideFolder(hostile, aaf));
    // Forty links are as many as the system follows in one path.
    EXPECT_EQ(resolvedPath(aaf + "/" + repeated("l", 40) + "/x.wav"), aaf + "/x.wav");
}

} // namespace
} // namespace velloc
