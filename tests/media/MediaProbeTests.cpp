/*
 * Checks what probing a media path reports for ordinary files, special files, links, confined
 * paths and refused permissions. The tests build real files in a scratch tree, probe them and turn
 * each answer into one line of text through `describe`, so a whole outcome is compared as a
 * string. The cache test rewrites a file between probes, so a stale answer can be told from a
 * fresh one. The permission test runs its probes in a forked child without root rights, and only
 * the text comes back, through a pipe.
 */
#include "MediaTree.h"

#include "Velloc/media/FolderWalk.h"
#include "Velloc/media/MediaProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velloc {
namespace {

using Probe = MediaAvailabilityChecker::Probe;

// Folds the variant into text: a size alone means no header came back, while "header N" adds the
// audio bytes the file declares. What is left after the three tests reads as "missing".
std::string describe(const Probe &probe) {
    if (const auto *readable = std::get_if<Probe::Readable>(&probe.answer)) {
        std::string text = "readable " + std::to_string(readable->size);
        if (readable->header)
            text += " header " + std::to_string(readable->header->declaredAudioBytes);
        return text;
    }
    if (const auto *unreadable = std::get_if<Probe::Unreadable>(&probe.answer))
        return "unreadable " + unreadable->reason;
    if (std::holds_alternative<Probe::NoAccess>(probe.answer))
        return "no access";
    return "missing";
}

TEST(MediaProbe, ErrnoNamesComeFromTheSymbolicConstants) {
    // ENOSPC stands for the codes without a name of their own, which come out as "errno" plus the
    // number, "errno28" on Linux. Building that text from the constant keeps the row right where
    // the number differs.
    const std::vector<std::pair<int, std::string>> rows{
        {EPERM, "EPERM"},
        {EIO, "EIO"},
        {ENXIO, "ENXIO"},
        {EDEADLK, "EDEADLK"},
        {EACCES, "EACCES"},
        {EISDIR, "EISDIR"},
        {ENFILE, "ENFILE"},
        {EMFILE, "EMFILE"},
        {EAGAIN, "EAGAIN"},
        {ETIMEDOUT, "ETIMEDOUT"},
        {ELOOP, "ELOOP"},
        {ENAMETOOLONG, "ENAMETOOLONG"},
        {ENOSPC, "errno" + std::to_string(ENOSPC)},
    };
    for (const auto &[error, name] : rows)
        EXPECT_EQ(errnoName(error), name) << error;
}

TEST(MediaProbe, OnlyRegularFilesAreOpenedAndSizedByTheirDescriptor) {
    test::MediaTree tree;
    const std::string complete = tree.file("complete.wav", test::waveFile(400, 400));
    const std::int64_t completeSize = static_cast<std::int64_t>(std::filesystem::file_size(complete));
    const std::string cut = tree.file("cut.wav", test::waveFile(100, 400));
    const std::string folder = tree.folder("folder.wav");
    const std::string fifo = tree.path("fifo.wav");
    // Nothing ever opens the other end of this FIFO, so a plain blocking open for reading would
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = tree.path("socket.wav");
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating zero, which the copy does not write but the
    // zeroed `address` already holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's node in the folder; the path does not exist before it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A node of the null device; creating one needs root, which CI has.
    const std::string device = tree.path("device.wav");
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    const std::string link = tree.link("link.wav", complete);

    // A watch needs an existing path and reports only later opens, so it is set after the nodes
    // are made and before the first probe. The regular files are left out, since probing them may
    // open them.
    test::OpenWatch opens;
    ASSERT_TRUE(opens.watch(fifo));
    if (haveDevice) {
        ASSERT_TRUE(opens.watch(device));
    }

    struct Row {
        std::string path;
        std::optional<std::int64_t> expected;
        std::string probe;
    };
    // With 400 bytes of audio the complete file has 444 bytes and the cut one 144, hence
    // `completeSize - 300`. Expecting 444 from the cut file brings in its header, which still
    // declares 400; with no expected size, or one that is met, the answer has no header. A path
    // that runs through a regular file, as in "/below.wav", counts as missing.
    std::vector<Row> rows{
        {complete, completeSize, "readable " + std::to_string(completeSize)},
        // Smaller than expected: the header is read to tell what it declares.
        {cut, completeSize, "readable " + std::to_string(completeSize - 300) + " header 400"},
        {cut, std::nullopt, "readable " + std::to_string(completeSize - 300)},
        {folder, std::nullopt, "unreadable EISDIR"},
        {fifo, completeSize, "unreadable ENXIO"},
        {socketPath, completeSize, "unreadable ENXIO"},
        // Sized by what it leads to, not by the link's own length: not cut.
        {link, completeSize, "readable " + std::to_string(completeSize)},
        {tree.link("dangling.wav", "nothing.wav"), std::nullopt, "missing"},
        {tree.link("loop.wav", "loop.wav"), std::nullopt, "unreadable ELOOP"},
        {tree.path("missing.wav"), std::nullopt, "missing"},
        {complete + "/below.wav", std::nullopt, "missing"},
        // A name longer than any folder can hold names nothing: missing, not
        // a file that failed to open.
        {tree.path(std::string(300, 'n') + ".wav"), std::nullopt, "missing"},
        {tree.path(std::string(5000, 'p') + "/a.wav"), std::nullopt, "missing"},
    };
    // Without the right to create the node this row is left out and the others still run.
    if (haveDevice)
        rows.push_back({device, std::nullopt, "unreadable ENXIO"});
    for (const auto &row : rows)
        EXPECT_EQ(describe(probeFile(row.path, false, row.expected)), row.probe) << row.path;
    // Read after all the probes. The watch does not block, so an empty queue ends the read at once
    // and gives false.
    EXPECT_FALSE(opens.sawOpen());
    ::close(sock);
}

// The link out of the folder gets the same answer as a path that does not exist, while a link to a
// sibling inside it is followed.
TEST(MediaProbe, AConfinedProbeRefusesAFileThatLiesOutsideOnceOpen) {
    test::MediaTree outside;
    const std::string secret = outside.file("a.wav", test::waveFile(8, 8));
    test::MediaTree tree;
    const std::string folder = tree.folder("aaf");
    const std::string inside = tree.file("aaf/b.wav", test::waveFile(8, 8));
    const std::string escape = tree.link("aaf/a.wav", secret);
    const std::string internal = tree.link("aaf/c.wav", "b.wav");

    EXPECT_EQ(describe(probeFile(escape, false, std::nullopt, folder)), "missing");
    // Only the first eight letters, "readable", are compared, so the size does not matter here.
    EXPECT_EQ(describe(probeFile(inside, false, std::nullopt, folder)).substr(0, 8), "readable");
    EXPECT_EQ(describe(probeFile(internal, false, std::nullopt, folder)).substr(0, 8), "readable");
    // The same link without a confining folder is readable, which shows that the folder alone
    // causes the refusal above.
    EXPECT_EQ(describe(probeFile(escape, false, std::nullopt)).substr(0, 8), "readable");
}

TEST(MediaProbe, TheCacheProbesAgainOnlyForAHeaderItSkipped) {
    test::MediaTree tree;
    const std::string cut = tree.file("cut.wav", test::waveFile(100, 400));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(cut));
    ProbeCache cache;
    EXPECT_EQ(describe(cache.probe(cut, std::nullopt)), "readable " + std::to_string(size));
    // Changing the file now shows whether the next answers come from the cache.
    tree.file("cut.wav", test::waveFile(100, 500));
    // An expected size that matches needs no header, so the first answer still serves.
    EXPECT_EQ(describe(cache.probe(cut, size)), "readable " + std::to_string(size));
    // One byte more than the file has makes the header necessary, and the cached answer lacks it.
    // Reading 500 and not 400 proves that the file was opened again.
    EXPECT_EQ(describe(cache.probe(cut, size + 1)), "readable " + std::to_string(size) + " header 500");
    tree.file("cut.wav", test::waveFile(100, 600));
    // The header is now in the cache, so the 600 written just before is not seen.
    EXPECT_EQ(describe(cache.probe(cut, size + 1)), "readable " + std::to_string(size) + " header 500");
}

// Runs `body` as an unprivileged user in a child process (permissions do not
// bind root) and returns what it wrote.
std::string asUnprivilegedUser(const std::function<std::string()> &body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Groups go first and the user last, because after `setuid` the process may no longer
        // change its groups. A run that is not root skips this, being unprivileged already.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // The child leaves through `_exit`, so it never returns into the test runner or runs the
        // parent's destructors, which would delete the scratch tree.
        std::string out = body();
        ssize_t written = ::write(pipeFds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    // Reads until the child's end closes, and only then waits for it: a child blocked on a full
    // pipe would never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Rights that could not be dropped (2), a short write (3) and death by a signal all end up
    // here, so partial output is never taken for a result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return out;
}

TEST(MediaProbe, RefusedPermissionsAsAnUnprivilegedUser) {
    test::MediaTree tree;
    const std::string refused = tree.file("open/refused.wav", test::waveFile(8, 8));
    const std::string hidden = tree.file("closed/hidden.wav", test::waveFile(8, 8));
    // The same name lies in both folders, so the walk can find one match at most while "closed" is
    // shut.
    tree.file("closed/a.wav");
    tree.file("open/a.wav");
    std::filesystem::permissions(tree.path("open"), std::filesystem::perms(0755));
    std::filesystem::permissions(refused, std::filesystem::perms::none);
    // Closed last, once its files exist. Without search permission on the folder even looking up a
    // name inside fails, whereas "refused.wav" can be looked up but not opened.
    std::filesystem::permissions(tree.path("closed"), std::filesystem::perms::none);

    std::string seen = asUnprivilegedUser([&] {
        test::SteppingClock clock;
        SystemVolumeInfo volumes;
        MediaCheckEnvironment environment{clock, volumes, {}, {}};
        FolderWalkResult walk = walkFolder(tree.root().string(), {"a.wav"}, {8, 100, 10, 8}, environment);
        return describe(probeFile(refused, false, std::nullopt)) + "|" +
               describe(probeFile(hidden, false, std::nullopt)) + "|" + std::to_string(walk.incomplete) +
               " " + std::to_string(walk.matches["a.wav"].size());
    });
    // Opened again before the tree is destroyed, since without root rights the cleanup could not
    // empty a closed folder.
    std::filesystem::permissions(tree.path("closed"), std::filesystem::perms(0755));
    // The file in a readable folder is unreadable; the one in a closed folder
    // cannot even be looked at; the walk goes past the closed folder.
    EXPECT_EQ(seen, "unreadable EACCES|no access|1 1");
}

} // namespace
} // namespace velloc
