// `corvane cfb` from outside: exit codes, messages and the exact listing.
#include "support/CfbWriter.h"
#include "support/HostileContainerShapes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace velloc::test;
using corvane::Bytes;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun runTool(const std::string &arguments) {
    ToolRun r;
    FILE *p = popen(("'" + toolPath().string() + "' " + arguments + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const Bytes &bytes) {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("cfb-tool-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".aaf");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string arg() const { return "cfb '" + path.string() + "'"; }
};

std::string sha256(const Bytes &b) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(b.data(), b.size(), d);
    return corvane::hexLowercase(corvane::ByteView(d, sizeof d));
}

Bytes head(const Bytes &b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + n);
}

} // namespace

TEST(CfbCommand, UsageAndContainerErrors) {
    EXPECT_EQ(runTool("cfb").exitCode, 2);
    EXPECT_EQ(runTool("cfb a b").exitCode, 2);
    ToolRun missing = runTool("cfb /nonexistent/file.aaf");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              "CFB I/O error: failed to mmap /nonexistent/file.aaf: No such file or directory\n");
    TempFile small(CfbWriter::hundredByteFile());
    ToolRun tooShort = runTool(small.arg());
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_EQ(tooShort.out, "CFB I/O error: file too small to be CFB (100 bytes)\n");
}

TEST(CfbCommand, ListsSortedPathsWithSizesAndHashes) {
    CfbWriter w;
    int h = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(h, "properties", patternBytes(100, 1));
    int c = w.addStorage(h, "Content");
    w.addStream(c, "Mobs index", patternBytes(5000, 2));
    int cut = w.addStream(CfbWriter::root, "cut", patternBytes(300, 3));
    w.addStream(CfbWriter::root, "\xC3\xA9t\xC3\xA9", {});
    w.addStream(CfbWriter::root, "Z", patternBytes(1, 4));
    CfbImage img = w.build();
    // The cut mini stream is clamped to 192 bytes, of which 128 can be read.
    img.cutChain(cut, 2);
    TempFile f(img.bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "storage\t/Header-2\n"
                     "storage\t/Header-2/Content\n"
                     "stream\t/Header-2/Content/Mobs index\t5000\t" +
                         sha256(patternBytes(5000, 2)) + "\n" + "stream\t/Header-2/properties\t100\t" +
                         sha256(patternBytes(100, 1)) + "\n" + "stream\t/Z\t1\t" +
                         sha256(patternBytes(1, 4)) + "\n" + "stream\t/cut\t192\t" +
                         sha256(head(patternBytes(300, 3), 128)) + "\n" + "stream\t/\xC3\xA9t\xC3\xA9\t0\t" +
                         sha256({}) + "\n");
}

TEST(CfbCommand, StorageThatContainsItselfIsListedOnce) {
    CfbWriter w;
    int a = w.addStorage(CfbWriter::root, "A");
    w.addStream(a, "s", patternBytes(10));
    CfbImage img = w.build();
    const std::uint32_t id = img.dirIDOfNode.at(a);
    img.setChild(a, id);
    TempFile f(img.bytes);
    ToolRun r = runTool(f.arg());
    // A is the root's child; as a child of itself it is damage, and not
    // listed, and its stream is left out: the listing says so.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "storage\t/A\ncorvane cfb: " + f.path.string() + ": the child link of storage " +
                         std::to_string(id) +
                         " (\"A\") names the storage itself; it is read with no children\n");
}

// A stored name can hold any character: printed escaped, it never forges a
// line, and a "/" in it never reads as a level of the path. The lines sort
// by the paths as printed.
TEST(CfbCommand, NamesArePrintedEscaped) {
    CfbWriter w;
    const int s = w.addStorage(CfbWriter::root, "a/b");
    w.addStream(s, "x", {});
    w.addStream(CfbWriter::root, "a", {});
    w.addStream(CfbWriter::root, "F\nstorage\t/FORGED", {});
    w.addStream(CfbWriter::root, "back\\slash\x1B[2J\xC2\x85", {});
    TempFile f(w.build().bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    const std::string empty = "\t0\t" + sha256({}) + "\n";
    EXPECT_EQ(r.out, "stream\t/F\\x0astorage\\x09\\x2fFORGED" + empty + "stream\t/a" + empty +
                         "storage\t/a\\x2fb\n"
                         "stream\t/a\\x2fb/x" +
                         empty + "stream\t/back\\\\slash\\x1b[2J\\xc2\\x85" + empty);
}

// Wherever the listing holds less than the directory (a storage read with
// no children, a tree reaching into another's, the root linked as a child),
// stderr names each cause on a line of its own and the status is 1; the
// rest is listed as in the sound file.
TEST(CfbCommand, PartialListingsSaySoAndFail) {
    struct Shape {
        CfbImage img;
        int a, b, b1, b2;
    };
    const auto build = [] {
        CfbWriter w;
        Shape s;
        s.a = w.addStorage(CfbWriter::root, "A");
        s.b = w.addStorage(CfbWriter::root, "B");
        w.addStream(s.a, "a1", {});
        s.b1 = w.addStream(s.b, "b1", {});
        s.b2 = w.addStream(s.b, "b2", {});
        s.img = w.build();
        s.img.setLeft(s.b1, velloc::test::cfb::noStream);
        s.img.setRight(s.b1, s.img.dirIDOfNode.at(s.b2));
        s.img.setLeft(s.b2, velloc::test::cfb::noStream);
        s.img.setRight(s.b2, velloc::test::cfb::noStream);
        s.img.setChild(s.b, s.img.dirIDOfNode.at(s.b1));
        return s;
    };
    const std::string empty = "\t0\t" + sha256({}) + "\n";
    const std::string soundA = "storage\t/A\nstream\t/A/a1" + empty;
    struct Case {
        const char *what;
        void (*damage)(Shape &);
        std::string out;
        std::size_t causes;
    };
    const std::vector<Case> cases = {
        {"sound", [](Shape &) {}, soundA + "storage\t/B\nstream\t/B/b1" + empty + "stream\t/B/b2" + empty, 0},
        {"B's child link names A's tree",
         [](Shape &s) { s.img.setChild(s.b, s.img.getU32(s.img.entryOffsetOfNode(s.a) + 76)); },
         soundA + "storage\t/B\n", 1},
        {"B's tree links to the root", [](Shape &s) { s.img.setLeft(s.b2, 0); },
         soundA + "storage\t/B\nstream\t/B/b1" + empty + "stream\t/B/b2" + empty, 1},
        {"B's tree links to the root's top",
         [](Shape &s) { s.img.setLeft(s.b2, s.img.getU32(s.img.entryOffset(0) + 76)); },
         soundA + "storage\t/B\nstream\t/B/b1" + empty + "stream\t/B/b2" + empty, 1},
        {"A and B both name B's tree", [](Shape &s) { s.img.setChild(s.a, s.img.dirIDOfNode.at(s.b1)); },
         "storage\t/A\nstream\t/A/b1" + empty + "stream\t/A/b2" + empty + "storage\t/B\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape = build();
        c.damage(shape);
        TempFile f(shape.img.bytes);
        ToolRun r = runTool(f.arg());
        EXPECT_EQ(r.exitCode, c.causes == 0 ? 0 : 1);
        const std::size_t cut = r.out.find("corvane cfb: ");
        EXPECT_EQ(r.out.substr(0, cut), c.out);
        const std::string prefix = "corvane cfb: " + f.path.string() + ": ";
        std::size_t causes = 0;
        for (std::size_t at = cut; at != std::string::npos; at = r.out.find("corvane cfb: ", at + 1)) {
            EXPECT_EQ(r.out.compare(at, prefix.size(), prefix), 0);
            ++causes;
        }
        EXPECT_EQ(causes, c.causes) << r.out;
    }
}

// The lines come in path order even where a storage's name is the start of
// its sibling's: "/A-B" and "/A.B" sort between "/A" and what lies under it.
TEST(CfbCommand, StorageLinesAndTheLinesUnderThemInPathOrder) {
    CfbWriter w;
    const int a = w.addStorage(CfbWriter::root, "A");
    w.addStream(a, "x", {});
    w.addStream(CfbWriter::root, "A-B", {});
    const int dot = w.addStorage(CfbWriter::root, "A.B");
    w.addStorage(dot, "y");
    w.addStream(CfbWriter::root, "A0", {});
    TempFile f(w.build().bytes);
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 0);
    const std::string empty = "\t0\t" + sha256({}) + "\n";
    EXPECT_EQ(r.out, "storage\t/A\n"
                     "stream\t/A-B" +
                         empty + "storage\t/A.B\nstorage\t/A.B/y\nstream\t/A/x" + empty + "stream\t/A0" +
                         empty);
}

// A chain of storages, each the only child of the one before: the listing
// opens 1024 levels, the lines printed as it goes down, and says that what
// lies deeper is left out (the bench times 12,000 levels).
TEST(CfbCommand, ChainOfStoragesIsListedToTheDepthLimit) {
    TempFile f(storageChainFile(1500));
    ToolRun r = runTool(f.arg());
    EXPECT_EQ(r.exitCode, 1);
    std::string expected, path;
    for (int level = 0; level < 1024; ++level) {
        path += "/s";
        expected += "storage\t" + path + "\n";
    }
    expected += "corvane cfb: " + f.path.string() +
                ": storages nest more than 1024 levels deep; what lies below them is not listed\n";
    EXPECT_EQ(r.out, expected);
}
